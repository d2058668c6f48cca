#pragma once

#include "client/video/Rect.h"

#include <vector>

// True when a corner of b, both grown by 4 pixels on every side, lies inside a
// (corners tried bottom-right, bottom-left, top-right, top-left).
bool RectsTouch(const CRect& a, const CRect& b);

// Merges motion rectangles in place: touching rectangles become their union,
// repeated until no pair touches. Order of the result follows the input.
void MergeMotionRects(std::vector<CRect>& rects);
