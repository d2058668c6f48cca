/*
 * Connects the main view's services with the status window, the control bar and the large camera
 * window, and carries out what is asked of single camera windows. The constructor installs the
 * handlers and the destructor replaces them with empty ones. MakeControlBar builds the log and PTZ
 * pages with their callbacks and remembers the bar, so that the bring-forward handler can reach
 * it. Alarm, command and web page requests start from a window number and end there when no such
 * window exists.
 */
#include "client/view/DeskCameraControl.h"

#include "client/core/ProgramGlobals.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/video/BigWnd.h"
#include "client/video/FullScreen.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/AmbrelView.h"
#include "client/view/CallWin.h"
#include "client/view/CameraWindowRules.h"
#include "client/view/ControlBarDlg.h"
#include "client/view/PagePTZ.h"
#include "client/view/ViewServices.h"
#include "client/view/ViewSettings.h"
#include "client/view/gui/TabLog.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

namespace {

std::mutex g_openerLock;
CDeskCameraControl::UrlOpener g_opener;

void OpenUrl(const std::string& url) {
    // The opener is copied under the lock and called outside it, so an opener that calls
    // SetUrlOpener cannot block on itself.
    CDeskCameraControl::UrlOpener opener;
    {
        std::lock_guard lock(g_openerLock);
        opener = g_opener;
    }
    if (opener) {
        opener(url);
    } else {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    }
}

// Null both when the window has no session and when its session is of another type.
std::shared_ptr<CKXCommRemote> SessionOf(const CVWnd& window) {
    return std::dynamic_pointer_cast<CKXCommRemote>(window.GetSession());
}

} // namespace

void CDeskCameraControl::SetUrlOpener(UrlOpener opener) {
    std::lock_guard lock(g_openerLock);
    g_opener = std::move(opener);
}

CDeskCameraControl::CDeskCameraControl(CAmbrelView& view) : m_view(view) {
    CCallWin* callWin = m_view.GetStatusWindow();
    CViewServices::PTZHandlers handlers;
    handlers.queue = [callWin](int32_t code, int32_t hostCamera, const std::string& text) {
        callWin->QueuePTZCommand(code, hostCamera, text);
    };
    handlers.show = [callWin](int camera) { callWin->ShowPTZControl(camera); };
    handlers.hide = [callWin] { callWin->HidePTZControl(); };
    handlers.select = [callWin](int camera) { callWin->SelectPTZCamera(camera); };
    handlers.send = [callWin](int32_t code, int camera, const std::string& text) {
        callWin->SendPTZCommand(code, camera, text);
    };
    handlers.bringForward = [this] {
        // No bar is known until MakeControlBar has run, so a request before that is dropped.
        if (m_bar) {
            m_bar->ShowPTZTab();
        }
    };
    m_view.Services()->SetPTZHandlers(std::move(handlers));
    CViewServices::BigWindowHandlers big;
    big.contains = [v = &m_view](int screenX, int screenY) {
        const CVBigWnd* window = v->GetBigWindow();
        // A hidden window contains nothing. The rectangle is in global coordinates: one 100 wide
        // at x 50 covers 50 to 149.
        return window != nullptr && window->isVisible() &&
               QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).contains(screenX, screenY);
    };
    big.zoomByWheel = [v = &m_view](int delta) {
        if (CVBigWnd* window = v->GetBigWindow()) {
            window->ZoomByWheel(delta);
        }
    };
    m_view.Services()->SetBigWindowHandlers(std::move(big));
}

CControlBarDlg* CDeskCameraControl::ControlBar() const {
    return m_bar.data();
}

CDeskCameraControl::~CDeskCameraControl() {
    // The installed handlers hold pointers to this object and the view, so the services must not
    // keep them once this object is gone.
    m_view.Services()->SetPTZHandlers({});
    m_view.Services()->SetBigWindowHandlers({});
}

std::unique_ptr<IFullScreenPanel> CDeskCameraControl::MakeControlBar(CFullScreen& window) {
    CTabLog::Options logOptions;
    logOptions.twelveHour = m_view.IsTwelveHourClock();
    logOptions.title = g_strProductName;
    auto* log = new CTabLog(m_view.GetStatusWindow(), std::move(logOptions));

    CPagePTZ::Options ptzOptions;
    ptzOptions.callWin = m_view.GetStatusWindow();
    CAmbrelView* view = &m_view;
    ptzOptions.isSingleHost = [view] {
        const CConnectionMngr* manager = view->GetConnectionMngr();
        // Without a manager the desk counts as single-host.
        return manager == nullptr || manager->GroupMode.load() == 0;
    };
    ptzOptions.sendToHost = [view](int w, int32_t code, const std::string& text) {
        CConnectionMngr* manager = view->GetConnectionMngr();
        return manager != nullptr && manager->SendPTZCommand(w, code, text);
    };
    ptzOptions.steerView = [this](int w, int32_t code, const std::string& text) { SteerView(w, code, text); };
    auto* ptz = new CPagePTZ(std::move(ptzOptions));

    CControlBarDlg::Options barOptions;
    // The callbacks share ownership of the settings, which therefore live as long as the bar needs
    // them, and each call reads the current value.
    const std::shared_ptr<CViewSettings> settings = m_view.Settings();
    barOptions.autoHideControlBar = [settings] { return settings->Get(&ViewSettingsValues::AutoHideControlBar); };
    barOptions.autoHideManagerBar = [settings] { return settings->Get(&ViewSettingsValues::AutoHideManagerBar); };
    auto bar = std::make_unique<CControlBarDlg>(window, log, ptz, std::move(barOptions));
    // Only a reference is kept; the caller owns the bar.
    m_bar = bar.get();
    return bar;
}

void CDeskCameraControl::OnAlarm(int window, int kind) {
    const auto camera = GetVWnd(window);
    if (!camera || camera->IsIdle()) {
        return;
    }
    // The alarm mark and the blinking do not depend on the status window: without one, only the
    // text line is left out.
    if (CCallWin* callWin = m_view.GetStatusWindow()) {
        callWin->ShowStatusLine(camwnd::AlarmText(kind, camera->GetCameraName()), camwnd::kAlarmLineDuration);
    }
    camera->ModifyState([](VWndCameraState& s) { s.bAlarmActive = 1; });
    m_view.StartBlinkTimer();
}

void CDeskCameraControl::OnCameraWindowCommand(int window, int command) {
    const auto camera = GetVWnd(window);
    if (!camera) {
        return;
    }
    switch (command) {
    case camwnd::kDisplayCamera: ToggleDisplayCamera(window); break;
    case camwnd::kDewarping:
        // Any value other than 0 counts as on and becomes 0, so the result is 0 or 1.
        camera->ModifyState([](VWndCameraState& s) { s.bDewarping = s.bDewarping != 0 ? 0 : 1; });
        camera->RefreshViews();
        break;
    case camwnd::kSetupFishEye:
        camera->OnSetupFishEyeLens();
        break;
    default:
        break;
    }
}

// An administrator's toggle goes to the host as a request for the opposite of bAssigned and leaves
// the local state alone here. For others bDisplayed is flipped locally, and SendFramesTypes then
// goes to the host.
void CDeskCameraControl::ToggleDisplayCamera(int window) {
    const auto camera = GetVWnd(window);
    const auto session = camera ? SessionOf(*camera) : nullptr;
    if (camera->IsAdministrator()) {
        if (session) {
            session->SendAdminCameraOn(window, camera->GetState().bAssigned == 0);
        }
        return;
    }
    if (!m_view.IsAnyConnected()) {
        return;
    }
    int displayed = 0;
    const int count = m_view.GetCameraCount();
    for (int i = 0; i < count && i < CVWnd::kMaxWindows; ++i) {
        if (const auto w = GetVWnd(i); w && w->IsDisplayed()) {
            ++displayed;
        }
    }
    const bool on = camera->GetState().bDisplayed != 0;
    // With 1 displayed and this window on, it stays on; with 2 displayed, or with this window off,
    // the flip goes ahead.
    if (camwnd::DecideDisplayToggle(displayed, on) == camwnd::DisplayToggle::KeepLastOn) {
        ui::MessageBox(&m_view, ui::Strings().Get(camwnd::kLastCameraOnString));
        return;
    }
    camera->ModifyState([on](VWndCameraState& s) { s.bDisplayed = on ? 0 : 1; });
    const auto services = m_view.Services();
    if (services->GetBigWindowCamera() == window) {
        // -1 clears the choice first, so that nothing stays selected when the loop finds no
        // suitable window; otherwise the lowest-numbered one that is not idle is taken.
        services->SelectBigWindowCamera(-1);
        for (int i = 0; i < CVWnd::kMaxWindows; ++i) {
            if (const auto w = GetVWnd(i); w && !w->IsIdle()) {
                services->SelectBigWindowCamera(i);
                break;
            }
        }
    }
    camera->RefreshViews();
    if (session) {
        session->SendFramesTypes();
    }
}

void CDeskCameraControl::OpenCameraWebPage(int window) {
    const auto camera = GetVWnd(window);
    const auto session = camera ? SessionOf(*camera) : nullptr;
    if (!camera || !session) {
        return;
    }
    const VWndCameraState state = camera->GetState();
    if (state.strWebAddress.empty()) {
        return;
    }
    const auto url = BuildCameraWebAddress(state.strWebAddress, static_cast<uint32_t>(state.nWebPort));
    // The order matters: a refused address leaves before TakeFirst, so it does not use up the one
    // opening, and a corrected address can still be opened in the same session.
    if (!url || !m_webPages.TakeFirst(window, session->GetClientId())) {
        return;
    }
    OpenUrl(*url);
}

void CDeskCameraControl::OnBigWindowCameraChanged(int previous, int current) {
    const CConnectionMngr* manager = m_view.GetConnectionMngr();
    const bool group = manager != nullptr && manager->GroupMode.load() != 0;
    // The old host is stopped before the new one is started. When both cameras belong to one host
    // it gets 0 and then 1; the other way round would leave its sound off.
    if (const auto before = GetVWnd(previous); before && group) {
        if (const auto session = SessionOf(*before)) {
            session->SendRemoteOptions(0);
        }
    }
    const auto after = GetVWnd(current);
    const auto session = after ? SessionOf(*after) : nullptr;
    // In a group the host of the shown camera sends its sound, when the
    // operator may hear it and has host sound on.
    if (session && group && session->GetHostAudioPermission() != 0 && m_view.Services()->GetMirror().hostAudioOn) {
        session->SendRemoteOptions(1);
    }
    // This goes out outside a group too, unlike the sound options.
    if (session && m_view.IsAnyConnected()) {
        session->SendFeaturedCamera();
    }
}

void CDeskCameraControl::SteerView(int window, int32_t code, const std::string& text) {
    // Without a large window the command is dropped.
    if (CVBigWnd* big = m_view.GetBigWindow()) {
        big->PerformPTZCommand(window, code, text);
    }
}
