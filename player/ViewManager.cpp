/*
 * Switches the player between multi, single and quad view, in the main window or full screen, and
 * paints the picture of a layout window. While the full-screen state stays the same, SetLayout
 * removes the previous layout's windows, builds the new ones, records the mode and then places the
 * playback dialog, which reads that mode. ComposeLayoutPicture chooses between a camera window's
 * own picture and a slot's dewarped view by the same mode that SendDewarpCommand uses to route
 * steps, so the two must stay in agreement. Large windows are created and deleted under m_lock,
 * which painting holds too.
 */
#include "player/ViewManager.h"

#include "client/playback/gui/PlaybackDlg.h"
#include "client/video/BaseWndCore.h"
#include "player/AmbrelView.h"
#include "player/DibImage.h"
#include "player/LargeView.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"

#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include <array>

namespace kxviewer {

namespace {

const QColor kGrey(128, 128, 128);
const QColor kNotRecordedColour(100, 0, 0);
const QColor kOsdColour(0xFF, 0xFF, 0xF0); // 0xF0FFFF as blue, green, red
// Frames of this width or less get the picture without any text: 180 draws none, 181 does.
constexpr int kOsdMinWidth = 180;

// One line of text in black at the four diagonal offsets, then in colour.
void OutlinedText(QPainter& painter, int x, int baseline, const QString& text, const QColor& colour) {
    // The black copies go first so that the coloured text covers their overlap and only a
    // one-pixel rim stays visible. The y value is a baseline, so callers add the font's ascent to
    // a top edge.
    painter.setPen(Qt::black);
    for (const auto& [dx, dy] : std::array<std::pair<int, int>, 4>{{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}}) {
        painter.drawText(x + dx, baseline + dy, text);
    }
    painter.setPen(colour);
    painter.drawText(x, baseline, text);
}

// The player's camera windows as the slot dewarpers read them.
class CPlayerSlotCameras : public ISlotCameraSource {
public:
    explicit CPlayerSlotCameras(CAmbrelView& view) : m_view(view) {}
    bool GetLens(int camera, Lens& lens) const override {
        const CVWnd* window = m_view.GetCameraWindow(camera);
        if (window == nullptr) {
            return false;
        }
        const LensSettings& s = window->GetLens();
        // The values are matched by position, so their order must follow the members of Lens. On
        // the false path above, lens is left as the caller passed it.
        lens = {s.centerX, s.centerY, s.sizeCX, s.sizeCY, s.mountCeiling ? 1 : 0, s.pan, s.tilt, s.zoom};
        return true;
    }
    bool IsWarpingActive(int camera) const override {
        const CVWnd* window = m_view.GetCameraWindow(camera);
        return window != nullptr && window->IsWarpingActive();
    }
    bool IsPanomorphActive(int camera) const override {
        const CVWnd* window = m_view.GetCameraWindow(camera);
        return window != nullptr && window->IsIMVLensOn();
    }
    bool WithFrame(int camera, const FrameUse& use) const override {
        CVWnd* window = m_view.GetCameraWindow(camera);
        if (window == nullptr) {
            return false;
        }
        // The same 640 x 480 24-bit format that ComposeLayoutPicture prepares for its output
        // buffer (640 x 480 x 3 = 921,600 bytes); change both together.
        BITMAPINFOHEADER out{};
        FillBitmapInfoHeader24(out, 640, 480);
        use(window->GetBitmapInfo(), window->GetFrameBits(), out);
        return true;
    }

private:
    // The view outlives its layout manager and so these slots.
    CAmbrelView& m_view;
};

} // namespace

CViewManager::CViewManager(CAmbrelView& view)
    : m_view(view), m_dewarpers(kSlots, std::make_shared<CPlayerSlotCameras>(view)) {
    for (int q = 0; q < 4; ++q) {
        m_quad[static_cast<size_t>(q)] = std::make_unique<CQuadManager>(q, false);
    }
    m_single = std::make_unique<CQuadManager>(0, true);
}

// The large windows hold a reference to this manager and pointers to its camera numbers, so they
// are deleted first, while the members still exist. The full-screen window goes next, outside the
// lock, and the slot dewarpers are cleared last.
CViewManager::~CViewManager() {
    {
        std::lock_guard lock(m_lock);
        delete m_pSingle;
        m_pSingle = nullptr;
        for (CLargeView*& window : m_apQuad) {
            delete window;
            window = nullptr;
        }
    }
    m_pFullScreen.reset();
    m_dewarpers.Clear();
}

void CViewManager::DestroySingle() {
    std::lock_guard lock(m_lock);
    delete m_pSingle;
    m_pSingle = nullptr;
}

void CViewManager::DestroyQuad() {
    std::lock_guard lock(m_lock);
    for (CLargeView*& window : m_apQuad) {
        delete window;
        window = nullptr;
    }
}

// Takes the camera from the big window's selection, or 0 without a big window. The number is
// refreshed even if the single window already exists, because that window was given the address of
// m_nSingleCamera and not a value.
void CViewManager::BuildSingle() {
    const CVBigWnd* big = m_view.GetBigWnd();
    m_nSingleCamera = big != nullptr ? big->GetSelectedCamera() : 0;
    std::lock_guard lock(m_lock);
    if (m_pSingle == nullptr) {
        m_pSingle = new CLargeView(m_view, *this, 0, &m_nSingleCamera, &m_view);
        const SlotRect r = LargeViewRect({0, 0, m_view.width(), m_view.height()});
        m_pSingle->setGeometry(r.x, r.y, r.width, r.height);
        m_pSingle->show();
    }
}

void CViewManager::BuildQuad() {
    // The cells keep their cameras: every camera window of the player shows a
    // camera, so they are never refilled.
    std::lock_guard lock(m_lock);
    for (int q = 0; q < 4; ++q) {
        // A reference to the array element, so the new window is stored in m_apQuad itself. Cells
        // that already have a window are skipped, which makes a repeated call harmless to them.
        CLargeView*& window = m_apQuad[static_cast<size_t>(q)];
        if (window != nullptr) {
            continue;
        }
        // The cell gets the address of its entry in m_nQuadCamera, the same entry that
        // SetQuadCamera writes. The numbers outlive the windows, so a later quad view starts with
        // the cameras of the last one.
        window = new CLargeView(m_view, *this, q, &m_nQuadCamera[static_cast<size_t>(q)], &m_view);
        const SlotRect r = LargeViewRect(QuadCell(q, m_view.width(), m_view.height()));
        window->setGeometry(r.x, r.y, r.width, r.height);
        window->show();
    }
}

void CViewManager::ShowMultiWindows(bool show) {
    if (CVBigWnd* big = m_view.GetBigWnd()) {
        big->setVisible(show);
        if (show) {
            big->DrawPicture();
        }
    }
    // The mode is set before LayoutWindows runs, so the view is laid out under the new mode
    // although SetLayout records it only later.
    if (show) {
        // The view's layout shows the windows of its screen size.
        m_nLayoutMode = kLayoutMulti;
        m_view.LayoutWindows();
    }
    // Hiding covers all camera windows, while showing only redraws those that LayoutWindows has
    // left visible; the loop itself shows none.
    for (int i = 0; i < CAmbrelView::kCameraWindows; ++i) {
        if (CVWnd* window = m_view.GetCameraWindow(i)) {
            if (!show) {
                window->hide();
            } else if (window->isVisible()) {
                window->Redraw();
            }
        }
    }
}

// Routes a step to the place the picture comes from. Single view paints the camera window's own
// picture, so the window is steered and slot is not used; other modes steer the slot's view,
// leaving other slots on the same camera alone. In both cases the fisheye setting chooses between
// the PTZ command and the panomorph move.
void CViewManager::SendDewarpCommand(int slot, int camera, int command, int speed) {
    CVWnd* window = m_view.GetCameraWindow(camera);
    if (window == nullptr) {
        return;
    }
    const bool fisheye = window->GetLens().fisheyeOn;
    if (m_nLayoutMode == kLayoutSingle) {
        if (fisheye) {
            window->SendPTZCommand(command, speed);
        } else {
            window->MoveIMVView(command, speed);
        }
    } else if (fisheye) {
        m_dewarpers.SendOmniPTZCommand(slot, camera, command, speed);
    } else {
        m_dewarpers.MoveIMVView(slot, camera, command, speed);
    }
}

void CViewManager::SetLayout(int mode, bool fullScreen) {
    // Entering full screen returns before the switch below. The factory is called only while there
    // is no full-screen window, and both state members are set before the calls that follow, since
    // PlacePlaybackDialog decides by them.
    if (fullScreen && !m_bFullScreen) {
        if (m_pFullScreen == nullptr && m_fullScreenFactory) {
            m_pFullScreen = m_fullScreenFactory();
        }
        m_bFullScreen = true;
        m_nLayoutMode = mode;
        m_view.OnLayoutModeChanged();
        if (m_pFullScreen != nullptr) {
            m_pFullScreen->ApplyLayout(mode);
        }
        PlacePlaybackDialog();
        return;
    }
    // Leaving full screen hides the window but keeps it, so the next entry reuses it without
    // calling the factory.
    if (!fullScreen && m_bFullScreen) {
        if (m_pFullScreen != nullptr) {
            m_pFullScreen->HideFullScreen();
        }
        m_bFullScreen = false;
        m_nLayoutMode = mode;
        m_view.OnLayoutModeChanged();
        PlacePlaybackDialog();
        // The frame takes the keys again (F2 to F5), whichever window had them.
        if (QWidget* frame = m_view.window(); frame != nullptr && frame->isVisible()) {
            frame->activateWindow();
        }
        return;
    }
    const int previous = m_nLayoutMode;
    // Reached when the full-screen state does not change. Asking for the current mode again
    // destroys nothing: multi view is laid out anew, and the build methods keep existing windows.
    // An unknown mode returns before any state is written.
    switch (mode) {
    case kLayoutMulti:
        if (previous == kLayoutSingle) {
            DestroySingle();
        } else if (previous == kLayoutQuad) {
            DestroyQuad();
        }
        ShowMultiWindows(true);
        break;
    case kLayoutSingle:
        if (previous == kLayoutMulti) {
            ShowMultiWindows(false);
        } else if (previous == kLayoutQuad) {
            DestroyQuad();
        }
        BuildSingle();
        break;
    case kLayoutQuad:
        if (previous == kLayoutMulti) {
            ShowMultiWindows(false);
        } else if (previous == kLayoutSingle) {
            DestroySingle();
        }
        BuildQuad();
        break;
    default:
        return;
    }
    m_nLayoutMode = mode;
    m_view.OnLayoutModeChanged();
    if (m_bFullScreen && m_pFullScreen != nullptr) {
        m_pFullScreen->ApplyLayout(mode);
    }
    PlacePlaybackDialog();
}

QRect CViewManager::FloatingPanelRect(const QRect& wanted) const {
    // All of the panel stays in sight: inside the part of the main window on
    // its screen where that holds it, else on the screen.
    const QWidget* frame = m_view.window();
    const QScreen* screen = frame->screen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : frame->frameGeometry();
    // Only the visible part of the main window counts. With a 1920 x 1040 available area at the
    // origin, a frame at (1500, 100) sized 800 x 600 gives (1500, 100) sized 420 x 600.
    const QRect outer = frame->frameGeometry().intersected(available);
    const auto slot = [](const QRect& r) { return SlotRect{r.x(), r.y(), r.width(), r.height()}; };
    const SlotRect kept = KeepPanelInside(slot(wanted), slot(outer), slot(available));
    return QRect(kept.x, kept.y, kept.width, kept.height);
}

// Docks the dialog only for multi view in the main window and floats it otherwise. The isWindow
// checks make the conversion happen once per change, so calling this after every layout change
// does not add the size corrections again.
void CViewManager::PlacePlaybackDialog() {
    CPlaybackDlg* dialog = m_view.PlaybackDialog();
    if (dialog == nullptr) {
        return;
    }
    const int caption = dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    if (m_bFullScreen || m_nLayoutMode != kLayoutMulti) {
        if (!dialog->isWindow()) {
            // The screen position must be read while the dialog is still a child, because
            // setParent below changes what its coordinates refer to.
            const QRect screen(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
            if (QLayout* layout = dialog->layout()) {
                layout->setSizeConstraint(QLayout::SetDefaultConstraint);
            }
            // In Qt, setParent hides the widget, which is why ShowDialog follows in both
            // directions.
            dialog->setParent(&m_view, Qt::Tool | Qt::WindowStaysOnTopHint);
            dialog->setWindowTitle(QString::fromStdString(m_view.GetString(kPlaybackManagerString)));
            // The panel's controls set its least size; the rectangle it had
            // docked is smaller than that.
            QRect wanted(screen.left(), screen.top() - caption, screen.width() + 4, screen.height() + caption + 2);
            if (QLayout* layout = dialog->layout()) {
                layout->activate();
            }
            wanted.setSize(wanted.size().expandedTo(dialog->minimumSize()).expandedTo(dialog->minimumSizeHint()));
            dialog->setGeometry(wanted);
            dialog->ShowDialog(true);
            // A window moves by its outer frame, which includes its title.
            dialog->move(FloatingPanelRect(dialog->frameGeometry()).topLeft());
        }
        // Above the full-screen window that a new layout has just raised,
        // also where no window manager keeps it on top.
        if (dialog->isVisible()) {
            dialog->raise();
        }
        return;
    }
    if (dialog->isWindow()) {
        const QSize size = dialog->size();
        dialog->setParent(&m_view, Qt::Widget);
        dialog->resize(size.width() - 4, size.height() - caption - 2);
        m_view.LayoutWindows();
        dialog->ShowDialog(true);
    }
}

// The full-screen window is told in every mode. Single view compares with the big window's current
// selection, and the quad loop does not stop at the first match because several cells may show the
// same camera.
void CViewManager::RedrawCamera(int camera) {
    if (m_bFullScreen && m_pFullScreen != nullptr) {
        m_pFullScreen->RedrawCamera(camera);
    }
    if (m_nLayoutMode == kLayoutSingle && m_pSingle != nullptr) {
        const CVBigWnd* big = m_view.GetBigWnd();
        if (big != nullptr && big->GetSelectedCamera() == camera) {
            m_pSingle->Redraw();
        }
    } else if (m_nLayoutMode == kLayoutQuad) {
        for (CLargeView* window : m_apQuad) {
            if (window != nullptr && window->GetCamera() == camera) {
                window->Redraw();
            }
        }
    }
}

void CViewManager::OnMouseWheel(int delta, QPoint screenPoint) {
    // The wheel point is in screen coordinates, so it is mapped into each window before the test.
    // Null and hidden windows never match.
    const auto contains = [&](const QWidget* w) {
        return w != nullptr && w->isVisible() && w->rect().contains(w->mapFromGlobal(screenPoint));
    };
    switch (m_nLayoutMode) {
    case kLayoutMulti:
        if (CVBigWnd* big = m_view.GetBigWnd(); contains(big)) {
            big->OnMouseWheel(delta);
        }
        break;
    case kLayoutSingle:
        if (contains(m_pSingle)) {
            m_pSingle->OnMouseWheel(delta);
        }
        break;
    default:
        for (CLargeView* window : m_apQuad) {
            if (contains(window)) {
                window->OnMouseWheel(delta);
                break;
            }
        }
        break;
    }
}

bool CViewManager::ComposeLayoutPicture(QImage& frame, CBaseWndCore& core, int camera, int slot) {
    std::lock_guard lock(m_lock);
    CVWnd* window = m_view.GetCameraWindow(camera);
    QImage picture;
    BITMAPINFOHEADER own{};
    if (window != nullptr && window->HasPicture()) {
        if (m_nLayoutMode == kLayoutSingle) {
            // Single view shows the camera window's own picture (its own dewarping).
            picture = window->DisplayView();
        } else {
            // Each layout window steers its own view of a dewarped camera.
            FillBitmapInfoHeader24(own, 640, 480);
            const std::span<uint8_t> buffer = core.EnsureDewarpBuffer();
            // Clamped because span::first must not be asked for more bytes than the buffer has.
            const std::span<uint8_t> out = buffer.first(std::min<size_t>(buffer.size(), own.biSizeImage));
            bool dewarped = false;
            if (window->IsWarpingActive()) {
                dewarped = m_dewarpers.DewarpOmniImage(slot, camera, out);
            } else if (window->IsIMVLensOn()) {
                dewarped = m_dewarpers.DewarpIMVImage(slot, camera, out);
            }
            // The raw camera picture is used when neither lens type is active and also when the
            // dewarper reports failure.
            picture = dewarped ? DibView(own, buffer) : DibView(window->GetBitmapInfo(), window->GetFrameBits());
        }
    }
    const int w = frame.width();
    const int h = frame.height();
    QPainter painter(&frame);
    painter.fillRect(0, 0, w, h, kGrey);
    if (camera < 0) {
        return true;
    }
    // Covers a missing camera window as well as one without a picture. Past this return window
    // cannot be null, since picture is only filled inside the null check above; the code below
    // relies on that.
    if (picture.isNull()) {
        painter.setPen(kNotRecordedColour);
        painter.drawText(w - 100, 5 + painter.fontMetrics().ascent(), QString::fromStdString(m_view.GetNotRecordedText()));
        return true;
    }
    QRect source(QPoint(0, 0), picture.size());
    // Digital zoom crops the source before it is stretched over the frame. Full-screen multi view
    // tiles skip this and show the whole picture.
    if (m_nLayoutMode != kLayoutMulti && window->GetZoom() > 1) {
        source = window->ZoomSourceRect(picture.size());
    }
    // Colour-on-colour stretching in the full-screen multi view, smoothing elsewhere.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !(m_bFullScreen && m_nLayoutMode == kLayoutMulti));
    DrawBottomUp(painter, QRect(0, 0, w, h), picture, source);
    if (w <= kOsdMinWidth) {
        return true;
    }
    const ViewSettings& settings = m_view.Settings();
    // Counts the lines already placed in each corner, so that two texts set to the same corner
    // stack instead of overlapping.
    std::array<int, 4> lines{};
    const QFontMetrics metrics(painter.font());
    const int th = metrics.height();
    // Bit 0 of corner means right and bit 1 means bottom: 0 top left, 1 top right, 2 bottom left,
    // 3 bottom right. Bottom corners stack upwards: with h = 480 and th = 14, the first line
    // starts at y = 464 and the second at 448.
    const auto put = [&](int corner, const QString& text) {
        const int tw = metrics.horizontalAdvance(text);
        const int k = lines[static_cast<size_t>(corner & 3)]++;
        const bool right = (corner & 1) != 0;
        const bool bottom = (corner & 2) != 0;
        const int x = right ? w - tw - 2 : 2;
        const int y = bottom ? h - (k + 1) * (th + 2) : k * (th + 2);
        OutlinedText(painter, x, y + metrics.ascent(), text, kOsdColour);
    };
    if (settings.cameraNotifyEnable) {
        put(settings.cameraNotifyPos, QString::fromStdString(window->GetCaption()));
    }
    const std::string time = m_view.FormattedPlayTime();
    if (settings.dateTimeNotifyEnable && !time.empty()) {
        put(settings.dateTimeNotifyPos, QString::fromStdString(time));
    }
    const std::string speed = m_view.SpeedText();
    if (!speed.empty()) {
        const QFont osdFont = m_view.GetOsdFont();
        // The font changes only after the corner texts are drawn, because put measures with the
        // metrics of the earlier font.
        painter.setFont(osdFont);
        const QFontMetrics big(osdFont);
        const QString text = QString::fromStdString(speed);
        painter.setPen(Qt::red);
        // Right-aligned at the top, moved down 15 pixels for each text already in the top right
        // corner: 0 with none there, 15 with one.
        painter.drawText(w - big.horizontalAdvance(text) - 2, lines[1] * 15 + big.ascent(), text);
    }
    return true;
}

} // namespace kxviewer
