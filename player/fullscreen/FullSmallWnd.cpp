/*
 * Shows one camera in a full-screen tile and lets the user steer its dewarped picture with mouse,
 * wheel and keys. The tile keeps only its slot and asks the owner for the camera number when it
 * needs it. Mouse presses, moves and releases go to m_drag, which answers with effects that Apply
 * carries out: cursor, mouse capture, timer and steering steps. During a drag the timer repeats
 * the last step held in m_step. Each step sent for a camera goes to the host and is followed by a
 * redraw.
 */
#include "player/fullscreen/FullSmallWnd.h"

#include "player/fullscreen/FullScreen.h"
#include "player/fullscreen/FullScreenViewHost.h"
#include "ui/Cursors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace kxviewer {

namespace {

constexpr int kKeyZoomSpeed = 5;

} // namespace

CFullSmallWnd::CFullSmallWnd(CFullScreen& owner, const QRect& rect, int slot)
    : CBaseWnd(&owner), m_owner(owner), m_nSlot(slot) {
    setObjectName(QStringLiteral("MyWin"));
    setWindowTitle(QStringLiteral("MyWin"));
    // Focus on click is what brings the X and Z keys to this tile while the button is held.
    setFocusPolicy(Qt::ClickFocus);
    CreateOverlayFont("MS Sans Serif", 12, 600);
    setGeometry(rect);
}

CFullSmallWnd::~CFullSmallWnd() {
    // m_bTimer records whether the drag timer is running, so it is stopped only if it was started.
    if (m_bTimer) {
        KillTimer(kDragTimer);
    }
}

// Looked up on each call, so a camera chosen from the menu takes effect at the next redraw without
// telling the tile. The result is -1 for a tile without a camera.
int CFullSmallWnd::GetCamera() const {
    return m_owner.TileCamera(m_nSlot);
}

void CFullSmallWnd::Redraw() {
    std::lock_guard lock(m_lock);
    QImage frame = NewFrame();
    if (frame.isNull()) {
        return;
    }
    // Counts attempts to compose, including those where ComposeTile returns false and nothing is
    // presented. A null frame is not counted.
    ++m_nRedraws;
    if (m_owner.Host().ComposeTile(frame, *this, GetCamera(), m_nSlot)) {
        PresentFrame(std::move(frame));
    }
}

void CFullSmallWnd::resizeEvent(QResizeEvent* event) {
    CBaseWnd::resizeEvent(event);
    // Frames are composed at the client size, so a new size needs a new picture.
    Redraw();
}

void CFullSmallWnd::SendStep(const PtzStep& step) {
    const int camera = GetCamera();
    if (camera < 0) {
        return;
    }
    m_owner.Host().SendDewarpCommand(m_nSlot, camera, step.command, step.speed);
    Redraw();
}

// Runs the effects in the order given. x and y are the pointer in tile coordinates and matter only
// to SendFisheye.
void CFullSmallWnd::Apply(const CTilePTZDrag::Effects& effects, int x, int y) {
    using Kind = CTilePTZDrag::Effect::Kind;
    for (const CTilePTZDrag::Effect& effect : effects) {
        switch (effect.kind) {
        case Kind::SetCursor:
            // Cursor values other than 0 and kCursorPtzNeutral leave the cursor as it is.
            if (effect.value == 0) {
                setCursor(Qt::ArrowCursor);
            } else if (effect.value == kCursorPtzNeutral) {
                setCursor(ui::CursorById(kCursorPtzNeutral));
            }
            break;
        case Kind::Capture:
            if (effect.value != 0) {
                grabMouse();
            } else {
                releaseMouse();
            }
            break;
        case Kind::FisheyeTimer:
            // A repeated start leaves the running timer alone instead of restarting its period. If
            // SetTimer yields false, the next start request tries again.
            if (effect.value != 0 && !m_bTimer) {
                m_bTimer = SetTimer(kDragTimer, kDragPeriodMs);
            } else if (effect.value == 0 && m_bTimer) {
                KillTimer(kDragTimer);
                m_bTimer = false;
            }
            break;
        // The step is sent at once and also kept in m_step, so OnTimer can repeat it while the
        // pointer rests. A press at (100, 100) and a pointer at (160, 100) give an offset of (60,
        // 0).
        case Kind::SendFisheye:
            // The direction and speed follow the camera windows' drag table,
            // measured from the press point against this tile's size.
            m_step = DragToPtz(x - m_pressPoint.x(), y - m_pressPoint.y(), width(), height());
            setCursor(ui::CursorById(m_step.cursor));
            SendStep(m_step);
            break;
        case Kind::SendPTZ:
            // No camera of a recording is steered through a host.
            break;
        }
    }
}

void CFullSmallWnd::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int camera = GetCamera();
    if (event->button() == Qt::LeftButton) {
        const bool dewarp = camera >= 0 && m_owner.Host().IsDewarpOn(camera);
        // Clearing m_step keeps a timer tick before the first move from repeating the previous
        // drag's step.
        if (dewarp) {
            m_pressPoint = at;
            m_step = PtzStep{};
        }
        Apply(m_drag.LeftDown(at.x(), at.y(), m_owner.NowMs(), dewarp, false), at.x(), at.y());
    } else if (event->button() == Qt::RightButton) {
        m_owner.ShowCameraMenu(event->globalPosition().toPoint(), m_nSlot);
    }
}

void CFullSmallWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int camera = GetCamera();
    CTilePTZDrag::Camera facts;
    facts.ptzCapable = camera >= 0 && m_owner.Host().IsDewarpOn(camera);
    facts.fisheye = facts.ptzCapable;
    facts.omniActive = facts.ptzCapable;
    // Compares the whole button set, so left and right held together do not count as a left drag.
    const bool onlyLeft = event->buttons() == Qt::LeftButton;
    Apply(m_drag.Move(at.x(), at.y(), m_owner.NowMs(), onlyLeft, facts, {}, width(), height()), at.x(),
          at.y());
}

void CFullSmallWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Read before LeftUp, because that call ends the drag.
    const bool wasDragging = m_drag.IsDragging();
    const QPoint at = event->position().toPoint();
    Apply(m_drag.LeftUp(), at.x(), at.y());
    // Replaces the direction cursor that the last SendFisheye may have left.
    setCursor(Qt::ArrowCursor);
    if (wasDragging) {
        // The drag ends with the stop as the current step; the timer that
        // repeated the step is gone, so nothing more is sent.
        m_step = PtzStep{};
    }
}

void CFullSmallWnd::OnTimer(ui::UINT timerId) {
    // All three tests must hold, so a tick that arrives after the release sends nothing.
    if (timerId == kDragTimer && m_bTimer && m_drag.IsDragging()) {
        SendStep(m_step);
    }
}

// Qt delivers the second press here and not to mousePressEvent, so m_drag gets no LeftDown for it.
// The layout change is posted because it may destroy this tile.
void CFullSmallWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int camera = GetCamera();
    if (camera >= 0 && m_owner.Host().HasPicture(camera)) {
        m_owner.PostTileDoubleClick(camera);
    }
}

void CFullSmallWnd::wheelEvent(QWheelEvent* event) {
    const int camera = GetCamera();
    if (camera < 0 || !m_owner.Host().IsDewarpOn(camera)) {
        return;
    }
    const int delta = event->angleDelta().y();
    // A purely horizontal scroll has a vertical delta of 0 and gives no zoom direction.
    if (delta == 0) {
        return;
    }
    SendStep(WheelToPtz(delta));
    event->accept();
}

void CFullSmallWnd::keyPressEvent(QKeyEvent* event) {
    // While the left button holds a dewarped view, X zooms out and Z in.
    if (!m_drag.IsButtonHeld()) {
        CBaseWnd::keyPressEvent(event);
        return;
    }
    // These zoom steps are not stored in m_step, so the timer goes on repeating the drag's own
    // step afterwards.
    if (event->key() == Qt::Key_X) {
        SendStep({kPtzZoomOut, kKeyZoomSpeed, kCursorPtzNeutral});
    } else if (event->key() == Qt::Key_Z) {
        SendStep({kPtzZoomIn, kKeyZoomSpeed, kCursorPtzNeutral});
    } else {
        CBaseWnd::keyPressEvent(event);
    }
}

} // namespace kxviewer
