#include "player/DibImage.h"

#include <cstring>

namespace kxviewer {

QImage DibToImage(const BITMAPINFOHEADER& header, std::span<const uint8_t> pixels) {
    if (header.biBitCount != 24 || header.biWidth <= 0 || header.biHeight == 0) {
        return {};
    }
    const int width = header.biWidth;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    if (pixels.size() / rowBytes < static_cast<size_t>(height)) {
        return {};
    }
    QImage image(width, height, QImage::Format_BGR888);
    if (image.isNull()) {
        return {};
    }
    const bool bottomUp = header.biHeight > 0;
    for (int y = 0; y < height; ++y) {
        const size_t sourceRow = static_cast<size_t>(bottomUp ? height - 1 - y : y);
        std::memcpy(image.scanLine(y), pixels.data() + sourceRow * rowBytes, rowBytes);
    }
    return image;
}

} // namespace kxviewer
