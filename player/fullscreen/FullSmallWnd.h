#pragma once

#include "client/video/BaseWnd.h"
#include "client/video/TilePTZDrag.h"
#include "player/ViewerRules.h"

#include <cstdint>
#include <mutex>

namespace kxviewer {

class CFullScreen;

// One tile of the full-screen window: a child window showing the camera its
// owner gives it for its tile index, through the view's tile composition
// (its own drawing state and dewarp buffer, taken on first use). The left
// button drags a dewarped view, the wheel and the keys X and Z zoom it, a
// double-click toggles single view, the right button opens the camera menu.
// User-interface thread only; its own lock orders its painting.
class CFullSmallWnd : public CBaseWnd {
public:
    static constexpr ui::UINT kDragTimer = 1807;
    static constexpr uint32_t kDragPeriodMs = 100;

    // rect is in the owner's client coordinates; slot is the tile's layout
    // slot (its index).
    CFullSmallWnd(CFullScreen& owner, const QRect& rect, int slot);
    ~CFullSmallWnd() override;

    int GetSlot() const { return m_nSlot; }
    int GetCamera() const;
    // Composes the tile's picture again and shows it.
    void Redraw();
    // Drawings made so far (tests and figures).
    int RedrawCount() const { return m_nRedraws; }
    bool IsDragging() const { return m_drag.IsDragging(); }

protected:
    void OnTimer(ui::UINT timerId) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SendStep(const PtzStep& step);
    void Apply(const CTilePTZDrag::Effects& effects, int x, int y);

    CFullScreen& m_owner;
    const int m_nSlot;
    std::recursive_mutex m_lock;
    CTilePTZDrag m_drag;
    QPoint m_pressPoint;
    PtzStep m_step;
    bool m_bTimer = false;
    int m_nRedraws = 0;
};

} // namespace kxviewer
