/*
 * Shows one camera in a window whose picture the layout manager composes, and turns menu choices,
 * the wheel and mouse drags into a new camera, a new layout or steering commands. Wheel and drag
 * input becomes a step in m_step, SendStep passes it to the manager for this slot and camera, and
 * Redraw paints the result. A drag runs from the press through moves and timer ticks to the
 * release, which sends a default step. The camera number lives behind m_pCamera, outside this
 * object, so that pointer must stay valid as long as the window.
 */
#include "player/LargeView.h"

#include "client/playback/gui/PlaybackDlg.h"
#include "player/AmbrelView.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"
#include "player/ViewManager.h"
#include "ui/Cursors.h"

#include <QMouseEvent>


namespace kxviewer {


CLargeView::CLargeView(CAmbrelView& view, CViewManager& manager, int slot, int* camera, QWidget* parent)
    : CBaseWnd(parent), m_view(view), m_manager(manager), m_nSlot(slot), m_pCamera(camera) {
    setObjectName(QStringLiteral("TimeWnd"));
    CreateOverlayFont("MS Sans Serif", 12, 600);
    setMouseTracking(true);
}

void CLargeView::resizeEvent(QResizeEvent* event) {
    CBaseWnd::resizeEvent(event);
    Redraw();
}

void CLargeView::Redraw() {
    // Held until the function returns, so composing and presenting both happen under the layout
    // manager's lock.
    std::lock_guard lock(m_manager.Lock());
    QImage frame = NewFrame();
    if (frame.isNull()) {
        return;
    }
    if (m_manager.ComposeLayoutPicture(frame, *this, *m_pCamera, m_nSlot)) {
        PresentFrame(std::move(frame));
    }
}

ui::PopupMenu CLargeView::BuildCameraMenu() const {
    ui::PopupMenu menu;
    menu.Add(ID_LARGE_FULL_SCREEN, "Full Screen    F5");
    menu.Add(ID_ADD_SNAPSHOT, "Add Snapshot");
    menu.Add(ID_PLAYBACK_MANAGER, m_view.GetString(CViewManager::kPlaybackManagerString));
    menu.AddSeparator();
    // The same bound that OnCommand checks when it turns an item id back into a camera number.
    const int count = std::min(m_view.GetCameraCount(), CAmbrelView::kCameraWindows);
    for (int k = 0; k < count; ++k) {
        const CVWnd* window = m_view.GetCameraWindow(k);
        menu.Add(ID_FIRST_CAMERA_ITEM + k, window != nullptr ? window->GetCaption() : std::string());
        menu.Enable(ID_FIRST_CAMERA_ITEM + k, window != nullptr && window->HasPicture());
    }
    menu.Check(ID_FIRST_CAMERA_ITEM + *m_pCamera, true);
    const CPlaybackDlg* dialog = m_view.PlaybackDialog();
    menu.Enable(ID_PLAYBACK_MANAGER, dialog != nullptr);
    menu.Check(ID_PLAYBACK_MANAGER, dialog != nullptr && dialog->IsShown());
    const CVWnd* shown = m_view.GetCameraWindow(*m_pCamera);
    menu.Enable(ID_ADD_SNAPSHOT, shown != nullptr && shown->HasPicture());
    return menu;
}

bool CLargeView::OnCommand(int commandId) {
    switch (commandId) {
    case ID_LARGE_FULL_SCREEN:
        m_view.SetLayout(m_manager.GetLayoutMode(), true);
        return true;
    case ID_PLAYBACK_MANAGER:
        if (CPlaybackDlg* dialog = m_view.PlaybackDialog()) {
            dialog->ShowDialog(!dialog->IsShown());
        }
        return true;
    case ID_ADD_SNAPSHOT:
        m_view.CopySnapshot(*m_pCamera);
        return true;
    default:
        break;
    }
    // Camera ids run on from ID_FIRST_CAMERA_ITEM (32830), so 32833 gives k = 3. Ids outside the
    // range are reported as not handled.
    const int k = commandId - ID_FIRST_CAMERA_ITEM;
    if (k < 0 || k >= CAmbrelView::kCameraWindows) {
        return false;
    }
    CVBigWnd* big = m_view.GetBigWnd();
    // The big window follows only if it was showing this window's old camera, so the test has to
    // come before *m_pCamera changes.
    if (big != nullptr && big->GetSelectedCamera() == *m_pCamera) {
        big->SetSelectedCamera(k);
    }
    *m_pCamera = k;
    m_manager.Dewarpers().SetupOmniCamera(m_nSlot, k);
    Redraw();
    return true;
}

void CLargeView::SendStep() {
    m_manager.SendDewarpCommand(m_nSlot, *m_pCamera, m_step.command, m_step.speed);
    Redraw();
}

void CLargeView::OnMouseWheel(int delta) {
    const CVWnd* window = m_view.GetCameraWindow(*m_pCamera);
    if (window == nullptr || !window->IsDewarpOn()) {
        return;
    }
    m_step = WheelToPtz(delta);
    SendStep();
}

void CLargeView::OnTimer(ui::UINT timerId) {
    // A pointer held still sends no move events, so the timer repeats the current step every 50
    // ms, about 20 times a second.
    if (timerId == kTimerDrag && m_bDragging) {
        SendStep();
    }
}

void CLargeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const int chosen = BuildCameraMenu().Track(this, event->globalPosition().toPoint());
        if (chosen != 0) {
            OnCommand(chosen);
        } else {
            Redraw();
        }
        return;
    }
    const CVWnd* window = m_view.GetCameraWindow(*m_pCamera);
    if (event->button() != Qt::LeftButton || window == nullptr || !window->IsDewarpOn()) {
        return;
    }
    m_dragStart = event->position().toPoint();
    m_bDragging = true;
    setCursor(ui::CursorById(kCursorPtzNeutral));
    // Keeps the moves and the release coming here when the pointer leaves the window;
    // mouseReleaseEvent has to undo it.
    grabMouse();
    SetTimer(kTimerDrag, kDragRepeatMs);
}

void CLargeView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_bDragging || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // Measured from the press point, not from the previous move, so the distance keeps its meaning
    // through the whole drag.
    m_step = DragToPtz(at.x() - m_dragStart.x(), at.y() - m_dragStart.y(), width(), height());
    setCursor(ui::CursorById(m_step.cursor));
    SendStep();
}

void CLargeView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_bDragging || event->button() != Qt::LeftButton) {
        return;
    }
    m_bDragging = false;
    // The default step replaces the last steering step. m_bDragging is already false, so a late
    // timer tick sends nothing more.
    m_step = PtzStep{};
    SendStep();
    KillTimer(kTimerDrag);
    releaseMouse();
    setCursor(Qt::ArrowCursor);
}

} // namespace kxviewer
