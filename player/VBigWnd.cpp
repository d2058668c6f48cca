/*
 * Shows the selected camera's picture large with its caption, and steers or zooms that camera from
 * the mouse. It keeps only the camera's number and looks the window up through the host for each
 * operation, so a null result has to be handled each time. Render takes the picture, caption and
 * zoom from that window and lays them out around the caption band, which follows the width. Drags,
 * timer ticks and the wheel fill m_step and go through SendStep, while the zoom menu goes through
 * OnCommand; both change the camera window first and then render here.
 */
#include "player/VBigWnd.h"

#include "player/CameraWindowHost.h"
#include "player/DibImage.h"
#include "player/VWnd.h"
#include "ui/Cursors.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace kxviewer {

namespace {
const QColor kGrey(128, 128, 128);
const QColor kTeal(65, 155, 155);
} // namespace

CVBigWnd::CVBigWnd(ICameraWindowHost& host, QWidget* parent) : CBaseWnd(parent), m_host(host) {
    setObjectName(QStringLiteral("MyWin"));
    setGeometry(kDefaultX, kDefaultY, kDefaultWidth, kDefaultHeight);
    RecalcBand();
}

void CVBigWnd::RecalcBand() {
    const int w = width();
    // The picture part is 4:3, so its height is three quarters of the width, and the band lies 2
    // pixels to each side of that line: a width of 320 gives top 238 and bottom 242.
    m_rcCaptionBand = {0, w * 3 / 4 - 2, w, w * 3 / 4 + 2};
}

CVWnd* CVBigWnd::Selected() const {
    return m_nSelected < 0 ? nullptr : m_host.GetCameraWindow(m_nSelected);
}

void CVBigWnd::SetSelectedCamera(int n, bool withSound) {
    m_nSelected = n;
    if (withSound) {
        m_host.OnSelectedCamera(n);
    }
    Render();
}

void CVBigWnd::InvalidateCaption() {
    Render();
}

void CVBigWnd::DrawPicture() {
    Render();
}

void CVBigWnd::Render() {
    CVWnd* selected = Selected();
    // DisplayView may run a dewarper, so it is called once here, and the paint callback only draws
    // what was fetched.
    const QImage picture = selected ? selected->DisplayView() : QImage();
    const QString caption = selected ? QString::fromStdString(selected->GetCaption()) : QString();
    const int zoom = selected ? selected->GetZoom() : 1;
    // Left invalid when there is no zoom, which makes the drawing below use the whole picture.
    const QRect source = selected && zoom > 1 && !picture.isNull() ? selected->ZoomSourceRect(picture.size()) : QRect();
    RenderFrame([&](QPainter& painter, const CRect& client) {
        // Teal stands for no selection; a selected camera without a picture gets plain grey and no
        // caption.
        if (m_nSelected < 0) {
            painter.fillRect(0, 0, client.Width(), client.Height(), kTeal);
        } else {
            painter.fillRect(0, 0, client.Width(), client.Height(), kGrey);
            if (!picture.isNull()) {
                painter.setPen(Qt::black);
                const QFontMetrics metrics(painter.font());
                painter.drawText(m_rcCaptionBand.left + 3, m_rcCaptionBand.bottom + 3 + metrics.ascent(), caption);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // Ends two pixels inside the band, at 240 for a width of 320. The band's lines are
                // drawn afterwards, so the picture does not cover them.
                const QRect target(0, 0, client.Width(), m_rcCaptionBand.top + 2);
                DrawBottomUp(painter, target, picture, source.isValid() ? source : QRect(QPoint(0, 0), picture.size()));
            }
        }
        painter.setPen(QColor(255, 255, 255));
        painter.drawLine(m_rcCaptionBand.left, m_rcCaptionBand.top, m_rcCaptionBand.right - 1, m_rcCaptionBand.top);
        painter.setPen(QColor(64, 64, 64));
        painter.drawLine(m_rcCaptionBand.left, m_rcCaptionBand.bottom - 1, m_rcCaptionBand.right - 1,
                         m_rcCaptionBand.bottom - 1);
    });
}

ui::PopupMenu CVBigWnd::BuildZoomMenu() const {
    ui::PopupMenu menu;
    menu.Add(kCmdZoomFirst, "None");
    for (int id = kCmdZoomFirst + 1; id <= kCmdZoomLast; ++id) {
        menu.Add(id, std::to_string(ZoomForCommand(id)) + "x");
    }
    if (const CVWnd* selected = Selected()) {
        // The zoom belongs to the camera window, so this menu and that window's own menu show the
        // same check mark.
        menu.Check(CommandForZoom(selected->GetZoom()), true);
    }
    return menu;
}

bool CVBigWnd::OnCommand(int commandId) {
    // Gives 0 for an id that is not a zoom command, which is then reported as not handled.
    const int zoom = ZoomForCommand(commandId);
    CVWnd* selected = Selected();
    if (zoom == 0 || !selected) {
        return false;
    }
    selected->SetZoom(zoom);
    // The small window has to follow, since its zoom frame depends on the new factor.
    selected->Redraw();
    Render();
    return true;
}

void CVBigWnd::SendStep() {
    CVWnd* selected = Selected();
    if (!selected) {
        return;
    }
    // The fisheye flag picks the receiver: the fisheye dewarper when it is on, otherwise the
    // panomorph view.
    if (selected->GetLens().fisheyeOn) {
        selected->SendPTZCommand(m_step.command, m_step.speed);
    } else {
        selected->MoveIMVView(m_step.command, m_step.speed);
    }
    Render();
}

void CVBigWnd::OnMouseWheel(int delta) {
    const CVWnd* selected = Selected();
    if (!selected || !selected->IsDewarpOn()) {
        return;
    }
    m_step = WheelToPtz(delta);
    SendStep();
}

void CVBigWnd::OnTimer(ui::UINT timerId) {
    if (timerId == kTimerDrag && m_bDragging) {
        SendStep();
    }
}

void CVBigWnd::resizeEvent(QResizeEvent* event) {
    CBaseWnd::resizeEvent(event);
    RecalcBand();
    Render();
}

void CVBigWnd::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    CVWnd* selected = Selected();
    if (event->button() == Qt::RightButton) {
        // The zoom menu opens only over the picture part, which is y below 240 at the default
        // width.
        if (at.y() < m_rcCaptionBand.top + 2 && selected) {
            const int chosen = BuildZoomMenu().Track(this, event->globalPosition().toPoint());
            if (chosen != 0) {
                OnCommand(chosen);
            }
        }
        return;
    }
    if (event->button() != Qt::LeftButton || !selected || !selected->IsDewarpOn()) {
        return;
    }
    m_dragStart = at;
    m_bDragging = true;
    setCursor(ui::CursorById(kCursorPtzNeutral));
    SetTimer(kTimerDrag, kDragRepeatMs);
}

void CVBigWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!m_bDragging || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint at = event->position().toPoint();
    m_step = DragToPtz(at.x() - m_dragStart.x(), at.y() - m_dragStart.y(), width(), height());
    setCursor(ui::CursorById(m_step.cursor));
    SendStep();
}

void CVBigWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_bDragging || event->button() != Qt::LeftButton) {
        return;
    }
    m_bDragging = false;
    // The release ends the steering with a default step, so the last drag step is not left
    // standing in m_step.
    m_step = PtzStep{};
    SendStep();
    KillTimer(kTimerDrag);
    setCursor(Qt::ArrowCursor);
}

} // namespace kxviewer
