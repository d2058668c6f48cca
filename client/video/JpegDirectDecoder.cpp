/*
 * Decodes a JPEG frame straight into bottom-up BGR rows when the wanted size is one the library
 * can scale to while decoding. A caller can pick such a size with SmallestDctScaledSize and pass
 * it to DecodeBottomUp, which checks it against the frame's own header. One decoder keeps one
 * library handle without a lock, so two threads must not use it at once.
 */
#include "client/video/JpegDirectDecoder.h"

#include "client/video/Decompress.h"

#include <turbojpeg.h>

#include <cstddef>

namespace {

// The reductions the picture may be decoded at, largest first: whole, half,
// quarter, eighth. Each costs about its share of the whole decode.
constexpr int kScaleDenominators[] = {1, 2, 4, 8};

bool LibrarySupportsScale(int denominator) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors != nullptr && i < count; ++i) {
        if (factors[i].num == 1 && factors[i].denom == denominator) {
            return true;
        }
    }
    return false;
}

// Rounds up: a side of 45 at one eighth is 6, not 5.
int ScaledSide(int side, int denominator) {
    const tjscalingfactor factor{1, denominator};
    return TJSCALED(side, factor);
}

} // namespace

bool IsDctScaledSize(int frameWidth, int frameHeight, int width, int height) {
    for (const int d : kScaleDenominators) {
        if (ScaledSide(frameWidth, d) == width && ScaledSide(frameHeight, d) == height) {
            return d == 1 || LibrarySupportsScale(d);
        }
    }
    return false;
}

// Gives the smallest reduction that still covers the minimum on both sides. For 1920 x 1080 and a
// minimum of 400 x 300, a quarter (480 x 270) is too low, so the result is 960 x 540. A frame
// already below the minimum keeps its full size.
void SmallestDctScaledSize(int frameWidth, int frameHeight, int minWidth, int minHeight, int& width,
                           int& height) {
    width = frameWidth;
    height = frameHeight;
    for (const int d : kScaleDenominators) {
        const int w = ScaledSide(frameWidth, d);
        const int h = ScaledSide(frameHeight, d);
        if (w < minWidth || h < minHeight) {
            break;
        }
        if (d == 1 || LibrarySupportsScale(d)) {
            width = w;
            height = h;
        }
    }
}

JpegDirectDecoder::JpegDirectDecoder() : m_handle(tjInitDecompress()) {}

JpegDirectDecoder::~JpegDirectDecoder() {
    if (m_handle != nullptr) {
        tjDestroy(m_handle);
    }
}

bool JpegDirectDecoder::DecodeBottomUp(std::span<const uint8_t> frame, int width, int height,
                                       std::span<uint8_t> picture) {
    if (m_handle == nullptr || width <= 0 || height <= 0 || frame.empty()) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // Dividing avoids the overflow that multiplying the row size by the height could cause.
    if (picture.size() / rowBytes < static_cast<size_t>(height)) {
        return false;
    }
    int frameWidth = 0;
    int frameHeight = 0;
    int subsampling = 0;
    int colourSpace = 0;
    if (tjDecompressHeader3(m_handle, frame.data(), static_cast<unsigned long>(frame.size()), &frameWidth,
                            &frameHeight, &subsampling, &colourSpace) != 0) {
        return false;
    }
    // tjDecompress2 is given no scale and picks one that fits the size, so a size that does not
    // match exactly must be turned away first.
    if (!IsDctScaledSize(frameWidth, frameHeight, width, height) ||
        (colourSpace != TJCS_YCbCr && colourSpace != TJCS_RGB && colourSpace != TJCS_GRAY)) {
        return false;
    }
    if (tjDecompress2(m_handle, frame.data(), static_cast<unsigned long>(frame.size()), picture.data(), width,
                      static_cast<int>(rowBytes), height, TJPF_BGR, TJFLAG_BOTTOMUP) == 0) {
        return true;
    }
    // A warning means damaged data was read past and the picture is whole.
    return tjGetErrorCode(m_handle) == TJERR_WARNING;
}
