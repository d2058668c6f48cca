/*
 * Runs the main window: a tool bar, the main view and two status bars stacked in one column. Frame
 * commands end in OnFrameCommand, which offers them to the application first and to the view
 * second. WindowProc shows each message to the running update dialog or else to the view, then
 * handles closing and hot keys. A close from the window system is refused and turned into a system
 * command, so that an open view can shut down first; OnClose sets the flag that lets the window
 * go. PlaceFromSettings, Create and ShowMaximised are called in that order.
 */
#include "client/shell/MainFrame.h"

#include "client/core/FileVersion.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "client/shell/AppGlobals.h"
#include "client/shell/RecManagerService.h"
#include "client/shell/SplashWnd.h"
#include "client/shell/StatusBars.h"
#include "client/shell/ToolBarIcons.h"
#include "ui/CommandState.h"
#include "ui/DialogBar.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cstdio>

// Set by the constructor, and cleared by the destructor only if it still points to the frame being
// destroyed.
CMainFrame* g_pMainFrame = nullptr;

namespace {

constexpr ui::UINT kTimerDelayedClose = 2;
constexpr uint32_t kDelayedCloseMs = 500;
constexpr int kToolBarButtonHeightPx = 52;
constexpr uint32_t kSplashBitmap = 3114;
constexpr uint32_t kSplashMs = 750;
constexpr uint32_t kVersionFormatString = 396;

struct ButtonDef {
    int command;
    uint32_t captionId;
    // Whether the button has an arrow that opens a menu through OnDropDown.
    bool dropDown;
};

// In the tool bar's order.
constexpr std::array<ButtonDef, 11> kButtons{{
    {ID_VIEWS, 191, true},
    {ID_PLAYBACK, 184, false},
    {ID_SNAPSHOT, 185, true},
    {ID_SETUP, 189, false},
    {ID_RECORD, 183, false},
    {ID_AUDIO, 182, true},
    {ID_HOST, 181, true},
    {ID_CONNECT, 180, true},
    {ID_LOCK, 175, false},
    {ID_TASKS, 186, true},
    {ID_APP_EXIT, 2039, false},
}};

} // namespace

CMainFrame::CMainFrame() : QMainWindow(nullptr) {
    g_pMainFrame = this;
    setObjectName(QStringLiteral("mainFrame"));
    // No caption and no sizing border; the system menu and minimising stay.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
}

CMainFrame::~CMainFrame() {
    // The hook calls UpdateCommandStates on this frame, so it goes before anything that call
    // reads.
    if (m_idleCookie != 0) {
        ui::IdleHook::Remove(m_idleCookie);
    }
    // The view goes before the widgets it lives in.
    m_view.reset();
    if (g_pMainFrame == this) {
        g_pMainFrame = nullptr;
    }
}

void CMainFrame::PlaceFromSettings() {
    // Without a screen a desktop of 1024 x 768 is assumed.
    const QRect desktop = QGuiApplication::primaryScreen()
                              ? QGuiApplication::primaryScreen()->virtualGeometry()
                              : QRect(0, 0, 1024, 768);
    FramePlacementInput input;
    input.theme = RegGetInt(g_strSettingsKey, kSettingTheme, 0);
    input.defaultMonitor = RegGetInt(g_strSettingsKey, kSettingDefaultMonitor, 1);
    input.savedLeft = RegGetInt(g_strSettingsKey, kSettingMainFrameX, 40);
    input.savedTop = RegGetInt(g_strSettingsKey, kSettingMainFrameY, 0);
    // QRect::right() and bottom() name the last pixel inside, so the edges are computed instead: a
    // desktop 1920 wide from 0 gives right 1920, not 1919.
    input.desktop = MonitorRect{desktop.left(), desktop.top(), desktop.left() + desktop.width(),
                                desktop.top() + desktop.height()};
    const FramePlacement placement =
        ComputeFramePlacement(input, [](long number) -> std::optional<MonitorRect> {
            MonitorRect rect;
            if (GetMonitorRect(number, &rect) != S_OK) {
                return std::nullopt;
            }
            return rect;
        });
    // No monitor rectangle was found: only the size is set and the position is left to the window
    // system.
    if (placement.useDefault) {
        resize(700, 575);
        return;
    }
    setGeometry(placement.left, placement.top, placement.width, placement.height);
}

void CMainFrame::ShowMaximised() {
    showMaximized();
    // Maximising is the window manager's work; without one (a bare X server)
    // nothing happens, so the frame covers its screen's work area itself.
    QTimer::singleShot(300, this, [this] {
        // Runs 300 ms later, and not at all if the frame is gone by then, because the frame is the
        // timer's context object.
        const QScreen* where = screen();
        if (isMaximized() && where && geometry() != where->availableGeometry()) {
            setGeometry(where->availableGeometry());
        }
    });
}

// Builds the frame's contents. The tool bar and status bars exist before createView runs, because
// the view is handed the frame and may call back into it. Without createView, or when it yields no
// view, the frame still comes up with empty space in the middle, and the result is true in either
// case.
bool CMainFrame::Create(const std::function<std::unique_ptr<IMainView>(CMainFrame&)>& createView) {
    CSplashWnd::ShowSplashScreen(kSplashBitmap, kSplashMs, false, this);

    m_wndToolBar = new ui::ToolBar(this);
    m_wndToolBar->setObjectName(QStringLiteral("toolBar128"));
    for (const ButtonDef& button : kButtons) {
        m_wndToolBar->AddButton(button.command, ToolBarIcon(button.command), ui::LoadString(button.captionId));
    }
    m_wndToolBar->SetButtonHeight(kToolBarButtonHeightPx);
    for (const ButtonDef& button : kButtons) {
        m_wndToolBar->SetDropDown(button.command, button.dropDown);
    }
    m_wndToolBar->OnCommand([this](int id) {
        // The settings button has no arrow: a plain click drops its menu down.
        if (id == ID_SETUP) {
            ShowToolBarDropDown(id);
            return;
        }
        OnFrameCommand(id);
    });
    m_wndToolBar->OnDropDown([this](int id, QPoint point) { OnDropDown(id, point); });

    // The tool bar wraps onto a second row in a narrow frame, so it sits in
    // the client area's column (whose rows follow their widths) rather than
    // in a tool-bar area; the view between it and the two status bars.
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_wndToolBar);
    // The bars show their fields once the view has shown them (recording
    // started); the size bar's range is "RecFileSize" as it is now.
    m_wndRecStat = new CRecStat(LoadRecFileSizeMiB(), false, client);
    m_wndDriveStat = new CDriveStat(false, client);
    setCentralWidget(client);

    m_strCaption = g_strProductName;
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
    if (GetFileVersion(major, minor, build, revision)) {
        char version[64];
        std::snprintf(version, sizeof version, ui::LoadString(kVersionFormatString).c_str(), major, minor,
                      build);
        m_strCaption += version;
        // Folds the version into one number: 4.2 build 15 gives 4 + 0.2 + 0.15 = 4.35.
        m_dVersion = major + minor / 10.0 + build / 100.0;
    }
    setWindowTitle(QString::fromStdString(m_strCaption));

    if (createView) {
        m_view = createView(*this);
    }
    // The stretch of 1 gives the view, or the empty space in its place, the height that the bars
    // do not need.
    if (m_view && m_view->Widget()) {
        layout->addWidget(m_view->Widget(), 1);
    } else {
        layout->addStretch(1);
    }
    // Added only now so that the bars land below the view, although they were created before it.
    layout->addWidget(m_wndRecStat);
    layout->addWidget(m_wndDriveStat);
    StatusBarView barView;
    // These look at m_view on each call instead of holding the view, so the bars get false once it
    // has been destroyed.
    barView.isActive = [this] { return m_view && !m_view->IsClosing(); };
    barView.isAnyConnected = [this] { return m_view && m_view->IsAnyConnected(); };
    m_wndRecStat->SetView(barView);
    m_wndDriveStat->SetView(barView);

    // After each batch of events the bars show what their commands can do now.
    m_idleCookie = ui::IdleHook::Add([this] { UpdateCommandStates(); });

    // No system-wide hot keys here: the keys work while the program has the focus.
    for (const auto& hotKey : {std::pair{Qt::Key_F1, kHotKeyF1}, std::pair{Qt::Key_F3, kHotKeyF3},
                               std::pair{Qt::Key_F2, kHotKeyF2}}) {
        auto* shortcut = new QShortcut(QKeySequence(hotKey.first), this);
        shortcut->setContext(Qt::ApplicationShortcut);
        const auto id = hotKey.second;
        // Posted rather than called directly, so the key takes the way through WindowProc and
        // OnHotKey to the view.
        connect(shortcut, &QShortcut::activated, this, [this, id] { PostMessage(WM_HOTKEY, id); });
    }
    return true;
}

void CMainFrame::ShowToolBarDropDown(int commandId) {
    // Without a tool bar or such a button nothing opens; otherwise the menu hangs from the
    // button's lower left corner.
    if (QToolButton* button = m_wndToolBar != nullptr ? m_wndToolBar->Button(commandId) : nullptr) {
        OnDropDown(commandId, button->mapToGlobal(button->rect().bottomLeft()));
    }
}

void CMainFrame::RemoveToolBarButton(int commandId) {
    if (m_wndToolBar) {
        m_wndToolBar->RemoveButton(commandId);
    }
}

ui::PopupMenu CMainFrame::BuildSetupMenu(bool viewPresent) {
    ui::PopupMenu menu;
    menu.Add(ID_GENERAL_SETTINGS, "General Settings")
        .Add(ID_MONITORS_CONFIGURATION, "Monitors Configuration")
        .AddSeparator()
        .Add(ID_CHANGE_PASSWORD, "Change System Password")
        .Add(ID_SOUND_SETTINGS, "Audio/Sound Settings")
        .Add(ID_RECORDING_SETTINGS, "Recording Settings")
        .Add(ID_REMOTE_ACCESS_SETTINGS, "Remote Access Settings")
        .AddSeparator()
        .Add(ID_DOWNLOAD_CONLIST, "Download Connection List")
        .AddSeparator()
        .Add(ID_UPDATE_SOFTWARE, "Update Software");
    // Without a view nothing of it can run; with one, its command states decide.
    for (const int id : {ID_GENERAL_SETTINGS, ID_MONITORS_CONFIGURATION, ID_CHANGE_PASSWORD, ID_SOUND_SETTINGS,
                         ID_RECORDING_SETTINGS, ID_REMOTE_ACCESS_SETTINGS, ID_DOWNLOAD_CONLIST, ID_UPDATE_SOFTWARE}) {
        menu.Enable(id, viewPresent);
    }
    return menu;
}

ui::PopupMenu CMainFrame::BuildTaskMenu(bool activateExportConList, bool monitoring, bool exportEnabled,
                                        bool playbackMode) {
    ui::PopupMenu menu;
    menu.Add(ID_PLAYBACK_VIDEO, "Playback Video")
        .Add(ID_CREATE_ARCHIVE, "Create Archive")
        .Add(ID_CREATE_DISC, "Create CD or DVD")
        .Add(ID_BACKUP_TO_DISC, "Backup Recordings To CD or DVD")
        .Add(ID_EXPORT_CONLIST, "Export Connection List")
        .AddSeparator()
        .Add(ID_REVIEW_INCIDENT, "Review Incident")
        .Add(ID_CONNECT_TO_HOST, "Connect To Host")
        .Add(ID_LOCATION_ALERTS, "Location Alerts");
    // Items that do not apply are taken out, the others are greyed: without monitoring, Review
    // Incident and Connect To Host vanish, while with it Review Incident still needs playback
    // mode.
    if (!activateExportConList) {
        menu.Remove(ID_EXPORT_CONLIST);
    }
    if (!monitoring) {
        menu.Remove(ID_REVIEW_INCIDENT);
        menu.Remove(ID_CONNECT_TO_HOST);
    }
    menu.Enable(ID_EXPORT_CONLIST, exportEnabled);
    menu.Enable(ID_REVIEW_INCIDENT, playbackMode);
    menu.Enable(ID_CONNECT_TO_HOST, monitoring);
    return menu;
}

ui::PopupMenu CMainFrame::BuildMonitoringMenu() {
    ui::PopupMenu menu;
    menu.Add(ID_LOGOFF, "Logoff");
    return menu;
}

// Opens the menu that belongs to a command. For layouts, host, connection and audio the view shows
// its own menu and does nothing when absent. The frame's own menus leave the picked command in
// chosen, which is run after the menu has been tracked; 0 means that there is nothing to run.
void CMainFrame::OnDropDown(int commandId, QPoint point) {
    IMainView* view = m_view.get();
    int chosen = 0;
    switch (commandId) {
    case ID_VIEWS:
        if (view) {
            view->ShowLayoutMenu(point.x(), point.y());
        }
        break;
    case ID_HOST:
        if (view) {
            view->ShowHostOptionsMenu(point.x(), point.y());
        }
        break;
    case ID_CONNECT:
        if (view) {
            view->ShowConnectionMenu(point.x(), point.y());
        }
        break;
    case ID_AUDIO:
        if (view) {
            view->ShowAudioMenu(point.x(), point.y());
        }
        break;
    case ID_SETUP: {
        ui::PopupMenu menu = BuildSetupMenu(view != nullptr);
        if (view) {
            // The command states now refine, item by item, the blanket enabling done by
            // BuildSetupMenu.
            ui::UpdateCommandUI(menu, [this](ui::CmdUI& cmd) { return OnUpdateFrameCommand(cmd); }, true);
        }
        chosen = menu.Track(this, point);
        break;
    }
    case ID_TASKS:
        chosen = BuildTaskMenu(view && view->ActivateExportConList(), g_nMonitoring != 0,
                               view && view->EnableControlButtons(), view && view->IsPlaybackMode())
                     .Track(this, point);
        break;
    case ID_MONITORING:
        chosen = BuildMonitoringMenu().Track(this, point);
        break;
    default:
        break;
    }
    if (chosen != 0) {
        OnFrameCommand(chosen);
    }
}

// The application's handler returns true for what it has dealt with, such as the about box. The
// rest goes to the view, and without a view it is dropped.
void CMainFrame::OnFrameCommand(int commandId) {
    if (m_appCommand && m_appCommand(commandId)) {
        return;
    }
    if (m_view) {
        m_view->OnCommand(commandId);
    }
}

// Answers for the commands whose state the frame knows itself and asks the view about the others.
// False means that nobody answered for the command, as happens for the view's commands when there
// is no view.
bool CMainFrame::OnUpdateFrameCommand(ui::CmdUI& cmd) {
    switch (cmd.id) {
    case ID_APP_ABOUT:
        cmd.Enable(static_cast<bool>(m_appCommand));
        return true;
    case ID_EXPORT_CONLIST:
        cmd.Enable(m_view && m_view->EnableControlButtons());
        return true;
    case ID_REVIEW_INCIDENT:
        cmd.Enable(m_view && m_view->IsPlaybackMode());
        return true;
    case ID_CONNECT_TO_HOST:
        cmd.Enable(g_nMonitoring != 0);
        return true;
    default:
        return m_view && m_view->OnUpdateCommand(cmd);
    }
}

void CMainFrame::UpdateCommandStates() {
    // The frame's bars only (the view keeps its own controls); buttons whose
    // command has no handler yet are greyed.
    const ui::CommandUpdater updater = [this](ui::CmdUI& cmd) { return OnUpdateFrameCommand(cmd); };
    for (QWidget* bar : {static_cast<QWidget*>(m_wndToolBar), static_cast<QWidget*>(m_wndRecStat),
                         static_cast<QWidget*>(m_wndDriveStat)}) {
        ui::UpdateCommandUI(bar, updater, true);
    }
    if (m_view) {
        m_view->UpdateViewControls();
    }
}

ui::LRESULT CMainFrame::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    IUpdateClientDlg* updateDlg = m_updateDlg ? m_updateDlg() : nullptr;
    // While the update client runs, its dialog takes the messages and the view gets none of them
    // here.
    if (updateDlg && updateDlg->IsClientRunning()) {
        updateDlg->OnClientNotify(message, wParam, lParam);
    } else if (m_view) {
        m_view->OnSessionEvent(message, wParam, lParam);
    }

    // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, hence the mask. An open
    // view decides about the close: a locked one refuses it, a connected one starts its shutdown
    // at once, and otherwise the timer starts the same shutdown 500 ms later. When the view is
    // already closing, or there is none, the command falls through to OnClose.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE && m_view && !m_view->IsClosing()) {
        if (m_view->IsLocked()) {
            return 1;
        }
        if (m_view->IsAnyConnected()) {
            m_view->CloseApplication();
        } else {
            SetOneShotTimer(kTimerDelayedClose, kDelayedCloseMs);
        }
        return 1;
    }

    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            OnClose();
        }
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_HOTKEY:
        OnHotKey(static_cast<int>(wParam));
        return 0;
    default:
        return 0;
    }
}

// Second half of a close begun in WindowProc; the view may have gone since the timer was set,
// hence the check.
void CMainFrame::OnTimer(ui::UINT timerId) {
    if (timerId == kTimerDelayedClose && m_view) {
        m_view->CloseApplication();
    }
}

// The position is saved first, even when a connection that is still up then puts the close off.
void CMainFrame::OnClose() {
    const QPoint position = frameGeometry().topLeft();
    RegSetInt(g_strSettingsKey, kSettingMainFrameX, position.x());
    RegSetInt(g_strSettingsKey, kSettingMainFrameY, position.y());
    if (m_view && m_view->IsAnyConnected()) {
        return;
    }
    // closeEvent turns a close away while this is false, so it has to be set before close().
    m_closeAllowed = true;
    close();
}

void CMainFrame::OnHotKey(int hotKeyId) {
    if ((hotKeyId == kHotKeyF1 || hotKeyId == kHotKeyF2 || hotKeyId == kHotKeyF3) && m_view) {
        m_view->HandleHotKey(hotKeyId);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_closeAllowed) {
        event->accept();
        return;
    }
    // A close from the window system is the system menu's Close.
    event->ignore();
    // Takes the request through WindowProc, where a locked view can still refuse it.
    SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}
