#pragma once

#include "client/video/BitmapInfoHeader.h"
#include "client/video/Rect.h"

#include <cstdint>
#include <span>

class QPainter;
class QBrush;

// Draws a 24-bit bottom-up picture into target (which starts at 0, 0) on the
// painter. With the aspect ratio kept, the picture goes into the fitted
// rectangle (see CBaseWndCore::FitPicture) and the uncovered bands are filled
// with the bar brush; otherwise the whole picture fills the whole target and the
// source rectangle is not used. The source rectangle counts its rows from the
// bottom of the picture, as bottom-up pictures do. Smooth scaling is the
// caller's choice (the painter's render hints). Returns the rectangle drawn
// into; an empty one when the picture does not fit its pixels.
CRect DrawDIB(QPainter& painter, const CRect& target, const CRect& source, std::span<const uint8_t> pixels,
              const BITMAPINFOHEADER& header, const QBrush& bars, bool maintainAspectRatio);
