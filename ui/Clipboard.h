#pragma once

#include <QImage>

namespace ui {

// Pictures on the system clipboard (a camera window's copy command).
// User-interface thread only.
void SetClipboardImage(const QImage& picture);
// The clipboard's picture, or a null image when it holds none.
QImage ClipboardImage();

} // namespace ui
