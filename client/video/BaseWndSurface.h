#pragma once

#include "client/video/BaseWndCore.h"
#include "ui/DrawingSurface.h"

#include <functional>

class QPainter;

// The drawing surface of a picture window, with the drawing thread's own
// picture state (frame buffer, dewarp buffer, corner line counters). A session
// or player thread keeps a std::shared_ptr to it instead of the window: when
// the window is destroyed the surface stays valid and its draws are dropped.
//
// Lock order as in ui::DrawingSurface: tile lock, picture lock, slot lock,
// then the surface. The core is touched only inside RenderPicture, under the
// surface's draw lock, so drawings of one window never share it at once.
class CBaseWndSurface : public ui::DrawingSurface {
public:
    using DrawingSurface::DrawingSurface;

    // Any thread: draws a new frame with the drawing state and presents it.
    // False, without calling draw, once the window is gone or has no area.
    bool RenderPicture(const std::function<void(QPainter&, const CRect& client, CBaseWndCore& core)>& draw);

private:
    CBaseWndCore m_core;
};
