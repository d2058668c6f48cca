#pragma once

#include <QCursor>

namespace ui {

// The product's cursor resources by id: the neutral PTZ cursor (2365) and
// one arrow per steering direction (2004 left, 2355 right, 2358 up, 2356
// down, 2361 up-left, 2363 up-right, 2359 down-left, 2360 down-right). Any
// other id gives the standard arrow.
QCursor CursorById(int resourceId);

} // namespace ui
