#include "player/LargeView.h"

#include "client/playback/gui/PlaybackDlg.h"
#include "player/AmbrelView.h"
#include "player/DibImage.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"
#include "player/ViewManager.h"
#include "ui/Cursors.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace kxviewer {

namespace {

const QColor kGrey(128, 128, 128);
const QColor kNotRecordedColour(100, 0, 0);
const QColor kOsdColour(0xFF, 0xFF, 0xF0); // 0xF0FFFF as blue, green, red
constexpr int kOsdMinWidth = 180;

// One line of text in black at the four diagonal offsets, then in colour.
void OutlinedText(QPainter& painter, int x, int baseline, const QString& text, const QColor& colour) {
    painter.setPen(Qt::black);
    for (const auto& [dx, dy] : std::array<std::pair<int, int>, 4>{{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}}) {
        painter.drawText(x + dx, baseline + dy, text);
    }
    painter.setPen(colour);
    painter.drawText(x, baseline, text);
}

} // namespace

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

QImage CLargeView::LayoutImage() {
    CVWnd* window = m_view.GetCameraWindow(*m_pCamera);
    if (window == nullptr || !window->HasPicture()) {
        return {};
    }
    if (m_manager.GetLayoutMode() == kLayoutSingle) {
        return window->DisplayView();
    }
    const auto own = [&](bool (CSlotDewarpers::*dewarp)(int, int, std::span<uint8_t>)) {
        if (m_ownBuffer.empty()) {
            m_ownBuffer.resize(kOwnBufferBytes);
        }
        FillBitmapInfoHeader24(m_ownHeader, 640, 480);
        const bool done = (m_manager.Dewarpers().*dewarp)(m_nSlot, *m_pCamera,
                                                          std::span<uint8_t>(m_ownBuffer).first(m_ownHeader.biSizeImage));
        return done ? DibView(m_ownHeader, m_ownBuffer) : QImage();
    };
    if (window->IsWarpingActive()) {
        if (QImage image = own(&CSlotDewarpers::DewarpOmniImage); !image.isNull()) {
            return image;
        }
    } else if (window->IsIMVLensOn()) {
        if (QImage image = own(&CSlotDewarpers::DewarpIMVImage); !image.isNull()) {
            return image;
        }
    }
    return DibView(window->GetBitmapInfo(), window->GetFrameBits());
}

void CLargeView::Redraw() {
    std::lock_guard lock(m_manager.Lock());
    CVWnd* window = m_view.GetCameraWindow(*m_pCamera);
    const QImage picture = LayoutImage();
    const bool single = m_manager.GetLayoutMode() == kLayoutSingle || m_manager.GetLayoutMode() == kLayoutQuad;
    QRect source = picture.isNull() ? QRect() : QRect(QPoint(0, 0), picture.size());
    if (window != nullptr && single && window->GetZoom() > 1 && !picture.isNull()) {
        source = window->ZoomSourceRect(picture.size());
    }
    const ViewSettings& settings = m_view.Settings();
    const QString name = window != nullptr ? QString::fromStdString(window->GetCaption()) : QString();
    const QString time = QString::fromStdString(m_view.FormattedPlayTime());
    const std::string speed = m_view.SpeedText();
    const QFont osdFont = m_view.GetOsdFont();
    RenderFrame([&](QPainter& painter, const CRect& client) {
        const int w = client.Width();
        const int h = client.Height();
        painter.fillRect(0, 0, w, h, kGrey);
        if (*m_pCamera < 0) {
            return;
        }
        if (picture.isNull()) {
            painter.setPen(kNotRecordedColour);
            painter.drawText(w - 100, 5 + painter.fontMetrics().ascent(),
                             QString::fromStdString(m_view.GetNotRecordedText()));
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        DrawBottomUp(painter, QRect(0, 0, w, h), picture, source);
        if (w <= kOsdMinWidth) {
            return;
        }
        std::array<int, 4> lines{};
        const QFontMetrics metrics(painter.font());
        const int th = metrics.height();
        const auto put = [&](int corner, const QString& text) {
            const int tw = metrics.horizontalAdvance(text);
            const int k = lines[static_cast<size_t>(corner & 3)]++;
            const bool right = corner == 1 || corner == 3;
            const bool bottom = corner >= 2;
            const int x = right ? w - tw - 2 : 2;
            const int y = bottom ? h - (k + 1) * (th + 2) : k * (th + 2);
            OutlinedText(painter, x, y + metrics.ascent(), text, kOsdColour);
        };
        if (settings.cameraNotifyEnable) {
            put(settings.cameraNotifyPos, name);
        }
        if (settings.dateTimeNotifyEnable && !time.isEmpty()) {
            put(settings.dateTimeNotifyPos, time);
        }
        if (!speed.empty()) {
            painter.setFont(osdFont);
            const QFontMetrics big(osdFont);
            const QString text = QString::fromStdString(speed);
            painter.setPen(Qt::red);
            painter.drawText(w - big.horizontalAdvance(text) - 2, lines[1] * 15 + big.ascent(), text);
        }
    });
}

ui::PopupMenu CLargeView::BuildCameraMenu() const {
    ui::PopupMenu menu;
    menu.Add(ID_LARGE_FULL_SCREEN, "Full Screen    F5");
    menu.Add(ID_ADD_SNAPSHOT, "Add Snapshot");
    menu.Add(ID_PLAYBACK_MANAGER, m_view.GetString(CViewManager::kPlaybackManagerString));
    menu.AddSeparator();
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
        m_manager.SetLayout(m_manager.GetLayoutMode(), true);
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
    const int k = commandId - ID_FIRST_CAMERA_ITEM;
    if (k < 0 || k >= CAmbrelView::kCameraWindows) {
        return false;
    }
    CVBigWnd* big = m_view.GetBigWnd();
    if (big != nullptr && big->GetSelectedCamera() == *m_pCamera) {
        big->SetSelectedCamera(k);
    }
    *m_pCamera = k;
    m_manager.Dewarpers().SetupOmniCamera(m_nSlot, k);
    Redraw();
    return true;
}

void CLargeView::SendStep() {
    CVWnd* window = m_view.GetCameraWindow(*m_pCamera);
    if (window == nullptr) {
        return;
    }
    if (m_manager.GetLayoutMode() == kLayoutSingle) {
        if (window->GetLens().fisheyeOn) {
            window->SendPTZCommand(m_step.command, m_step.speed);
        } else {
            window->MoveIMVView(m_step.command, m_step.speed);
        }
    } else if (window->GetLens().fisheyeOn) {
        m_manager.Dewarpers().SendOmniPTZCommand(m_nSlot, *m_pCamera, m_step.command, m_step.speed);
    } else {
        m_manager.Dewarpers().MoveIMVView(m_nSlot, *m_pCamera, m_step.command, m_step.speed);
    }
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
    grabMouse();
    SetTimer(kTimerDrag, kDragRepeatMs);
}

void CLargeView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_bDragging || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint at = event->position().toPoint();
    m_step = DragToPtz(at.x() - m_dragStart.x(), at.y() - m_dragStart.y(), width(), height());
    setCursor(ui::CursorById(m_step.cursor));
    SendStep();
}

void CLargeView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_bDragging || event->button() != Qt::LeftButton) {
        return;
    }
    m_bDragging = false;
    m_step = PtzStep{};
    SendStep();
    KillTimer(kTimerDrag);
    releaseMouse();
    setCursor(Qt::ArrowCursor);
}

} // namespace kxviewer
