/*
 * Maps a pan and tilt position to a pixel and paints it over a grid with QPainter; the drawing
 * places its marker through the same mapping that callers can use.
 */
#include "controls/ptz/PositionPicture.h"

#include <QPainter>

#include <algorithm>

namespace kxptz {

namespace {

// Division in C++ truncates towards zero, so a negative dividend with a remainder goes one lower:
// pan 101 gives -180 / 100, which is -1 by truncation and -2 here. The divisor b must be positive.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int ToPixel(int64_t v) {
    // Far-off positions are drawn (not seen) just outside the picture.
    return static_cast<int>(std::clamp<int64_t>(v, -1000, 1000));
}

} // namespace

QPoint PositionPoint(int32_t pan, int32_t tilt) {
    // Widening to 64 bits before the arithmetic keeps extreme int32_t positions from overflowing.
    // Pan 70 gives 30 x 180 / 100 = 54.
    return QPoint(ToPixel(FloorDiv((100 - int64_t{pan}) * kPictureWidth, 100)),
                  ToPixel(FloorDiv(int64_t{tilt} * kPictureHeight, 100)));
}

QImage DrawPositionPicture(const PictureState& state) {
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    // Grey, the palette's colour 8.
    image.fill(QColor(128, 128, 128));
    QPainter p(&image);
    const int cx = kPictureWidth / 2;
    const int cy = kPictureHeight / 2;
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(cx, 0, cx, 2 * cy);
    p.drawLine(0, cy, 2 * cx, cy);
    p.setPen(QPen(Qt::black, 1));
    for (int x = 30; x <= 2 * cx; x += 30) {
        p.drawLine(x, 0, x, 2 * cy);
    }
    for (int y = 15; y <= 2 * cy; y += 15) {
        p.drawLine(0, y, 2 * cx, y);
    }
    if (state.showsPosition) {
        const QPoint at = PositionPoint(state.pan, state.tilt);
        p.setPen(QPen(QColor(255, 255, 0), 4, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(at, 4, 4);
        p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::SquareCap));
        p.drawPoint(at);
    }
    return image;
}

} // namespace kxptz
