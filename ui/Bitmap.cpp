/*
 * Builds one-colour pictures; a width or height of zero or less gives an empty one.
 */
#include "ui/Bitmap.h"

namespace ui {

Bitmap Bitmap::Filled(int width, int height, uint32_t rgb)
{
    Bitmap bitmap;
    if (width > 0 && height > 0) {
        bitmap.width = width;
        bitmap.height = height;
        bitmap.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), rgb & 0xFFFFFF);
    }
    return bitmap;
}

} // namespace ui
