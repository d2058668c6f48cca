#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <span>

namespace kxviewer {

// A copy of a 24-bit bottom-up picture as a top-down image; a null image when
// the header is not a 24-bit picture or the pixels are fewer than it says.
QImage DibToImage(const BITMAPINFOHEADER& header, std::span<const uint8_t> pixels);

// The same picture without a copy: an image over the pixels, rows bottom-up
// (valid while the pixels are). Null under the same conditions.
QImage DibView(const BITMAPINFOHEADER& header, std::span<const uint8_t> pixels);

// The part source (rows counted from the top) of a bottom-up image
// (DibView) stretched to size by taking the nearest pixel, as a top-down
// image: the camera windows' plain stretching, one pass over the target.
QImage StretchNearest(const QImage& bottomUp, const QRect& source, QSize size);

// Draws a bottom-up image (DibView) into target, the part source of the
// picture as it is seen (rows counted from the top).
void DrawBottomUp(QPainter& painter, const QRect& target, const QImage& bottomUp, const QRect& source);

} // namespace kxviewer
