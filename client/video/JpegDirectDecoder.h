#pragma once

// Internal to the codec: the live-video fast path. A frame at the caller's
// own picture size is decoded by libjpeg-turbo straight into the caller's
// bottom-up BGR rows: no intermediate planes, no conversion pass, no copy.
// Everything else (other sizes, colour spaces it cannot turn into BGR,
// streams it refuses) is left to the FFmpeg path.

#include <cstdint>
#include <span>

class JpegDirectDecoder {
public:
    JpegDirectDecoder();
    ~JpegDirectDecoder();
    JpegDirectDecoder(const JpegDirectDecoder&) = delete;
    JpegDirectDecoder& operator=(const JpegDirectDecoder&) = delete;

    // True when the frame was decoded into picture, which holds exactly
    // width * 3 * height bytes (rows bottom-up). Damaged entropy data still
    // counts as decoded, with the damage concealed, as FFmpeg does. False when
    // the frame is not a same-size colour or grey JPEG this path takes, or
    // decoding failed; picture is then either untouched or, after a late
    // failure, to be written again by the other path.
    bool DecodeBottomUp(std::span<const uint8_t> frame, int width, int height, std::span<uint8_t> picture);

private:
    void* m_handle = nullptr;
};
