/*
 * Builds the operator's desk and ties its parts together: camera windows, big window, connection
 * directory, sessions, audio, recorder and full-screen windows. The constructor makes the shared
 * services and registers them, CreateWindows adds the windows and the session manager, and a
 * one-shot timer then runs OnDeferredStart, which makes the full-screen windows. Until then
 * m_pFullScreenList is null, so methods test it before use. Commands, posted messages and session
 * notices arrive through OnCommand, WindowProc and OnSessionEvent and are passed on to helper
 * objects. The destructor undoes the links in a fixed order, because some helpers hold plain
 * pointers to others.
 */
#include "client/view/AmbrelView.h"
#include "client/view/ViewPlayback.h"

#include "client/playback/gui/PlaybackDlg.h"

#include "client/shell/AppGlobals.h"
#include "client/shell/MainFrame.h"
#include "client/shell/SplashWnd.h"
#include "client/audio/SoundMgr.h"
#include "client/core/MonitorsConfiguration.h"
#include "client/core/ProgramGlobals.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/gui/DownloadConnectionList.h"
#include "client/directory/gui/ExportConSheet.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/KXNodara.h"
#include "client/hostcomm/SessionOwners.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/recording/RecManagerServices.h"
#include "client/shell/RecManagerService.h"
#include "client/video/BigWnd.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/LayoutInfo.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "ui/Beep.h"
#include "client/view/ClockFormat.h"
#include "client/directory/ListFolders.h"
#include "client/view/ConnectionListRules.h"
#include "client/view/DeskMenuPanels.h"
#include "client/view/DeskToolbars.h"
#include "client/view/ProgramViewDialogs.h"
#include "client/view/TaskWizardRules.h"
#include "client/view/SnapshotDesk.h"
#include "client/view/TaskWizardDesk.h"
#include "client/view/DialogStacking.h"
#include "client/view/gui/CallWinWnd.h"
#include "client/view/ViewGlobals.h"
#include "client/view/ViewAudio.h"
#include "client/view/ViewServices.h"
#include "client/view/ViewSettings.h"
#include "client/shell/StatusBarsState.h"
#include "client/view/ViewRecorderPeers.h"
#include "client/view/JoystickSteering.h"
#include "client/view/HostedControls.h"
#include "client/shell/StatusBars.h"
#include "client/view/DeskCameraControl.h"
#include "client/view/gui/TabLog.h"
#include "ui/PropertySheet.h"
#include "ui/CommandState.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/StringTable.h"

#include <QHostInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace {
constexpr int kCommandConnect = 32809;
constexpr int kCommandAlarmReset = 32783;
constexpr int kCommandSnapshot = 32782;
constexpr int kCommandSnapshotManager = 32828;
constexpr int kCommandAddSnapshot = 32829;
constexpr int kToolbarButtonMonitoring = 32837;
constexpr int kToolbarButtonHidden = 32838;
constexpr int kStartupLayoutType = 9; // 4 x 4
constexpr uint32_t kRecordingFailedString = 166;
constexpr int kJoystickControlId = 5011;
constexpr const char* kJoystickWindowName = "Joystick";

// Stands in for both the input and the output table when there is no sound manager. The table is a
// function-local static, so the returned reference stays valid after the call.
const CSoundDeviceTable& EmptyDevices() {
    static const CSoundDeviceTable table;
    return table;
}
} // namespace

// The order of the steps matters. The settings load first, because the retry count, the lock state
// and the services are taken from them, and the services must exist before CreateWindows runs,
// since its lambdas and helpers use them.
CAmbrelView::CAmbrelView(CMainFrame& frame, Options options)
    : QWidget(&frame), m_frame(frame), m_options(std::move(options)) {
    setObjectName(QStringLiteral("mainView"));

    // The flag decides, not the text: a format that was given wins even when it is empty, and the
    // locale's long time format is used only when none was given.
    const std::string timeFormat = m_options.timeFormatGiven
                                       ? m_options.timeFormat
                                       : QLocale().timeFormat(QLocale::LongFormat).toStdString();
    m_bTwelveHourClock = IsTwelveHourFormat(timeFormat);
    g_nLayoutMode = 0;
    g_pView = this;
    m_pMonitors = std::make_unique<CMonitorsConfiguration>();

    m_settings = std::make_shared<CViewSettings>();
    if (g_pSoundMgr != nullptr) {
        // Init comes before the load, since the settings are read against the manager's input and
        // output device tables.
        g_pSoundMgr->Init();
        m_settings->Load(g_strSettingsKey, g_pSoundMgr->GetInputDevices(), g_pSoundMgr->GetOutputDevices());
    } else {
        m_settings->Load(g_strSettingsKey, EmptyDevices(), EmptyDevices());
    }
    const ViewSettingsValues values = m_settings->Get();
    g_nRetry = values.Retry;

    m_frame.RemoveToolBarButton(kToolbarButtonMonitoring);
    m_frame.RemoveToolBarButton(kToolbarButtonHidden);
    // The setting is inverted here: with AutoLogin on the desk starts unlocked, with it off it
    // starts locked.
    m_bLocked = !values.AutoLogin;

    if (m_options.createNodaraManager) {
        // A factory may be there and still return null. m_pNodara then stays empty and
        // GetPeerToPeerManager answers null.
        if (auto manager = m_options.createNodaraManager()) {
            PeerToPeerSettings p2p;
            p2p.localId = QHostInfo::localHostName().toStdString();
            m_pNodara = std::make_unique<CKXNodara>(std::move(manager), p2p);
            m_pNodara->OpenSession();
        }
    }

    // The manager and the services refer to each other, so the link is made in two steps: the
    // services take the manager when they are built, and SetHost gives the manager the services
    // further down.
    m_pViewManager = std::make_shared<CViewManager>();
    m_services = std::make_shared<CViewServices>(m_settings, m_pViewManager, GetTargetId(), m_frame.m_dVersion,
                                                 m_desk.Counts());
    m_services->SetLocked(m_bLocked);
    if (m_frame.RecStat() != nullptr) {
        m_frame.RecStat()->State()->SetTwelveHour(m_bTwelveHourClock);
        m_services->SetRecStat(m_frame.RecStat()->State());
    }
    if (m_frame.DriveStat() != nullptr) {
        m_frame.DriveStat()->State()->SetTwelveHour(m_bTwelveHourClock);
    }
    m_pViewManager->SetHost(m_services);
    // One services object is registered in three places. The destructor sets each of them back to
    // null, so a registration added here needs its counterpart there.
    SetSessionServices(m_services);
    SetFullScreenServices(m_services);
    SetSessionOwners(m_services);

    // Without a sound manager m_audio stays null, and the methods below take that as a desk
    // without sound: the audio menu is empty and the two audio switches do nothing.
    if (g_pSoundMgr != nullptr) {
        m_audio = std::make_shared<CViewAudio>(*g_pSoundMgr, m_settings);
        g_pSoundMgr->SetView(m_audio);
        // The sink and the handler hold the audio side, never the view.
        m_services->SetAudioSink([audio = m_audio](std::vector<uint8_t> block, uint32_t format) {
            audio->Routing().OnAudioReceived(block, format);
        });
        // The host-audio-on and operator-audio-allowed flags are the two switches.
        m_services->SetAudioSwitchHandler([audio = m_audio](bool receive) {
            // The flag names the direction, not on or off: true turns receiving on, false turns
            // sending on. Nothing is ever switched off through this handler.
            if (receive) {
                audio->Routing().SetReceiving(true);
            } else {
                audio->Routing().SetSending(true);
            }
        });
    }

    CreateWindows();
}

// Builds each part after the ones it is given. The status window comes before the call window, the
// call window with its directory before the session manager, and the session manager before the
// desk and the audio side are told of it. Moving a block up would hand out a reference to
// something that does not exist yet.
void CAmbrelView::CreateWindows() {
    // Start-up goes on without the snapshot manager.
    std::unique_ptr<CKXSnapshot> snapshotControl =
        m_options.createSnapshotControl ? m_options.createSnapshotControl() : nullptr;
    // Noted now because the control is moved into the snapshot desk below, after which the local
    // pointer is empty.
    m_bSnapshotControl = snapshotControl != nullptr;
    if (snapshotControl) {
        // Its pictures go below the data folder: the program folder is not written.
        snapshotControl->SetParentPath(ListDataFolder());
        snapshotControl->Place(*this, kSnapshotControlId, CKXSnapshot::kInstanceName, QRect(0, 0, 10, 10));
    }
    CSnapshotDesk::Services snapshotServices;
    snapshotServices.bigWindowSource = [services = m_services] { return services->GetBigWindowCamera(); };
    snapshotServices.isConnected = [this] { return IsAnyConnected(); };
    snapshotServices.isPlaybackOpen = [this] { return IsPlaybackMode(); };
    snapshotServices.bigWindowPlayback = [this] { return m_pBigWnd ? m_pBigWnd->GetSelectedCamera() : -1; };
    snapshotServices.playTime = [this] {
        // The player is made later in this method and its dialog may be closed, so both are tested
        // at each call and not when the lambda is made. With no dialog a default time is returned.
        CPlaybackDlg* dialog = m_playback ? m_playback->Dialog() : nullptr;
        return dialog != nullptr ? dialog->GetPlayTime() : plat::SYSTEMTIME{};
    };
    snapshotServices.copyRemotePlayback = [this](std::string& title) {
        // The title is written only after the copy has succeeded; on both false returns the
        // caller's string is left as it was.
        if (m_pOpenPlayback == nullptr) {
            return false;
        }
        if (!m_pOpenPlayback->CopyToClipboard()) {
            return false;
        }
        title = m_pOpenPlayback->GetFrameTitle();
        return true;
    };
    m_snapshots = std::make_unique<CSnapshotDesk>(std::move(snapshotControl), std::move(snapshotServices));
    for (int i = 0; i < kCameraWindows; ++i) {
        SetVWnd(i, std::make_shared<CVWnd>(i));
    }
    // The big window shows the selected camera; hidden until a layout asks for it.
    m_pBigWnd = std::make_unique<CVBigWnd>(this, 350, 3, 320, 270);
    m_pBigWnd->hide();
    m_pBigWnd->SetPlaybackSoundSink([this](int window) {
        if (CPlaybackDlg* dialog = m_playback ? m_playback->Dialog() : nullptr) {
            dialog->SetAudioChannel(window);
        }
    });
    g_pBigWnd = m_pBigWnd.get();
    // The status window creates (and owns) the connection directory.
    if (m_options.createStatusWindow) {
        m_pCallWinWnd = m_options.createStatusWindow(*this);
    } else {
        auto window = std::make_unique<CCallWinWnd>(this, 350, 285, 320, 165);
        window->hide();
        m_pCallWinWnd = std::move(window);
    }
    auto directory = m_options.createDirectory ? m_options.createDirectory()
                                               : std::make_unique<CConnectionEntryMngr>(g_nMonitoring != 0);
    // The call window takes ownership of the directory, so the local pointer is empty from here on
    // and the others are given m_pCallWin->Directory(). They hold it without owning it, which is
    // why the destructor takes it back from them before it resets m_pCallWin.
    m_pCallWin = std::make_unique<CCallWin>(*this, *m_pCallWinWnd, std::move(directory), PlacedJoystickFactory());
    g_pCallWin = m_pCallWin.get();
    m_pCallWin->SetJoystickSteering(MakeJoystickSteering());
    m_cameraControl = std::make_unique<CDeskCameraControl>(*this);
    m_services->SetEntryMngr(&m_pCallWin->Directory());
    m_pConnectionMngr = std::make_shared<CConnectionMngr>(m_pCallWin->Directory(), *this);
    m_services->SetConnectionMngr(m_pConnectionMngr);
    if (m_audio) {
        m_audio->SetConnectionMngr(m_pConnectionMngr);
    }
    m_desk.SetDirectory(&m_pCallWin->Directory());
    m_desk.SetSessions(m_pConnectionMngr);
    m_desk.SetAudio(m_audio);
    CTaskWizardDesk::Services wizardServices;
    wizardServices.cameraCount = [this] { return m_desk.GetCameraCount(); };
    wizardServices.prepareForPlayback = [this] { PrepareForPlayback(); };
    wizardServices.isRecording = [] { return g_RecManager.IsRecording(); };
    // Posted, not called: the export dialog opens from the message loop, after the wizard's own
    // call has returned.
    wizardServices.postOpenExport = [this] { m_frame.PostMessage(WTM_OPENEXPORTDLG, 1, 0); };
    wizardServices.playRecordingAt = [this](const plat::SYSTEMTIME& t) { PlayRecordingAt(t); };
    m_taskWizard = std::make_unique<CTaskWizardDesk>(*this, g_RecManager, std::move(wizardServices));
    m_dialogs = m_options.createDialogs ? m_options.createDialogs(*this) : nullptr;
    // Covers both cases, no factory and a factory that returned null. OnCommand uses m_dialogs
    // without a test and relies on this.
    if (!m_dialogs) {
        m_dialogs = std::make_unique<CProgramViewDialogs>(*this, m_options.runSettings);
    }
    m_toolbars = std::make_unique<CDeskToolbars>(*this);
    m_playback = std::make_unique<CViewPlayback>(*this, m_services, g_RecManager);
    m_dialogStacking = std::make_unique<CDialogStacking>([this] {
        std::vector<QWidget*> windows;
        // The windows are numbered from 1, so a count of 2 asks for windows 1 and 2. The list is
        // null until the deferred start; the loop condition then fails at once and the result is
        // empty.
        for (int n = 1; m_pFullScreenList && n <= m_pFullScreenList->GetCount(); ++n) {
            if (CFullScreen* window = m_pFullScreenList->GetWindow(n)) {
                windows.push_back(window);
            }
        }
        return windows;
    });
    // The full-screen windows are made from this timer, so not before the constructor has returned
    // and the message loop runs.
    SetOneShotTimer(kDeferredStartTimer, kDeferredStartMs);
}

// First the sources of work stop: the player, the wizard export, the timers and the sound capture.
// Then the sessions are deleted, then the services, the desk and the audio side let go of the
// session manager and the directory, and only then are the objects behind them freed. Resetting
// m_pCallWin earlier, for example, would leave the desk with a pointer to a directory that is
// gone.
CAmbrelView::~CAmbrelView() {
    m_dialogStacking.reset();
    // The player stops before the camera windows it draws into go.
    m_playback.reset();
    // A wizard export stops (and its worker ends) before anything it reads goes.
    m_taskWizard.reset();
    KillTimer(kBlinkTimer);
    KillTimer(kDeferredStartTimer);
    // Settings that were never loaded are not saved, since that would write values that did not
    // come from the store.
    if (m_settings->IsLoaded()) {
        m_settings->Save(g_strSettingsKey);
    }
    if (m_pNodara) {
        // Only marks the closing. The object is freed near the end, after the sessions have gone,
        // because GetPeerToPeerManager hands out a plain pointer to it.
        m_pNodara->SetClosing();
    }
    m_pMonitors.reset();
    // No captured block may reach a session from here on.
    if (m_audio) {
        m_audio->Shutdown();
    }
    // Sessions go first: their workers use the windows and the directory.
    if (m_pConnectionMngr) {
        m_pConnectionMngr->DeleteAllSessions();
    }
    if (m_audio) {
        // Both callbacks share ownership of m_audio, so as long as the services hold them the
        // audio side cannot be freed.
        m_services->SetAudioSink({});
        m_services->SetAudioSwitchHandler({});
        if (g_pSoundMgr != nullptr) {
            g_pSoundMgr->SetView(nullptr);
        }
        m_audio->SetConnectionMngr({});
    }
    m_services->SetConnectionMngr({});
    m_desk.SetSessions(nullptr);
    m_desk.SetAudio(nullptr);
    m_pConnectionMngr.reset();
    m_services->SetEntryMngr(nullptr);
    m_desk.SetDirectory(nullptr);
    // The global is cleared only while it still names this view's own object, so a pointer set by
    // someone else in the meantime is left alone. The same holds for g_pBigWnd and g_pView below.
    if (g_pCallWin == m_pCallWin.get()) {
        g_pCallWin = nullptr;
    }
    // The pages of the control bar and the log page leave the status window
    // before it goes.
    m_pFullScreenList.reset();
    m_cameraControl.reset();
    m_pCallWin.reset();
    m_pCallWinWnd.reset();
    m_pFullScreenList.reset();
    // The factory holds plain pointers to the menu panels and the tool bars, so it is withdrawn
    // before those two are freed.
    SetFullScreenPanelFactory({});
    m_menuPanels.reset();
    m_toolbars.reset();
    if (g_pBigWnd == m_pBigWnd.get()) {
        g_pBigWnd = nullptr;
    }
    m_pBigWnd.reset();
    // The slots hold shared pointers: emptying one drops only that reference, and whoever still
    // has the window keeps the object until they let go of it.
    for (int i = 0; i < kCameraWindows; ++i) {
        SetVWnd(i, nullptr);
    }
    SetSessionOwners(nullptr);
    SetFullScreenServices(nullptr);
    SetSessionServices(nullptr);
    // The view manager and the services hold each other.
    m_pViewManager->SetHost(nullptr);
    m_pNodara.reset();
    if (g_pView == this) {
        g_pView = nullptr;
    }
}

// --- Timers and messages ---

void CAmbrelView::OnTimer(ui::UINT timerId) {
    if (timerId == kDeferredStartTimer) {
        OnDeferredStart();
    } else if (timerId == kBlinkTimer) {
        BlinkStep();
    }
}

// Each message handled here returns 0 and goes no further; the rest fall through to the base
// class. The snapshot desk and the camera control are used without a test because CreateWindows
// makes them before the constructor ends.
ui::LRESULT CAmbrelView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    switch (message) {
    case WTM_VIEWREFRESH:
        RefreshAllWindows();
        return 0;
    case WTM_VIEWBIGWINDOW:
        SyncBigWindow();
        return 0;
    case WTM_VIEWSNAPSHOT:
        m_snapshots->AddSnapshot(static_cast<int>(wParam));
        return 0;
    case WTM_VIEWCAMERASEARCH:
        ShowCameraSearch(static_cast<int>(wParam));
        return 0;
    case WTM_VIEWALARM:
        m_cameraControl->OnAlarm(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case WTM_VIEWPICTUREDIALOG:
        // A non-zero wParam asks for the dialog to open and zero for it to close. Asking to close
        // when it is not open does nothing.
        if (wParam != 0) {
            ShowPictureDialog();
        } else if (IsPictureDialogOpen()) {
            ClosePictureDialog();
        }
        return 0;
    case WTM_VIEWCAMERACOMMAND:
        m_cameraControl->OnCameraWindowCommand(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    default:
        return ui::Window::WindowProc(message, wParam, lParam);
    }
}

// Finishes the start-up in the order the parts depend on each other: the menu panels, then the
// factory that uses them, then the full-screen list, and last the layout, the auto-connect and the
// bars.
void CAmbrelView::OnDeferredStart() {
    if (m_bDeferredStartDone) {
        return;
    }
    // Set before the message box below: its nested loop still delivers messages, and a second run
    // from there would build the panels and windows twice.
    m_bDeferredStartDone = true;
    KillTimer(kDeferredStartTimer);
    // A connection list refused at load is told once the desk is up.
    if (m_pCallWin) {
        if (const std::string notice = m_pCallWin->Directory().TakeLoadNotice(); !notice.empty()) {
            ui::MessageBox(this, notice, g_strProductName, ui::MB_ICONWARNING);
        }
    }
    if (m_options.menuPanels) {
        std::shared_ptr<IConnectionWizardLauncher> launcher = m_options.wizardLauncher;
        // A ready-made launcher wins over the factory. When there is neither, the menu panels are
        // given a null launcher.
        if (!launcher && m_options.createWizardLauncher && m_pCallWin) {
            launcher = m_options.createWizardLauncher(*this, m_pCallWin->Directory(), *m_pConnectionMngr);
        }
        m_menuPanels = std::make_unique<CDeskMenuPanels>(*this, std::move(launcher));
    }
    // One factory makes every panel of a window: its tool bar first (the menu
    // panel places itself below it), then the menu panel when there is one.
    SetFullScreenPanelFactory([panels = m_menuPanels.get(), toolbars = m_toolbars.get(),
                               camera = m_cameraControl.get()](CFullScreen& window, bool primary) {
        // The tool bar is made first but stored last: MakePanels returns a whole FullScreenPanels,
        // and assigning that afterwards would overwrite a tool bar already put in. Without menu
        // panels the struct starts empty and the window still gets its tool bar.
        auto toolbar = toolbars->MakeToolbar(window, primary);
        FullScreenPanels made = panels != nullptr ? panels->MakePanels(window, primary) : FullScreenPanels{};
        made.toolbar = std::move(toolbar);
        // The control bar last: it leaves room for the menu panel.
        if (primary) {
            made.controlBar = camera->MakeControlBar(window);
        }
        return made;
    });
    m_pFullScreenList = std::make_unique<CFullScreenList>();
    // One window per enabled monitor, following monitors plugged in or out.
    m_pFullScreenList->FollowScreens(*m_pMonitors);
    m_pViewManager->SetDisplay(m_pFullScreenList->Display());
    m_pFullScreenList->ApplyLayoutAll(kStartupLayoutType);
    m_pFullScreenList->HideControls();
    // The one-shot auto-connect runs in the connection list only, on the
    // entry it selected at start.
    if (m_menuPanels) {
        // Comes after the layout has been applied, so the windows are in place when the first
        // connection is started.
        m_menuPanels->AutoConnect();
    }
    // With all three auto-hide settings on, the bars stay hidden and no new layout is asked for.
    // If one of them is off, the bars are shown and the windows are laid out again.
    ShowFullScreenControls(!AreAllBarsAutoHidden());
}

bool CAmbrelView::AreAllBarsAutoHidden() const {
    const ViewSettingsValues v = m_settings->Get();
    return v.AutoHideToolbar && v.AutoHideManagerBar && v.AutoHideControlBar;
}

void CAmbrelView::ShowFullScreenControls(bool relayout) {
    if (!m_pFullScreenList) {
        return;
    }
    // The bars are shown or hidden together: a single bar that is not set to auto-hide is enough
    // to take the ShowControls branch.
    if (AreAllBarsAutoHidden()) {
        m_pFullScreenList->HideControls();
    } else {
        m_pFullScreenList->ShowControls();
    }
    if (relayout) {
        m_pFullScreenList->RelayoutAll();
    }
}

// --- Session notices ---

void CAmbrelView::OnSessionEvent(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    m_events.Dispatch(message, wParam, lParam);
}

bool CAmbrelView::IsKnownSession(uint64_t clientId) const {
    // Without a session manager no id is known. That is the case early in CreateWindows and again
    // late in the destructor.
    return m_pConnectionMngr && m_pConnectionMngr->FindSession(clientId) != nullptr;
}

std::string CAmbrelView::GetSessionHostName(uint64_t clientId) const {
    const auto session = m_pConnectionMngr ? m_pConnectionMngr->FindSession(clientId) : nullptr;
    return session ? session->GetHostName() : std::string();
}

void CAmbrelView::UpdateConnectionMenus(int kind, uint64_t clientId) {
    // The camera trees of the menu panels follow the hosts.
    if (m_menuPanels) {
        m_menuPanels->UpdateLists(static_cast<uint32_t>(kind), clientId);
    }
}

void CAmbrelView::OpenPendingExportDialog() {
    if (m_taskWizard) {
        m_taskWizard->OpenPendingExportDialog();
    }
}

void CAmbrelView::OnSessionClosed(uint64_t clientId, plat::WPARAM /*error*/) {
    m_cameraControl->ForgetSession(clientId);
    OnRemoteDisconnect(clientId);
}

void CAmbrelView::OpenCameraWebPage(int window) {
    m_cameraControl->OpenCameraWebPage(window);
}

void CAmbrelView::SetPTZRealTimeMode(bool on) {
    if (m_pCallWin) {
        m_pCallWin->SetPTZRealTimeMode(on);
    }
}

// The argument is not used: the big window updates its controls without it, so true and false have
// the same effect.
void CAmbrelView::EnableBigWindowPTZ(bool /*enable*/) {
    if (m_pBigWnd) {
        m_pBigWnd->UpdateControls();
    }
}

// Gives 0 when there is no window for the selected camera.
int CAmbrelView::GetBigWindowAudioInput() const {
    const auto window = GetVWnd(m_services->GetBigWindowCamera());
    return window ? window->GetState().nAudioInput : 0;
}

void CAmbrelView::FlushPTZQueue() {
    m_pCallWin->FlushPTZCommands();
}

void CAmbrelView::AddStatusLine(const std::string& text) {
    m_pCallWin->ShowStatusLine(text);
}

void CAmbrelView::ReportHostAnswer(const std::string& hostName, bool answered) {
    m_pCallWin->OnHostAnswer(hostName, answered);
}

void CAmbrelView::DistributeConnectedGroup() {
    CConnectionEntryMngr* entries = Entries();
    const tagGROUPENTRY* group =
        entries ? entries->GetGroupEntryByName(m_pConnectionMngr->CurrentGroupName) : nullptr;
    if (group && m_pFullScreenList) {
        m_pFullScreenList->DistributeGroup(group->CameraView, [&](int monitor) -> std::optional<int> {
            // A monitor with a record of its own in the group gets that record's layout. For one
            // without, nullopt is returned and DistributeGroup has the group's CameraView to go
            // by.
            if (const tagMONITORENTRY* record = entries->GetGroupMonitor(group, monitor)) {
                return record->CameraView;
            }
            return std::nullopt;
        });
    }
}

void CAmbrelView::ResetRetryCount(const std::string& hostName) {
    if (CConnectionEntryMngr* entries = Entries()) {
        entries->ResetRetryCount(hostName);
    }
}

bool CAmbrelView::CloseClient(uint64_t clientId) {
    const auto session = m_pConnectionMngr ? m_pConnectionMngr->FindSession(clientId) : nullptr;
    if (!session) {
        return false;
    }
    session->OnConnectionClosed();
    return true;
}

// On false no session has taken the socket, so it is still the caller's to deal with.
bool CAmbrelView::AttachSocket(uint64_t clientId, int socket) {
    const auto session = m_pConnectionMngr ? m_pConnectionMngr->FindSession(clientId) : nullptr;
    if (!session) {
        return false;
    }
    session->AttachSocket(socket);
    return true;
}

// Null before CreateWindows has made the call window and after the destructor has freed it. The
// pointer is not owned and is best fetched anew for each use.
CConnectionEntryMngr* CAmbrelView::Entries() const {
    return m_pCallWin ? &m_pCallWin->Directory() : nullptr;
}

// --- Idle and live ---

void CAmbrelView::RefreshAllWindows() {
    // The change from idle to live happens once after each ResetAllWindows. Further
    // WTM_VIEWREFRESH messages return here, without a redraw and without setting the icon again.
    if (!m_bWindowsIdle) {
        return;
    }
    g_nViewState = 2;
    m_bWindowsIdle = false;
    if (m_pFullScreenList) {
        m_pFullScreenList->RedrawAll();
    }
    m_pCallWin->SetConnectedIcon(true);
}

void CAmbrelView::ResetAllWindows() {
    // Arms RefreshAllWindows again, so that the next refresh message brings the desk back to live.
    m_bWindowsIdle = true;
    m_events.ClearLayoutsApplied();
    for (int i = 0; i < kCameraWindows; ++i) {
        if (const auto window = GetVWnd(i)) {
            window->Reset();
            window->ClearCamera();
            window->RefreshViews();
        }
    }
    g_nViewState = 0;
    // -1 stands for no camera. The selection in the services has to change first, because
    // SyncBigWindow reads it from there and brings the big window into line with it.
    m_services->SelectBigWindowCamera(-1);
    SyncBigWindow();
    m_pCallWin->SetConnectedIcon(false);
}

// --- Joystick ---

CCallWin::JoystickFactory CAmbrelView::PlacedJoystickFactory() {
    // An empty function, not one that returns null, tells the call window that there is no
    // joystick.
    if (!m_options.createJoystick) {
        return {};
    }
    // The control stands in the status window, as the other hosted controls
    // stand in their windows.
    return [this, make = m_options.createJoystick]() -> std::unique_ptr<IJoystickControl> {
        std::unique_ptr<IJoystickControl> joystick = make();
        // Runs when the call window asks for the joystick, not when the factory is made. Either
        // cast may give null: a joystick that is not a hosted control, or a status window that is
        // not a widget, means the joystick is returned without being placed. A null joystick
        // passes through the same way.
        auto* hosted = dynamic_cast<CHostedControl*>(joystick.get());
        auto* owner = dynamic_cast<QWidget*>(m_pCallWinWnd.get());
        if (hosted != nullptr && owner != nullptr) {
            hosted->Place(*owner, kJoystickControlId, kJoystickWindowName, QRect(0, 0, 10, 10));
        }
        return joystick;
    };
}

std::shared_ptr<CJoystickSteering> CAmbrelView::MakeJoystickSteering() {
    // The camera of the big window, when it can be steered.
    auto target = [services = std::weak_ptr<CViewServices>(m_services),
                   settings = m_settings]() -> std::optional<CJoystickSteering::Target> {
        // The services are held weakly, so the steering does not keep them alive. Once they are
        // gone the index is -1, no window is found and there is no target.
        const auto locked = services.lock();
        const int index = locked ? locked->GetBigWindowCamera() : -1;
        const auto window = GetVWnd(index);
        if (!window || !window->IsPTZCapable()) {
            return std::nullopt;
        }
        // Read at each call, so a change to the reverse options takes effect with the next target
        // that is asked for.
        const ViewSettingsValues v = settings->Get();
        CJoystickSteering::Target t;
        t.window = index;
        t.options.protocol = window->GetState().nPTZDeviceType;
        t.options.reversePan = v.ReverseOnScreenPanDirection;
        t.options.reverseTilt = v.ReverseOnScreenTiltDirection;
        return t;
    };
    auto send = [this](int32_t code, int window, const std::string& text) {
        // Tested at each call because the steering is shared and the call window may already have
        // been freed.
        if (m_pCallWin) {
            m_pCallWin->SendPTZCommand(code, window, text);
        }
    };
    return std::make_shared<CJoystickSteering>(std::move(target), std::move(send));
}

// --- Local recording ---

RecorderPeers CAmbrelView::GetRecorderPeers() {
    RecorderPeers peers = MakeViewRecorderPeers(m_services, m_settings,
                                                m_frame.RecStat() ? m_frame.RecStat()->State() : nullptr,
                                                m_frame.DriveStat() ? m_frame.DriveStat()->State() : nullptr);
    // The player is not among the arguments above, so its sink is added here; it is null while
    // there is no player.
    peers.playback = m_playback ? m_playback->Sink() : nullptr;
    return peers;
}

void CAmbrelView::AttachRecorder(IRecorder& recorder, bool /*recordSound*/) {
    // Whether sound is recorded is asked of the recorder each time: its
    // settings may change between recordings.
    if (g_pSoundMgr != nullptr) {
        g_pSoundMgr->SetRecorder(MakeSoundRecorder(recorder));
    }
}

void CAmbrelView::ShowRecordingFailure(const std::string& text) {
    if (m_pCallWin) {
        m_pCallWin->AddWarningLine(text);
    }
    // One box at a time: a failure that arrives while it is open (a nested
    // loop runs under it) is in the log page only, so nothing piles up
    // between the operator and Exit.
    if (m_recordingBoxOpen) {
        return;
    }
    m_recordingBoxOpen = true;
    ui::MessageBox(this, text, g_strProductName, ui::MB_ICONERROR);
    m_recordingBoxOpen = false;
}

void CAmbrelView::OnRecordingStarted(bool started, plat::LPARAM) {
    if (!started) {
        ShowRecordingFailure(ui::LoadString(kRecordingFailedString));
        return;
    }
    if (m_frame.RecStat() != nullptr) {
        m_frame.RecStat()->State()->SetRecording(true);
    }
    if (m_frame.DriveStat() != nullptr) {
        m_frame.DriveStat()->State()->SetVisible(true);
    }
}

void CAmbrelView::OnRecordingStopped(plat::WPARAM code, plat::LPARAM value) {
    // Returns before anything is shown, so a stop notice that comes in while the desk closes opens
    // no message box in the middle of the exit.
    if (IsClosing()) {
        return;
    }
    if (m_frame.RecStat() != nullptr) {
        m_frame.RecStat()->State()->SetRecording(false);
    }
    if (m_frame.DriveStat() != nullptr) {
        m_frame.DriveStat()->State()->SetVisible(false);
    }
    // A recording that ends on its own (a restart that found no drive, a
    // write that failed) is told; a stop the operator asked for is not.
    if (code == 2) {
        ShowRecordingFailure(ui::LoadString(kRecordingFailedString));
    } else if (code == kRecStoppedWriteError) {
        // For a write error the value is an errno. No space left, quota used up and file too large
        // share the disk-full text; any other number is shown as it is, so 5 gives "(OS Err 5)".
        const long error = static_cast<long>(value);
        // The longer text has 41 fixed characters. A 64-bit long adds at most 20, which with the
        // terminator makes 62, so 96 holds it.
        char text[96];
        if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
            std::snprintf(text, sizeof text, "Recording stopped: the disk is full.");
        } else {
            std::snprintf(text, sizeof text, "Recording stopped: write error (OS Err %ld).", error);
        }
        ShowRecordingFailure(text);
    }
}

// --- Close sequence ---

void CAmbrelView::StopAudioAndRecording() {
    if (g_pSoundMgr != nullptr) {
        g_pSoundMgr->StopCapture(kAllSoundChannels);
        g_pSoundMgr->StopPlayback();
    }
    if (g_RecManager.IsRecording()) {
        // Only posts the request to the recorder's thread: the recording may still be running when
        // this method returns.
        g_RecManager.PostThreadMessage(WTM_RECSTOP, 0, 0);
    }
}

void CAmbrelView::PostCloseToFrame() {
    // Posted as the system close command, so the frame closes from its message loop and not from
    // inside the caller.
    m_frame.PostMessage(WM_SYSCOMMAND, SC_CLOSE);
}

void CAmbrelView::ShowClosingSplash() {
    CSplashWnd::ShowSplashScreen(kClosingSplash, kClosingSplashMs, false, &m_frame);
}

void CAmbrelView::PrepareClose() {
    CloseLocalPlayback();
    if (m_pNodara) {
        m_pNodara->SetClosing();
    }
    m_services->SetPlaybackMode(false);
}

bool CAmbrelView::IsPlaybackMode() const {
    return m_services->IsPlaybackMode();
}

void CAmbrelView::SetLocked(bool locked) {
    // The view and the services each keep the lock state, and the two must stay the same. Changing
    // m_bLocked alone would leave the services with the old answer.
    m_bLocked = locked;
    m_services->SetLocked(locked);
}

// --- Disconnect and reconnect ---

void CAmbrelView::RestoreNormalView() {
    // Already normal: layout mode 0 and not full screen, so neither the layout nor the command
    // states are touched.
    if (g_nLayoutMode.load() == 0 && !m_pViewManager->IsFullScreen()) {
        return;
    }
    // In full screen with mode 3, SetLayoutMode is called twice, with 3 and then with 0. In full
    // screen with mode 0, or outside it with mode 3, only the second call is made.
    if (m_pViewManager->IsFullScreen() && g_nLayoutMode.load() != 0) {
        m_pViewManager->SetLayoutMode(g_nLayoutMode.load(), false);
    }
    m_pViewManager->SetLayoutMode(0, false);
    g_nLayoutMode = 0;
    OnLayoutChanged();
    ui::IdleHook::RequestPass();
}

bool CAmbrelView::AskRestoreConnection() {
    // Only Yes counts as consent; No and Cancel both give false.
    return ui::MessageBox(this, "Would you like to restore connection ?", "Disconnected",
                          ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION) == ui::IDYES;
}

void CAmbrelView::PrepareConnect() {
    // Sound stops before the camera windows are cleared and starts again only after that. The
    // device ids are read from the settings at the restart, so a device chosen since the last
    // connection is used from now on.
    if (g_pSoundMgr != nullptr) {
        g_pSoundMgr->StopCapture(kAllSoundChannels);
        g_pSoundMgr->StopPlayback();
    }
    m_events.ClearLayoutsApplied();
    for (int i = 0; i < kCameraWindows; ++i) {
        if (const auto window = GetVWnd(i)) {
            window->ClearCamera();
        }
    }
    m_services->SelectBigWindowCamera(-1);
    if (g_pSoundMgr != nullptr) {
        const ViewSettingsValues v = m_settings->Get();
        g_pSoundMgr->StartCapture(v.InputDeviceId);
        g_pSoundMgr->StartPlayback(v.OutputDeviceId, 0);
    }
}

void CAmbrelView::ConnectEntry(const DeskEntryChoice* chosen) {
    if (chosen == nullptr) {
        m_pCallWin->ConnectSelected(-1);
        return;
    }
    m_pCallWin->ConnectEntry(chosen->name, chosen->group);
}

void CAmbrelView::ShowAllDisconnected() {
    m_pCallWin->OnAllDisconnected();
}

void CAmbrelView::RedrawTiles() {
    if (m_pFullScreenList) {
        m_pFullScreenList->RedrawAll();
    }
}

void CAmbrelView::ApplyLayout(int layoutType) {
    if (m_pFullScreenList) {
        m_pFullScreenList->ApplyLayoutAll(layoutType);
    }
}

uint32_t CAmbrelView::GetReconnectSeconds() const {
    return m_settings->Get(&ViewSettingsValues::ReconnectTime);
}

void CAmbrelView::ClearHostState() {
    m_services->ClearMirror();
    if (m_audio) {
        // The switches go back together with the mirror, so a choice made for the last host does
        // not carry over to the next one.
        m_audio->Routing().ResetSwitches();
    }
}

// --- Commands ---

void CAmbrelView::OnCommand(int commandId) {
    // Wizard commands are looked for before the switch and return early, which is why this branch
    // asks for its own idle pass.
    if (taskwizard::CommandOf(commandId)) {
        m_dialogs->RunTaskWizard(commandId);
        ui::IdleHook::RequestPass();
        return;
    }
    switch (commandId) {
    case kCommandConnect:
        OnConnectDisconnect();
        break;
    case ID_RECORD:
        OnRecord();
        break;
    case kCommandSnapshotManager:
        m_snapshots->ToggleSnapshotManager();
        break;
    case kCommandSnapshot:
    case kCommandAddSnapshot:
        // Both snapshot commands pass -1, which names no camera window, while AddSnapshotOf passes
        // the number of a window.
        m_snapshots->AddSnapshot(-1);
        break;
    case kCommandAlarmReset:
        OnAlarmReset();
        break;
    case ID_RECEIVE_AUDIO:
        OnReceiveAudio();
        break;
    case ID_SEND_AUDIO:
        OnSendAudio();
        break;
    case ID_APP_EXIT:
        m_frame.PostMessage(WM_SYSCOMMAND, SC_CLOSE);
        break;
    case ID_EXPORT_CONLIST:
        m_dialogs->ExportConnectionList();
        break;
    case ID_DOWNLOAD_CONLIST:
        m_dialogs->DownloadConnectionList();
        break;
    default:
        // Commands not listed above are left to OnViewCommand, and the idle pass below follows for
        // them too.
        OnViewCommand(commandId);
        break;
    }
    // The bars show what the command changed at the next idle moment.
    ui::IdleHook::RequestPass();
}

bool CAmbrelView::ActivateExportConList() const {
    return m_settings && m_settings->Get(&ViewSettingsValues::ActivateExportConList);
}

bool CAmbrelView::EnableControlButtons() const {
    return m_pCallWin && m_pCallWin->Directory().EnableControlButtons;
}

void CAmbrelView::OnExportConList() {
    if (!m_pCallWin || !EnableControlButtons()) {
        return;
    }
    CExportConSheet sheet(m_pCallWin->Directory(), this);
    sheet.DoModal();
}

void CAmbrelView::AddSnapshotOf(int window) {
    if (m_snapshots) {
        m_snapshots->AddSnapshot(window);
    }
}

void CAmbrelView::OnConnectionListReloaded() {
    // There is no connection list to reload before the deferred start or when the desk runs
    // without menu panels.
    if (m_menuPanels && m_menuPanels->ConnectionList()) {
        m_menuPanels->ConnectionList()->Reload();
    }
}

void CAmbrelView::OnDownloadConList() {
    if (!m_pCallWin) {
        return;
    }
    // After a download the directory holds the new list: the connection list shows it.
    CDownloadConnectionList dialog(m_pCallWin->Directory(), [this] { OnConnectionListReloaded(); }, this);
    dialog.DoModal();
}

bool CAmbrelView::OnUpdateCommand(ui::CmdUI& cmd) {
    return UpdateCommand(cmd, viewcmd::Surface::Desk, true);
}

// --- Audio switches ---

void CAmbrelView::OnReceiveAudio() {
    if (m_audio) {
        m_audio->Routing().OnReceiveAudio();
    }
}

void CAmbrelView::OnSendAudio() {
    if (m_audio) {
        m_audio->Routing().OnSendAudio();
    }
}

ui::PopupMenu CAmbrelView::BuildAudioMenu() const {
    ui::PopupMenu menu;
    if (!m_audio) {
        return menu;
    }
    for (const AudioMenuItem& item : m_audio->Routing().BuildAudioMenu(m_pConnectionMngr->IsAnyAdminConnected())) {
        // Id 0 marks a separator, which has no text or state to set. No command can use 0, because
        // ShowAudioMenu takes it as nothing chosen.
        if (item.id == 0) {
            menu.AddSeparator();
            continue;
        }
        menu.Add(item.id, item.text);
        menu.Check(item.id, item.checked);
        menu.Enable(item.id, item.enabled);
    }
    return menu;
}

void CAmbrelView::ShowAudioMenu(int x, int y) {
    if (!m_audio) {
        return;
    }
    if (const int chosen = BuildAudioMenu().Track(this, QPoint(x, y)); chosen != 0) {
        // The choice goes through OnCommand, so a menu item does the same as the command given
        // elsewhere and the bars are refreshed afterwards.
        OnCommand(chosen);
    }
}

void CAmbrelView::RefreshCommandStates() {
    m_frame.UpdateCommandStates();
}

// --- Alarms ---

void CAmbrelView::StartBlinkTimer() {
    // Start answers true only when the blink was not running. A further alarm just moves the end;
    // setting the timer again would restart the 500 ms period, and alarms in quick succession
    // could hold the blink still.
    if (m_blink.Start(m_settings->Get(&ViewSettingsValues::AutoRearm))) {
        SetTimer(kBlinkTimer, CAlarmBlink::kPeriodMs);
    }
}

void CAmbrelView::BlinkStep() {
    // The windows' flags are copied into plain values first, so the blink logic needs no window. A
    // slot without a window keeps its three false flags and is skipped.
    std::array<CAlarmBlink::Window, kCameraWindows> windows{};
    // Keeps the loop and the span within the array: a negative count becomes 0 and one above
    // kCameraWindows is cut to it.
    const int count = std::clamp(GetCameraCount(), 0, kCameraWindows);
    for (int i = 0; i < count; ++i) {
        if (const auto window = GetVWnd(i)) {
            const VWndCameraState s = window->GetState();
            windows[static_cast<size_t>(i)] = {s.bAlarmActive != 0, s.bVisualWarning != 0, s.bAudibleWarning != 0};
        }
    }
    const CAlarmBlink::Step step = m_blink.OnStep(m_settings->Get(&ViewSettingsValues::AutoRearm),
                                                  std::span(windows).first(static_cast<size_t>(count)),
                                                  m_services->GetBigWindowCamera());
    // The alarms are cleared before anything is drawn. In this case the step has no titles, no big
    // window title and no beep, so all that is left to do is to store the phase.
    if (step.resetFirst) {
        ResetAlarms();
    }
    g_bBlinkOn = step.phase;
    for (const int w : step.titles) {
        if (const auto window = GetVWnd(w)) {
            window->DrawCaption(step.phase);
        }
    }
    if (step.bigWindowTitle) {
        m_pBigWnd->DrawCaption(step.phase);
    }
    if (step.beep) {
        ui::Beep();
    }
}

void CAmbrelView::ResetAlarms() {
    m_blink.Stop();
    KillTimer(kBlinkTimer);
    // Goes over all the slots and not just those below the camera count, as BlinkStep does, so an
    // alarm on a window that has since dropped out of the count is cleared as well.
    for (int i = 0; i < kCameraWindows; ++i) {
        const auto window = GetVWnd(i);
        if (window && window->GetState().bAlarmActive != 0) {
            window->ModifyState([](VWndCameraState& s) { s.bAlarmActive = 0; });
            // True is the normal phase. The blink may have stopped on the other one, and with the
            // timer gone nothing else would turn the caption back.
            window->DrawCaption(true);
            window->RefreshViews();
            if (m_pBigWnd->GetCamera() == i) {
                m_pBigWnd->DrawCaption(true);
            }
        }
    }
}

void CAmbrelView::OnAlarmReset() {
    ResetAlarms();
    RefreshCommandStates();
}

bool CAmbrelView::IsCaptionNormal(int window) const {
    const auto w = GetVWnd(window);
    // A slot without a window counts as normal, so it never looks like an alarm to the caller.
    return !w || w->IsCaptionNormal();
}

void CAmbrelView::SyncBigWindow() {
    m_services->OnBigWindowSynced();
    const int camera = m_services->GetBigWindowCamera();
    // The camera is switched only when it differs from the one shown. A sync that changes just the
    // visibility therefore does not select the camera again or tell the camera control, while the
    // lines further down run every time.
    if (const int previous = m_pBigWnd->GetCamera(); previous != camera) {
        if (IsPlaybackMode()) {
            m_pBigWnd->SelectPlaybackCamera(camera);
        } else {
            m_pBigWnd->SelectCamera(camera);
        }
        m_cameraControl->OnBigWindowCameraChanged(previous, camera);
    }
    m_pBigWnd->setVisible(m_services->IsBigWindowShown());
    m_pBigWnd->update();
    // The status window is held by an interface; one that is not a widget cannot be shown or
    // hidden here and is passed over.
    if (auto* status = dynamic_cast<QWidget*>(m_pCallWinWnd.get())) {
        status->setVisible(m_services->IsStatusWindowShown());
    }
}

// --- IConnectionMngrHost ---

void CAmbrelView::ShowStatusText(const std::string& text) {
    AddStatusLine(text);
}

void CAmbrelView::SetConnectionState(int state) {
    g_nViewState = state;
}

std::string CAmbrelView::GetModemPortName() const {
    return m_settings->Get(&ViewSettingsValues::ModemPort);
}

void CAmbrelView::SetCameraMapEntry(int map, int entry, int value) {
    m_services->SetCameraMapEntryValue(map, entry, value);
}

bool CAmbrelView::GetViewControlRight() const {
    return m_services->GetMirror().settings.controlRight != 0;
}

bool CAmbrelView::IsOperatorAudioAllowed() const {
    // The "Send Audio" switch (capture thread).
    return m_audio ? m_audio->Routing().IsSending() : m_services->GetMirror().operatorAudioAllowed;
}

// The view keeps ownership. Null means that there is no peer-to-peer manager, either because no
// factory was given or because it made none.
CPeerToPeerManager* CAmbrelView::GetPeerToPeerManager() {
    return m_pNodara.get();
}

uint32_t CAmbrelView::GetRetrySetting() const {
    // The constructor copied the Retry setting into this atomic, and it is read from there and not
    // from the settings.
    return g_nRetry.load();
}

uint32_t CAmbrelView::GetReconnectTimeSeconds() const {
    return m_settings->Get(&ViewSettingsValues::ReconnectTime);
}

ResolverSettings CAmbrelView::GetResolverSettings() const {
    return LoadResolverSettings(m_settings->Get(&ViewSettingsValues::PrimaryUpdateServer));
}

std::vector<uint8_t> CAmbrelView::ConvertPcm16To8(std::span<const uint8_t> block) {
    // The result is 8000 bytes whatever the size of the block. 0x80 is the silent level of
    // unsigned 8-bit sound, so what the converter does not fill stays silent, and without a sound
    // manager the whole block is silence.
    std::vector<uint8_t> out(8000, 0x80);
    if (g_pSoundMgr != nullptr) {
        g_pSoundMgr->ConvertPcm16To8(out.data(), static_cast<int>(out.size()), block.data(),
                                     static_cast<int>(block.size()));
    }
    return out;
}

// --- ICallWinView ---

double CAmbrelView::GetBitRate() {
    // The call window is made before the session manager and freed after it, so calls from it can
    // find no manager. Here that gives a rate of 0.
    return m_pConnectionMngr ? m_pConnectionMngr->GetBitRate() : 0.0;
}

void CAmbrelView::CheckSessionsAlive() {
    if (m_pConnectionMngr) {
        m_pConnectionMngr->CheckSessionsAlive();
    }
}

void CAmbrelView::DeleteAllSessions() {
    m_desk.DeleteAllSessions();
}

bool CAmbrelView::ConnectHost(tagHOSTENTRY& entry) {
    // False means either that the connection was not made or that there is no session manager; the
    // caller cannot tell which.
    return m_pConnectionMngr && m_pConnectionMngr->ConnectHost(entry);
}

void CAmbrelView::ConnectGroup(const tagGROUPENTRY& group) {
    // Without a session manager the request is dropped, and unlike ConnectHost this method has no
    // result to say so.
    if (m_pConnectionMngr) {
        m_pConnectionMngr->ConnectGroup(group);
    }
}

void CAmbrelView::ShowGroupCameras(const std::string& hostName) {
    if (m_pConnectionMngr) {
        m_pConnectionMngr->ShowGroupCameras(hostName);
    }
}
