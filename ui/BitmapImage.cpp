/*
 * Turns packed pixel arrays into Qt images, and those into pixmaps; a null image becomes a null
 * pixmap.
 */
#include "ui/BitmapImage.h"

#include <cstring>

namespace ui {

QImage ToImage(const Bitmap& bitmap)
{
    if (bitmap.IsEmpty() ||
        bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height)) {
        return {};
    }
    QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height; ++y) {
        // Qt decides the stride of its rows, so each is fetched by scanLine.
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < bitmap.width; ++x) {
            // Format_RGB32 wants 0xFF in the top byte.
            row[x] = 0xFF000000u | bitmap.pixels[static_cast<size_t>(y) * bitmap.width + x];
        }
    }
    return image;
}

QPixmap ToPixmap(const Bitmap& bitmap)
{
    const QImage image = ToImage(bitmap);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

} // namespace ui
