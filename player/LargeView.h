#pragma once

#include "client/video/BaseWnd.h"
#include "player/ViewerRules.h"
#include "ui/PopupMenu.h"

#include <memory>

namespace kxviewer {

class CAmbrelView;
class CViewManager;

// Commands of the single and quad views' window menu.
enum LargeViewCommand : int {
    ID_LARGE_FULL_SCREEN = 788,
    ID_ADD_SNAPSHOT = 32829,
    ID_PLAYBACK_MANAGER = 32802,
    ID_FIRST_CAMERA_ITEM = 32830, // + camera k
};

// One camera of the single or quad view ("TimeWnd"): the camera window's
// picture fitted 4:3, with the camera name, the play time and the speed in the
// corners the settings give. In quad view each window dewarps through its own
// slot, so each has its own pan, tilt and zoom. The camera it shows is a cell
// of the layout manager (it survives the window). User-interface thread only;
// it paints under the layout manager's lock.
class CLargeView : public CBaseWnd {
public:
    static constexpr ui::UINT kTimerDrag = 1807;
    static constexpr uint32_t kDragRepeatMs = 50;

    // cell: where the 4:3 window is fitted (view coordinates).
    CLargeView(CAmbrelView& view, CViewManager& manager, int slot, int* camera, QWidget* parent);

    int GetSlot() const { return m_nSlot; }
    int GetCamera() const { return *m_pCamera; }
    // Draws the shown camera's picture again.
    void Redraw();
    void OnMouseWheel(int delta);

    // The right-button menu as it would open now.
    ui::PopupMenu BuildCameraMenu() const;
    bool OnCommand(int commandId);

    const PtzStep& CurrentStep() const { return m_step; }

protected:
    void OnTimer(ui::UINT timerId) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SendStep();

    CAmbrelView& m_view;
    CViewManager& m_manager;
    const int m_nSlot;
    int* m_pCamera;
    PtzStep m_step;
    QPoint m_dragStart;
    bool m_bDragging = false;
};

} // namespace kxviewer
