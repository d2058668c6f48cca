/*
 * Turns 24-bit blue-green-red rows into Qt images and draws them, allowing for bitmaps that store
 * the bottom row first. DibToImage copies the rows into top-down order, while DibView leaves them
 * bottom-up in the caller's memory, to be turned upright by StretchNearest or DrawBottomUp. Source
 * rows are taken as packed, width * 3 bytes each with no padding.
 */
#include "player/DibImage.h"

#include <cstring>
#include <vector>

namespace kxviewer {

QImage DibToImage(const BITMAPINFOHEADER& header, std::span<const uint8_t> pixels) {
    if (header.biBitCount != 24 || header.biWidth <= 0 || header.biHeight == 0) {
        return {};
    }
    const int width = header.biWidth;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // Counts whole rows by division, so no product can overflow. A 4 x 2 picture needs 24 bytes;
    // with 23, 23 / 12 = 1 row is too few.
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

QImage DibView(const BITMAPINFOHEADER& header, std::span<const uint8_t> pixels) {
    // Unlike DibToImage, a negative (top-down) height is refused, since the drawing functions
    // below take the rows as bottom-up.
    if (header.biBitCount != 24 || header.biWidth <= 0 || header.biHeight <= 0) {
        return {};
    }
    const size_t rowBytes = static_cast<size_t>(header.biWidth) * 3;
    if (pixels.size() / rowBytes < static_cast<size_t>(header.biHeight)) {
        return {};
    }
    return QImage(pixels.data(), header.biWidth, header.biHeight, static_cast<qsizetype>(rowBytes),
                  QImage::Format_BGR888);
}

QImage StretchNearest(const QImage& bottomUp, const QRect& source, QSize size) {
    const QRect clipped = source.intersected(QRect(QPoint(0, 0), bottomUp.size()));
    if (bottomUp.isNull() || bottomUp.format() != QImage::Format_BGR888 || clipped.isEmpty() || size.isEmpty()) {
        return {};
    }
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull()) {
        return {};
    }
    const int w = size.width();
    const int h = size.height();
    std::vector<int> columns(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        // Byte offsets are worked out once for all rows. Stretching 4 pixels to 8, x = 5 takes
        // column 5 * 4 / 8 = 2, offset 6.
        columns[static_cast<size_t>(x)] = (clipped.left() + static_cast<int>(static_cast<int64_t>(x) * clipped.width() / w)) * 3;
    }
    for (int y = 0; y < h; ++y) {
        const int row = clipped.top() + static_cast<int>(static_cast<int64_t>(y) * clipped.height() / h);
        const uint8_t* in = bottomUp.constScanLine(bottomUp.height() - 1 - row);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = in + columns[static_cast<size_t>(x)];
            line[x] = qRgb(p[2], p[1], p[0]);
        }
    }
    return out;
}

void DrawBottomUp(QPainter& painter, const QRect& target, const QImage& bottomUp, const QRect& source) {
    // In a picture 480 high, the top 120 rows as seen are stored rows 360 to 479.
    const QRect flipped(source.x(), bottomUp.height() - source.y() - source.height(), source.width(),
                        source.height());
    painter.save();
    // With the origin at the target's bottom edge and y mirrored, the stored first row lands at
    // the bottom.
    painter.translate(target.left(), target.top() + target.height());
    painter.scale(1, -1);
    painter.drawImage(QRect(0, 0, target.width(), target.height()), bottomUp, flipped);
    painter.restore();
}

} // namespace kxviewer
