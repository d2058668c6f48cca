/*
 * Stores the frame's size in the core before draw runs, so drawing code reads the size of the very
 * frame it fills.
 */
#include "client/video/BaseWndSurface.h"

#include <QRect>

bool CBaseWndSurface::RenderPicture(
    const std::function<void(QPainter&, const CRect& client, CBaseWndCore& core)>& draw) {
    return Render([&](QPainter& painter, const QRect& client) {
        m_core.m_nClientWidth = client.width();
        m_core.m_nClientHeight = client.height();
        draw(painter, CRect{0, 0, client.width(), client.height()}, m_core);
    });
}
