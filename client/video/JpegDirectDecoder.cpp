#include "client/video/JpegDirectDecoder.h"

#include <turbojpeg.h>

#include <cstddef>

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
    if (frameWidth != width || frameHeight != height ||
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
