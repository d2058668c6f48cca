/*
 * Shows one selected camera large, with a title band and two buttons below it, and lets the user
 * zoom or steer its picture. Unlike its base, it paints straight from the camera window's picture,
 * under that picture's lock, instead of showing a finished surface frame. Decisions on buttons and
 * menu items are left to bigwnd functions fed with facts gathered here. Mouse drags, the wheel and
 * PTZ commands all end in SendSteering, and a timer repeats the last stored command while a drag
 * or PTZ command lasts. Both service objects may be absent, so they are fetched and tested at each
 * use.
 */
#include "client/video/BigWnd.h"

#include "client/video/FisheyeDrag.h"
#include "client/video/FullScreenServices.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndServices.h"
#include "client/video/ZoomFrameRegion.h"
#include "ui/ColorRef.h"
#include "ui/CommandState.h"
#include "ui/Cursors.h"
#include "ui/InputMapping.h"
#include "ui/StringTable.h"

#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kCaptionTextX = 3;

// Without services the answer is false, so the window then follows its live paths.
bool IsPlayback() {
    const auto services = GetVWndServices();
    return services && services->IsPlaybackMode();
}

bool IsAnyConnected() {
    const auto services = GetVWndServices();
    return services && services->IsAnyConnected();
}

// The parent owns the button, so nobody deletes it here. It starts hidden until UpdateControls
// decides otherwise, and without a focus policy a click on it leaves the keyboard focus where it
// was.
QPushButton* MakeButton(QWidget* parent, int id, const QString& text, const CRect& rect) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("ctl%1").arg(id));
    button->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    return button;
}

} // namespace

CVBigWnd::CVBigWnd(QWidget* parent, int x, int y, int width, int height) : CBaseWnd(parent) {
    setObjectName(QStringLiteral("bigWindow"));
    setWindowTitle(QStringLiteral("MyWin"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(x, y, width, height);
    m_nClientWidth = width;
    m_nClientHeight = height;
    // The layout must exist before the buttons, which take their rectangles from it; painting uses
    // the same stored rectangles.
    m_geometry = bigwnd::Layout(width, height);
    m_pAccelerate = MakeButton(this, bigwnd::kAccelerate,
                               QString::fromStdString(ui::Strings().GetFormat(bigwnd::kAccelerateString, "Accelerate")),
                               m_geometry.accelerate);
    m_pPTZ = MakeButton(this, bigwnd::kPTZCtrl, QStringLiteral("PTZ Ctrl"), m_geometry.ptz);
    // Passing this as the context object ends the connection together with the window, so the
    // captured pointer cannot be used afterwards.
    QObject::connect(m_pAccelerate, &QPushButton::clicked, this, [this] { OnCommand(bigwnd::kAccelerate); });
    QObject::connect(m_pPTZ, &QPushButton::clicked, this, [this] { OnCommand(bigwnd::kPTZCtrl); });
    ui::RouteInputToWindow(*this, *this);
    m_idleCookie = ui::IdleHook::Add([this] { UpdateControls(); });
}

CVBigWnd::~CVBigWnd() {
    // The idle callback captures this, so it has to be removed before the window goes; otherwise
    // the next idle pass would call into a destroyed object.
    ui::IdleHook::Remove(m_idleCookie);
    StopSteeringTimer();
}

// --- Camera ---

void CVBigWnd::SelectCamera(int window) {
    // An index out of range becomes -1, meaning no camera. The caption returns to its normal
    // colour as well, so that an alarm shown for the previous camera does not carry over to the
    // new one.
    m_nCamera = window >= 0 && window < CVWnd::kMaxWindows ? window : -1;
    m_bCaptionNormal = true;
    update();
    if (m_nCamera < 0) {
        return;
    }
    if (const auto services = GetFullScreenServices()) {
        // CanControlPTZ reads m_nCamera, so the new index must already be stored. The PTZ page
        // gives way while the picture dialog is open, but the camera is selected for PTZ in either
        // case.
        if (CanControlPTZ() && !services->IsPictureDialogOpen()) {
            services->ShowPTZPage(m_nCamera);
        } else {
            services->HidePTZPage();
        }
        services->SelectPTZCamera(m_nCamera);
    }
}

void CVBigWnd::SelectPlaybackCamera(int window) {
    SelectCamera(window);
    // Tests the stored index rather than the argument, so an index that SelectCamera rejected
    // never reaches the sound sink.
    if (m_nCamera >= 0 && m_playbackSoundSink) {
        m_playbackSoundSink(m_nCamera);
    }
}

int CVBigWnd::GetSelectedCamera() const {
    return m_nCamera;
}

// Four things must hold together: the camera window exists, something is connected, the camera has
// a PTZ device type other than 0, and the services grant control of it. The pointers come first
// because the later tests use them.
bool CVBigWnd::CanControlPTZ() const {
    const auto window = GetVWnd(m_nCamera);
    const auto services = GetFullScreenServices();
    return window && services && IsAnyConnected() && window->GetState().nPTZDeviceType != 0 &&
           services->CanControlCamera(m_nCamera);
}

void CVBigWnd::DrawCaption(bool normal) {
    if (m_bCaptionNormal != normal) {
        // Only the band below the separator is repainted, and only on a change, so repeated calls
        // with the same state cost nothing and the picture area is left alone.
        m_bCaptionNormal = normal;
        update(0, m_geometry.separator.bottom, width(), height() - m_geometry.separator.bottom);
    }
}

uint32_t CVBigWnd::CaptionColour() const {
    return m_bCaptionNormal ? bigwnd::kNormalColour : bigwnd::kAlarmColour;
}

// Runs from the idle hook and after commands, so button states follow logins, mode changes and
// camera selection without separate notifications. A missing camera window counts as device type
// 0.
void CVBigWnd::UpdateControls() {
    const auto services = GetFullScreenServices();
    const auto window = GetVWnd(m_nCamera);
    bigwnd::ButtonInputs in;
    in.anyLoggedIn = IsAnyConnected();
    in.accelerated = services && services->IsAcceleratedMode();
    in.liveCamera = m_nCamera;
    in.ptzDeviceType = window ? window->GetState().nPTZDeviceType : 0;
    in.playback = IsPlayback();
    in.canControlPTZ = CanControlPTZ();
    in.pictureDialogOpen = services && services->IsPictureDialogOpen();
    const bigwnd::ButtonState state = bigwnd::DecideButtons(in);
    m_pAccelerate->setVisible(state.accelerateShown);
    m_pAccelerate->setText(QString::fromStdString(
        state.decelerateText ? ui::Strings().GetFormat(bigwnd::kDecelerateString, "Decelerate")
                             : ui::Strings().GetFormat(bigwnd::kAccelerateString, "Accelerate")));
    m_pPTZ->setVisible(state.ptzShown);
    m_pPTZ->setEnabled(state.ptzEnabled);
}

// --- Drawing ---

void CVBigWnd::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const bool playback = IsPlayback();
    const QColor background = ui::FromColorRef(playback ? bigwnd::kPlaybackColour : bigwnd::kNormalColour);
    painter.fillRect(rect(), background);
    const auto window = GetVWnd(GetSelectedCamera());
    const int bandTop = m_geometry.separator.bottom;
    if (window && (playback || IsAnyConnected())) {
        const bool live = !playback;
        // In playback a camera without a playback picture leaves just the background in the
        // picture area.
        if (live || window->GetState().bShowingPlayback != 0) {
            // Outside remote playback the source picture's own lock: the
            // playback picture's while the desk plays local recordings.
            CBmpLock& lock = live ? window->GetSourceBmpLock() : window->GetPlayBmpLock();
            // When the lock is not obtained, this paint goes on without the picture. The span
            // below merely points at the camera's pixels, so header and bits must be read and
            // drawn before Unlock.
            if (lock.Lock(live ? "CVBigWnd::DrawLiveFrame" : "CVBigWnd::DrawPlayFrame")) {
                const BITMAPINFOHEADER header = window->GetDisplayBitmapInfo();
                const std::span<const uint8_t> bits = window->GetDisplayBits();
                const int32_t w = header.biWidth;
                // A bitmap header marks top-down rows with a negative height; -480 stands for 480
                // lines.
                const int32_t h = header.biHeight < 0 ? -header.biHeight : header.biHeight;
                const int zoom = live ? window->m_nLiveZoom.load() : window->m_nPlayZoom;
                std::span<const uint8_t> source = bits;
                if (zoom > 1 && w > 0 && h > 0) {
                    // The zoomed copy goes into this window's own buffer, leaving the camera's
                    // picture unchanged. At zoom 1 the pixels are drawn directly and no copy is
                    // made.
                    EnsureFrameBuffer(header);
                    const int cx = live ? window->m_nLiveZoomCenterX.load() : window->m_nPlayZoomCenterX;
                    const int cy = live ? window->m_nLiveZoomCenterY.load() : window->m_nPlayZoomCenterY;
                    // The zoom centre is kept on a 160 x 120 grid and scaled to the picture by
                    // whole factors. For 640 x 480 both factors are 4, so centre 80, 60 becomes
                    // pixel 320, 240, the middle. The buffer is fetched after EnsureFrameBuffer
                    // because growing it moves it.
                    ZoomFrameRegion(GetFrameBuffer(), bits, header, cx * (w / 160), cy * (h / 120), zoom);
                    source = GetFrameBuffer();
                }
                if (w > 0 && h > 0) {
                    painter.setRenderHint(QPainter::SmoothPixmapTransform);
                    // The target is the fixed picture area, not the widget's current size.
                    CBaseWnd::DrawDIB(painter, CRect{0, 0, bigwnd::kPictureWidth, bigwnd::kPictureHeight},
                                      CRect{0, 0, w, h}, source, header, GetBackgroundBrush());
                }
                lock.Unlock();
            }
        }
    }
    // The title band: the camera's title on the caption colour (playback: its caption in grey).
    const QRect band(0, bandTop, width(), height() - bandTop);
    const QColor bandColour = playback ? background : ui::FromColorRef(CaptionColour());
    painter.fillRect(band, bandColour);
    if (window) {
        const std::string title = playback ? window->GetState().strPlaybackCaption : window->GetCameraName();
        painter.setPen(playback ? ui::FromColorRef(bigwnd::kPlaybackTextColour) : QColor(Qt::black));
        // The text box starts at 3 and is 80 narrower than the button's left edge: with the button
        // at 500 it spans 3 to 423, clear of the button.
        painter.drawText(QRect(kCaptionTextX, bandTop + 3, m_geometry.accelerate.left - 80, 20),
                         Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(title));
    }
    // A raised edge around the separator, and the window's own edges inside.
    const CRect& s = m_geometry.separator;
    painter.setPen(QColor(Qt::white));
    painter.drawLine(s.left, s.top, s.right - 1, s.top);
    painter.setPen(QColor(Qt::darkGray));
    painter.drawLine(s.left, s.bottom - 1, s.right - 1, s.bottom - 1);
    painter.setPen(QColor(Qt::darkGray));
    // Qt draws a rectangle's outline one pixel beyond its width and height, so the 1 taken off
    // keeps the right and bottom edges inside the window.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

// --- Menu and commands ---

std::optional<ui::PopupMenu> CVBigWnd::BuildMenu(int x, int y) const {
    const int camera = GetSelectedCamera();
    const auto window = GetVWnd(camera);
    const auto services = GetFullScreenServices();
    bigwnd::MenuInputs in;
    // A selected index whose camera window does not exist is reported as no selection.
    in.selectedCamera = window ? camera : -1;
    in.playback = IsPlayback();
    in.anyConnected = IsAnyConnected();
    in.pictureAdjustRight = services && services->CanAdjustPicture();
    in.connectionState = services ? services->GetConnectionState() : 0;
    in.zoomFactor = window ? (in.playback ? window->m_nPlayZoom : window->m_nLiveZoom.load()) : 1;
    const bigwnd::MenuState state = bigwnd::DecideMenu(in, x, y);
    if (!state.show) {
        return std::nullopt;
    }
    ui::PopupMenu menu;
    ui::PopupMenu& zoom = menu.AddSubMenu("Digital Zoom");
    const char* texts[] = {"None", "2x", "3x", "4x", "5x", "6x", "8x", "10x"};
    for (int i = 0; i < 8; ++i) {
        // Item numbers are consecutive while the factors are not: kZoomNone + 5 is 6x, but
        // kZoomNone + 6 is 8x. The order of the texts must therefore stay in step with
        // FactorOfZoomItem, which turns the number back into a factor.
        zoom.Add(bigwnd::kZoomNone + i, texts[i]);
    }
    zoom.Check(state.checkedItem, true);
    menu.Add(bigwnd::kPictureAdjustment, "Picture Adjustment");
    menu.Enable(bigwnd::kPictureAdjustment, state.pictureAdjustEnabled);
    return menu;
}

void CVBigWnd::OnCommand(int command) {
    const auto services = GetFullScreenServices();
    // Zoom items are handled first because they need only the camera window, not the services. A
    // factor of 0 means the command is not a zoom item.
    if (const int factor = bigwnd::FactorOfZoomItem(command); factor != 0) {
        const auto window = GetVWnd(GetSelectedCamera());
        if (!window) {
            return;
        }
        if (IsPlayback()) {
            window->m_nPlayZoom = factor;
            // Playback has its stored frame redrawn with the new factor; for live pictures storing
            // the factor is enough, since the update() below repaints with it.
            window->RedrawPlayFrame();
        } else {
            window->m_nLiveZoom = factor;
        }
        update();
        return;
    }
    if (!services) {
        return;
    }
    switch (command) {
    case bigwnd::kAccelerate: services->SetAcceleratedMode(!services->IsAcceleratedMode()); break;
    case bigwnd::kPTZCtrl:
        // The dialog is closed before the page is shown, in keeping with SelectCamera, which hides
        // the page while the dialog is open.
        if (services->IsPictureDialogOpen()) {
            services->ClosePictureDialog();
        }
        services->ShowPTZPage(m_nCamera);
        services->BringPTZPageForward();
        break;
    case bigwnd::kPictureAdjustment: services->ShowPictureDialog(); break;
    default: break;
    }
    // Shows the new state at once instead of at the next idle pass.
    UpdateControls();
}

// --- Input ---

bool CVBigWnd::CanSteer() const {
    const auto window = GetVWnd(GetSelectedCamera());
    return window && window->IsDewarpCapable();
}

ui::LRESULT CVBigWnd::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    const int x = ui::XOfLParam(lParam);
    const int y = ui::YOfLParam(lParam);
    switch (message) {
    case ui::WM_RBUTTONDOWN:
        if (const auto menu = BuildMenu(x, y)) {
            // Track returns the chosen item's number; 0 is taken as no choice.
            const int chosen = menu->Track(this, mapToGlobal(QPoint(x, y)));
            if (chosen != 0) {
                OnCommand(chosen);
            }
        }
        return 0;
    case ui::WM_LBUTTONDOWN:
        if (CanSteer()) {
            // The press point stays the origin for the whole drag.
            m_pressX = x;
            m_pressY = y;
            m_bDragging = true;
            setCursor(ui::CursorById(fisheye::kCursorNeutral));
            // With the mouse grabbed, moves and the release arrive even when the pointer leaves
            // the window, so the drag can always be ended.
            grabMouse();
            // Ticks repeat the stored command even before the first move; after a finished drag
            // that is kStop at speed 0, so the view stays still.
            StartSteeringTimer();
        }
        return 0;
    case ui::WM_MOUSEMOVE:
        // The test is for equality, so a move that carries another key or button flag is ignored,
        // and the timer goes on repeating the last step.
        if (m_bDragging && wParam == ui::MK_LBUTTON && CanSteer()) {
            // The step depends on the distance from the press point, not from the previous move.
            // Holding the pointer still away from that point therefore keeps the view moving.
            const fisheye::Step step = fisheye::DragStep(x - m_pressX, y - m_pressY, width(), height());
            setCursor(ui::CursorById(step.cursor));
            // Stored for the timer, which repeats exactly this command and speed until the next
            // move.
            m_nSteerCommand = step.command;
            m_nSteerSpeed = step.speed;
            SendSteering(m_nSteerWindow, step.command, step.speed);
        }
        return 0;
    case ui::WM_LBUTTONUP:
        // A started drag always ends here, also when the camera stopped
        // being steerable meanwhile: the repeat and the grab must not outlive it.
        if (m_bDragging) {
            m_bDragging = false;
            m_nSteerSpeed = 0;
            m_nSteerCommand = fisheye::kStop;
            // The stop goes to the camera remembered at the press, which is the one that was
            // moving even if the selection has changed since.
            SendSteering(m_nSteerWindow, fisheye::kStop, 0);
            StopSteeringTimer();
            releaseMouse();
            unsetCursor();
        }
        return 0;
    default: return CBaseWnd::WindowProc(message, wParam, lParam);
    }
}

void CVBigWnd::StartSteeringTimer() {
    // Ticks steer this remembered camera, so selecting another one does not redirect a movement
    // already under way.
    m_nSteerWindow = GetSelectedCamera();
    // Keeps the result of SetTimer, so that StopSteeringTimer kills a timer only if one was
    // started and may be called at any time, as the destructor does.
    m_bSteeringTimer = SetTimer(bigwnd::kSteeringTimer, bigwnd::kSteeringPeriodMs);
}

void CVBigWnd::StopSteeringTimer() {
    if (m_bSteeringTimer) {
        KillTimer(bigwnd::kSteeringTimer);
        m_bSteeringTimer = false;
    }
}

void CVBigWnd::OnTimer(ui::UINT timerId) {
    if (timerId == bigwnd::kSteeringTimer) {
        SendSteering(m_nSteerWindow, m_nSteerCommand, m_nSteerSpeed);
        return;
    }
    CBaseWnd::OnTimer(timerId);
}

void CVBigWnd::SendSteering(int window, int command, int speed) {
    // Looked up anew at each call, because a timer tick may come after the camera window has gone;
    // the command is then dropped.
    const auto camera = GetVWnd(window);
    if (!camera) {
        return;
    }
    // At most one view receives the command, the omni view first. The redraw below happens even if
    // neither is active.
    if (camera->IsOmniViewActive()) {
        camera->SendOmniPTZCommand(command, speed);
    } else if (camera->IsIMVViewActive()) {
        camera->MoveIMVView(command, speed);
    }
    if (IsPlayback()) {
        camera->RedrawPlayFrame();
    } else {
        camera->RefreshViews();
    }
    update();
}

void CVBigWnd::PerformPTZCommand(int window, int ptzCode, const std::string& text) {
    const int command = fisheye::ViewCommandOfPTZCode(ptzCode);
    const int speed = fisheye::SpeedOfText(text.c_str());
    m_nSteerCommand = command;
    m_nSteerSpeed = speed;
    if (command != fisheye::kStop) {
        StartSteeringTimer();
        // Must follow StartSteeringTimer, which stores the selected camera. With camera 0 selected
        // and a command for window 3, the reverse order would send the first step to 3 and the
        // repeats to 0.
        m_nSteerWindow = window;
    } else {
        StopSteeringTimer();
    }
    // The first step, or the stop, takes effect now rather than one timer period later.
    SendSteering(window, command, speed);
}

void CVBigWnd::ZoomByWheel(int delta) {
    if (CanSteer()) {
        // Only the sign of delta counts: 120 and 240 both give a single zoom-in step. The stored
        // command is untouched, so the timer does not repeat it.
        SendSteering(GetSelectedCamera(), delta > 0 ? fisheye::kZoomIn : fisheye::kZoomOut, fisheye::kWheelSpeed);
    }
}
