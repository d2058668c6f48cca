/*
 * Resizes a tightly packed 24-bit picture to the target header's width with Qt's smooth scaler.
 * The checks on the source size and on the room in the target come first, so a false return
 * changes neither the target header nor its pixels.
 */
#include "client/video/ScaleFrame.h"

#include "client/video/BaseWndCore.h"

#include <QImage>

#include <cstring>

bool ScaleFrame(const BITMAPINFOHEADER& sourceHeader, std::span<const uint8_t> sourcePixels,
                BITMAPINFOHEADER& targetHeader, std::span<uint8_t> targetPixels) {
    const int32_t width = sourceHeader.biWidth;
    const int32_t height = sourceHeader.biHeight;
    if (width <= 0 || height <= 0 ||
        sourcePixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        return false;
    }
    const int32_t targetWidth = targetHeader.biWidth;
    const int32_t targetHeight = CBaseWndCore::ScaleFrameHeight(width, height, targetWidth);
    if (targetHeight <= 0) {
        return false;
    }
    const size_t targetRowBytes = static_cast<size_t>(targetWidth) * 3;
    // Counted in whole rows: 1000 bytes at 300 bytes a row hold 3 rows, so a height of 4 is
    // refused.
    if (targetPixels.size() / targetRowBytes < static_cast<size_t>(targetHeight)) {
        return false;
    }
    targetHeader.biHeight = targetHeight;
    targetHeader.biSizeImage = static_cast<uint32_t>(targetRowBytes * static_cast<size_t>(targetHeight));

    // Scaling does not care which way up the rows are, so the bottom-up rows are
    // scaled as they lie.
    const QImage source(sourcePixels.data(), width, height, static_cast<qsizetype>(width) * 3,
                        QImage::Format_BGR888);
    const QImage scaled =
        source.scaled(targetWidth, targetHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Rows go over one by one because QImage pads scan lines to 4 bytes: at width 101 a target row
    // has 303 bytes, the QImage row 304.
    for (int32_t y = 0; y < targetHeight; ++y) {
        std::memcpy(targetPixels.data() + static_cast<size_t>(y) * targetRowBytes, scaled.constScanLine(y),
                    targetRowBytes);
    }
    return true;
}
