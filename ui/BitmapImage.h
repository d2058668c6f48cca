#pragma once

#include "ui/Bitmap.h"

#include <QImage>
#include <QPixmap>

namespace ui {

// The layer's side of Bitmap: what Qt draws. A bitmap whose pixel count does
// not match its size gives a null image.
QImage ToImage(const Bitmap& bitmap);
QPixmap ToPixmap(const Bitmap& bitmap);

} // namespace ui
