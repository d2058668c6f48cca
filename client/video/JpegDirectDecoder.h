#pragma once

// Internal to the codec: the live-video fast path. A frame at the caller's
// own picture size, or at a half, quarter or eighth of it, is decoded by
// libjpeg-turbo straight into the caller's bottom-up BGR rows: no intermediate
// planes, no conversion pass, no copy. The reduced sizes come from the
// library's DCT scaling, which skips most of the work a whole decode does.
// Everything else (other sizes, colour spaces it cannot turn into BGR,
// streams it refuses) is left to the FFmpeg path.

#include <cstdint>
#include <span>

// True when width x height is a frameWidth x frameHeight picture reduced by
// 1, 1/2, 1/4 or 1/8 as the library rounds it (sides rounded up).
bool IsDctScaledSize(int frameWidth, int frameHeight, int width, int height);

class JpegDirectDecoder {
public:
    JpegDirectDecoder();
    ~JpegDirectDecoder();
    JpegDirectDecoder(const JpegDirectDecoder&) = delete;
    JpegDirectDecoder& operator=(const JpegDirectDecoder&) = delete;

    // True when the frame was decoded into picture, which holds exactly
    // width * 3 * height bytes (rows bottom-up). Damaged entropy data still
    // counts as decoded, with the damage concealed, as FFmpeg does. False when
    // the frame is not a colour or grey JPEG of that size (or of a size it
    // reduces to, see IsDctScaledSize) this path takes, or
    // decoding failed; picture is then either untouched or, after a late
    // failure, to be written again by the other path.
    bool DecodeBottomUp(std::span<const uint8_t> frame, int width, int height, std::span<uint8_t> picture);

private:
    void* m_handle = nullptr;
};
