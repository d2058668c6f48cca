#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <cstdint>
#include <memory>
#include <span>

// MJPEG decoder: turns one compressed frame into a 24-bit bottom-up picture at
// the size the caller asks for. One instance per stream; its owner replaces it
// when IsSameFormat answers false. Used by one thread at a time.
// A frame at the caller's size (live video), or at a size SmallestDctScaledSize
// gives, is decoded by libjpeg-turbo straight into the caller's rows; other
// sizes, and frames it does not take, go through FFmpeg's decoder and a
// bicubic swscale.
class CDecompress {
public:
    // Opens a decoder for frames of the header's width and height. When opening
    // fails, or the header's size is not a picture's (a side of 0 or less, or
    // above kMaxSide), the instance stays closed and fails every frame.
    explicit CDecompress(const BITMAPINFOHEADER& inHeader);
    virtual ~CDecompress();

    CDecompress(const CDecompress&) = delete;
    CDecompress& operator=(const CDecompress&) = delete;

    // Decodes the frame (inHeader->biSizeImage bytes of data, never more than the
    // span holds) into outPixels at the size outHeader states; an output header
    // with width or height 0 is first filled with the stream's size. Returns 0 on
    // success and 1 on failure, including a picture that does not fit outPixels.
    // A frame that yields no picture (damaged, cut short) also returns 0 and
    // leaves outPixels as they were, so the previous picture stays.
    int Decompress(const BITMAPINFOHEADER* inHeader, std::span<const uint8_t> data,
                   BITMAPINFOHEADER* outHeader, std::span<uint8_t> outPixels, bool keyFrame);

    // True when the decoder is open and the header has the same height, width,
    // compression and bit count as the construction header.
    bool IsSameFormat(const BITMAPINFOHEADER& header) const;

    bool IsOpen() const;
    // True when the last Decompress wrote a picture into its outPixels (a 0
    // result may also mean the previous picture stays).
    bool GavePicture() const { return m_bGavePicture; }
    static constexpr int32_t kMaxSide = 8192;
    const BITMAPINFOHEADER& GetInHeader() const { return *m_pInHeader; }
    const BITMAPINFOHEADER& GetOutHeaderTemplate() const { return *m_pOutHeader; }

private:
    struct Codec;

    std::unique_ptr<Codec> m_pCodec;
    std::unique_ptr<BITMAPINFOHEADER> m_pInHeader;
    std::unique_ptr<BITMAPINFOHEADER> m_pOutHeader;
    bool m_bDropLogged = false; // one line per stream, not one per frame
    bool m_bGavePicture = false;
};

// The size to decode a frameWidth x frameHeight frame at when its picture is
// only shown, no larger than minWidth x minHeight: the smallest reduction by
// 1/2, 1/4 or 1/8 (sides rounded up) whose sides are both at least the
// minimum; the whole size when no reduction is.
void SmallestDctScaledSize(int frameWidth, int frameHeight, int minWidth, int minHeight, int& width,
                           int& height);

// True when a JPEG end-of-image marker stands within the last
// kJpegTrailerSearch bytes: some cameras pad or append data after it. A frame
// cut short still "decodes", with a grey remainder; such a frame must not
// replace a good picture.
inline constexpr size_t kJpegTrailerSearch = 4096;
bool HasJpegEndOfImage(std::span<const uint8_t> frame);
