/*
 * Runs one tile window of a full-screen layout: it turns mouse, wheel, key and timer input into
 * selection, steering and maximizing, and leaves the drawing to the shared CFullScreenTiles. Input
 * goes to m_drag, which keeps the gesture's state and answers with a list of effects that Apply
 * carries out. The camera a tile shows is held in the shared map and can change during a gesture,
 * so the camera pressed on is remembered in m_nDragCamera and SteeredCamera chooses between the
 * two. Fisheye commands move a dewarped view, while other PTZ commands go out through the
 * full-screen services.
 */
#include "client/video/FullSmallWnd.h"

#include "client/video/FullScreen.h"
#include "client/video/FullScreenServices.h"
#include "client/video/FullScreenTiles.h"
#include "client/video/FisheyeDrag.h"
#include "client/video/FullScreenGrid.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndServices.h"
#include "client/video/ViewManager.h"
#include "platform/time/Tick.h"
#include "ui/Cursors.h"
#include "ui/InputMapping.h"

#include <QResizeEvent>
#include <QWheelEvent>

CFullSmallWnd::CFullSmallWnd(CFullScreen& owner, std::shared_ptr<CFullScreenTiles> tiles, const CRect& rect,
                             int tileIndex, int monitorNumber)
    : CBaseWnd(&owner), m_owner(owner), m_tiles(std::move(tiles)), m_nTileIndex(tileIndex), m_nMonitorNumber(monitorNumber),
      m_rcTile(rect) {
    setWindowTitle(QStringLiteral("SmallWin"));
    // Tells Qt not to erase the background before painting, which would flicker under video; the
    // paint code must therefore cover the whole tile.
    setAttribute(Qt::WA_OpaquePaintEvent);
    CreateOverlayFont("MS Sans Serif", 12, 600);
    // No dewarp buffer here: a tile's pictures are drawn through its drawing
    // core, which takes one only when the tile dewarps a fisheye picture.
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    // Set by hand because Qt holds back the resize event of a widget that is not shown yet.
    m_nClientWidth = rect.Width();
    m_nClientHeight = rect.Height();
}

CFullSmallWnd::~CFullSmallWnd() = default;

void CFullSmallWnd::DrawFrame() {
    m_tiles->DrawTile(m_nTileIndex);
}

int CFullSmallWnd::GetCamera() const {
    return m_tiles->GetTileCamera(m_nTileIndex);
}

void CFullSmallWnd::SetCamera(int camera) {
    // Changes only the map; the new camera appears with the next drawing.
    m_tiles->SetTileCameraValue(m_nTileIndex, camera);
}

void CFullSmallWnd::Show(bool show) {
    setVisible(show);
}

void CFullSmallWnd::SetupDewarper(int camera) {
    const auto services = GetFullScreenServices();
    if (const auto viewManager = services != nullptr ? services->GetViewManager() : nullptr) {
        viewManager->SetupOmniCamera(GetDewarperSlot(), camera);
    }
}

void CFullSmallWnd::resizeEvent(QResizeEvent* event) {
    CBaseWnd::resizeEvent(event);
    m_nClientWidth = event->size().width();
    m_nClientHeight = event->size().height();
    // The new size needs a picture of its own.
    DrawFrame();
}

// --- Input ---

void CFullSmallWnd::wheelEvent(QWheelEvent* event) {
    // Accepting the event keeps Qt from passing it on to the parent. Steering by wheel happens in
    // WindowProc and OnWheelFromParent.
    event->accept();
}

namespace {

bool IsEnabledLive(const CVWnd& window) {
    return !window.IsIdle() && window.GetState().bEnabled != 0;
}

} // namespace

// Collects the camera's abilities anew for each input event, so a change during a gesture is
// noticed. Without a window the defaults are returned, and without services the speed range keeps
// its defaults.
CTilePTZDrag::Camera CFullSmallWnd::CameraFacts(int camera) const {
    CTilePTZDrag::Camera facts;
    const auto window = GetVWnd(camera);
    if (!window) {
        return facts;
    }
    facts.ptzCapable = window->IsPTZCapable();
    facts.fisheye = window->IsDewarpCapable();
    facts.omniActive = window->IsOmniViewActive();
    facts.protocol = window->GetState().nPTZDeviceType;
    if (const auto services = GetFullScreenServices()) {
        services->GetPTZSpeedRange(facts.protocol, facts.minSpeed, facts.maxSpeed);
    }
    return facts;
}

// Carries out the effects in list order. Services and window may both be null: only sending
// depends on them, so a mouse capture or timer can still be ended after the camera has gone.
void CFullSmallWnd::Apply(const CTilePTZDrag::Effects& effects, int camera) {
    using Kind = CTilePTZDrag::Effect::Kind;
    const auto services = GetFullScreenServices();
    const auto window = GetVWnd(camera);
    for (const CTilePTZDrag::Effect& e : effects) {
        switch (e.kind) {
        case Kind::SendPTZ:
            // A fisheye camera is steered by its dewarped view, never at its host.
            if (services && window && !window->IsDewarpCapable()) {
                services->SendPTZCommand(e.code, camera, e.text);
            }
            break;
        case Kind::SendFisheye:
            SendFisheyeCommand(e.code, e.value, camera);
            // The command changes the view, not the camera's picture, so the tile is redrawn at
            // once instead of waiting for the next frame.
            DrawFrame();
            break;
        case Kind::SetCursor:
            if (e.value == 0) {
                unsetCursor();
            } else {
                setCursor(ui::CursorById(e.value));
            }
            break;
        case Kind::Capture:
            if (e.value != 0) {
                // With the mouse grabbed, moves and the button's release still arrive when the
                // pointer has left the tile.
                grabMouse();
            } else {
                releaseMouse();
            }
            break;
        case Kind::FisheyeTimer:
            if (e.value != 0) {
                SetTimer(CTilePTZDrag::kFisheyeTimer, CTilePTZDrag::kFisheyePeriodMs);
            } else {
                KillTimer(CTilePTZDrag::kFisheyeTimer);
            }
            break;
        }
    }
}

int CFullSmallWnd::SteeredCamera() const {
    // While a gesture runs, its input stays with the camera it began on. If the press was on
    // camera 3 and the tile then switches to camera 5, the release still goes to 3; once nothing
    // is held, 5 is returned.
    const bool held = m_drag.IsArmed() || m_drag.IsDragging() || m_drag.IsButtonHeld() || m_drag.IsFisheyeTimerRunning();
    return held ? m_nDragCamera : GetCamera();
}

ui::LRESULT CFullSmallWnd::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    // Read before the message is handled: LeftUp ends the gesture, and its effects must still go
    // to the camera that was being steered.
    const int camera = SteeredCamera();
    const int x = ui::XOfLParam(lParam);
    const int y = ui::YOfLParam(lParam);
    if (message == ui::WM_RBUTTONDOWN) {
        // The message's position is relative to the tile, but the menu is placed in screen
        // coordinates.
        const QPoint screen = mapToGlobal(QPoint(x, y));
        m_owner.ShowTileMenu(screen.x(), screen.y(), m_nTileIndex);
        return CBaseWnd::WindowProc(message, wParam, lParam);
    }
    if (message == ui::WM_MOUSEWHEEL) {
        if (camera >= 0) {
            // The wheel step is the signed high word of wParam. The cast restores the sign: 0xFF88
            // becomes -120, where the plain word would read 65416.
            const int delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
            Apply(m_drag.Wheel(delta, CameraFacts(camera), false), camera);
        }
        return CBaseWnd::WindowProc(message, wParam, lParam);
    }
    const bool handled = message == ui::WM_LBUTTONDOWN || message == ui::WM_LBUTTONUP ||
                         message == ui::WM_LBUTTONDBLCLK || message == ui::WM_MOUSEMOVE ||
                         message == ui::WM_MBUTTONDOWN || message == ui::WM_MBUTTONUP;
    if (!handled) {
        return CBaseWnd::WindowProc(message, wParam, lParam);
    }
    // A tile without a camera takes the mouse and does nothing with it.
    if (camera < 0) {
        return 0;
    }
    switch (message) {
    case ui::WM_LBUTTONDOWN: OnLButtonDown(x, y); return 0;
    case ui::WM_LBUTTONDBLCLK: OnLButtonDblClk(); return 0;
    case ui::WM_LBUTTONUP: Apply(m_drag.LeftUp(), camera); break;
    case ui::WM_MOUSEMOVE: {
        const auto services = GetFullScreenServices();
        // Without services the default settings apply, so neither direction is reversed.
        const FullScreenSettings s = services ? services->GetSettings() : FullScreenSettings{};
        Apply(m_drag.Move(x, y, plat::MonotonicMs(), wParam == ui::MK_LBUTTON, CameraFacts(camera),
                          {s.reversePan, s.reverseTilt}, width(), height()),
              camera);
        break;
    }
    case ui::WM_MBUTTONDOWN: Apply(m_drag.MiddleDown(CameraFacts(camera).ptzCapable), camera); break;
    case ui::WM_MBUTTONUP: Apply(m_drag.MiddleUp(CameraFacts(camera).ptzCapable), camera); break;
    default: break;
    }
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

void CFullSmallWnd::OnLButtonDown(int x, int y) {
    // Uses the map's camera and not SteeredCamera, since a press begins a new gesture on whatever
    // the tile shows now.
    const int camera = GetCamera();
    const auto window = GetVWnd(camera);
    const auto services = GetFullScreenServices();
    const auto vwndServices = GetVWndServices();
    if (!window) {
        return;
    }
    if (IsEnabledLive(*window)) {
        m_owner.SelectTile(m_nTileIndex);
        // The PTZ page belongs to the primary monitor's control bar, so tiles on other monitors
        // leave it alone. Device type 0 hides the page.
        if (m_owner.IsPrimary() && services) {
            if (window->GetState().nPTZDeviceType != 0) {
                services->ShowPTZPage(camera);
                services->BringPTZPageForward();
            } else {
                services->HidePTZPage();
            }
        }
    } else if (vwndServices && vwndServices->IsPlaybackMode() && !window->IsIdleForPlayback()) {
        m_owner.SelectTile(m_nTileIndex);
    }
    if (services) {
        services->SelectPTZCamera(camera);
        if (const auto viewManager = services->GetViewManager()) {
            viewManager->SelectAccelerated(camera);
        }
    }
    const bool touch = services && services->GetSettings().touchScreenMode;
    // Must be set before LeftDown arms the drag, because from then on SteeredCamera returns this
    // value and an old one would steer the previous gesture's camera.
    m_nDragCamera = camera;
    Apply(m_drag.LeftDown(x, y, plat::MonotonicMs(), window->IsPTZCapable(), touch), camera);
    if (touch) {
        OnLButtonDblClk();
    }
}

void CFullSmallWnd::OnLButtonDblClk() {
    const auto window = GetVWnd(GetCamera());
    const auto vwndServices = GetVWndServices();
    if (!window) {
        return;
    }
    const bool playback = vwndServices && vwndServices->IsPlaybackMode();
    // A tile without a usable picture is not enlarged. Playback and live view judge this by
    // different states of the window.
    if (playback ? window->IsIdleForPlayback() : (!window->IsAssigned() || window->IsIdle())) {
        return;
    }
    // With a single visible tile there is nothing to enlarge. A maximized tile may itself be the
    // only visible one, so it is let through to be restored.
    if (m_owner.CountVisibleTiles() == 1 && !m_bMaximized) {
        return;
    }
    const auto services = GetFullScreenServices();
    if (services && services->GetSettings().doubleClickToFullScreen) {
        ToggleMaximized();
    }
}

void CFullSmallWnd::ToggleMaximized() {
    m_bMaximized = !m_bMaximized;
    // Starts from the tile's place in the grid, which is already the right answer when the tile is
    // being restored.
    CRect rect = m_rcTile;
    if (m_bMaximized) {
        const CRect area = m_owner.GetVideoRect();
        const auto services = GetFullScreenServices();
        const bool ratio = services && services->GetSettings().maintainRatioForFullScreen;
        const int margin = fullscreen::GetAspectMargin(area, ratio);
        // The margin is the total width to take off, half on each side: an area from 0 to 1920
        // with margin 480 gives 240 to 1680, a width of 1440.
        rect = CRect{area.left + margin / 2, area.top, area.right - margin / 2, area.bottom};
    }
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    // The enlarged tile overlaps its neighbours and must lie above them.
    raise();
    m_owner.ShowOtherTiles(m_nTileIndex, m_bMaximized);
    // The resize may have caused a drawing already, but before ShowOtherTiles; this one follows
    // the finished change of layout.
    DrawFrame();
}

void CFullSmallWnd::OnWheelFromParent(ui::WPARAM /*flags*/, int delta) {
    const int camera = GetCamera();
    if (camera >= 0) {
        // The last argument is true here and false for the tile's own wheel message, which lets
        // the drag tell the two routes apart.
        Apply(m_drag.Wheel(delta, CameraFacts(camera), true), camera);
    }
}

void CFullSmallWnd::OnKey(ui::UINT message, ui::WPARAM virtualKey) {
    const int camera = SteeredCamera();
    if (camera < 0 || (message != ui::WM_KEYDOWN && message != ui::WM_KEYUP)) {
        return;
    }
    Apply(m_drag.Key(message == ui::WM_KEYDOWN, static_cast<int>(virtualKey)), camera);
}

void CFullSmallWnd::OnTimer(ui::UINT timerId) {
    if (timerId != CTilePTZDrag::kFisheyeTimer) {
        CBaseWnd::OnTimer(timerId);
        return;
    }
    // A running fisheye timer counts as a held gesture in SteeredCamera, so its ticks keep to the
    // remembered camera even if the tile has switched.
    const int camera = SteeredCamera();
    const auto window = GetVWnd(camera);
    if (window) {
        Apply(m_drag.Timer(window->IsOmniViewActive()), camera);
    }
}

// Moves the dewarped view that the tile really draws. In modes 0 and 2 this is the tile's own slot
// in the view manager; in mode 1 it is the window's own view, matching GetPictureBits, which then
// draws the window's display picture. Other modes do nothing.
void CFullSmallWnd::SendFisheyeCommand(int command, int speed, int camera) {
    const auto window = GetVWnd(camera);
    if (!window || !window->IsDewarpCapable()) {
        return;
    }
    const auto services = GetVWndServices();
    const auto fullScreen = GetFullScreenServices();
    const auto viewManager = fullScreen ? fullScreen->GetViewManager() : nullptr;
    // Without services the layout counts as mode 0, so the command goes to the tile's slot.
    const int mode = services ? services->GetLayoutMode() : 0;
    // Every monitor's tile moves its own slot (the one its drawing uses), in
    // mode 2 as in mode 0.
    const int slot = GetDewarperSlot();
    const bool omni = window->IsOmniViewActive();
    if (mode == 0 || mode == 2) {
        if (viewManager && omni) {
            viewManager->SendOmniPTZCommand(slot, camera, command, speed);
        } else if (viewManager) {
            viewManager->MoveIMVView(slot, camera, command, speed);
        }
    } else if (mode == 1) {
        if (omni) {
            window->SendOmniPTZCommand(command, speed);
        } else {
            window->MoveIMVView(command, speed);
        }
    }
}
