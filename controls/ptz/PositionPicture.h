#pragma once

#include "controls/ptz/Keypad.h"

#include <QImage>
#include <QPoint>

namespace kxptz {

// The position picture's inner area in pixels: pan 100 at the left edge, pan
// 0 at the right, tilt 0 at the top, tilt 100 at the bottom.
inline constexpr int kPictureWidth = 180;
inline constexpr int kPictureHeight = 90;

// Where a position is drawn: floor((1 - pan / 100) x 180), floor(tilt x 90 / 100).
QPoint PositionPoint(int32_t pan, int32_t tilt);

// The grid on grey with the red cross and, when the state shows a position,
// a yellow ring with a black point at it.
QImage DrawPositionPicture(const PictureState& state);

} // namespace kxptz
