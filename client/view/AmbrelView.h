#pragma once

#include "client/hostcomm/ConnectionMngr.h"
#include "client/shell/MainView.h"
#include "client/view/AlarmBlink.h"
#include "client/view/CallWin.h"
#include "client/view/CallWinView.h"
#include "client/view/DeskController.h"
#include "client/view/ReconnectRule.h"
#include "client/view/SessionEvents.h"
#include "client/view/ViewCommands.h"
#include "client/view/ViewGlobals.h"
#include "ui/PopupMenu.h"
#include "ui/Window.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CDeskMenuPanels;
class CDeskToolbars;
class CKXCommRemote;
class IHostArchiveWizard;
class IPictureDialog;
class IRemotePlaybackWindow;
class IViewDialogs;
class CJoystickSteering;
namespace ui {
class PropertySheet;
}
class CFullScreenList;
class CKXSnapshot;
class CSnapshotDesk;
class CTaskWizardDesk;
class CDialogStacking;
class IConnectionWizardLauncher;
class CVBigWnd;
class CDeskCameraControl;
class CKXNodara;
class CMainFrame;
class CMonitorsConfiguration;
class CViewManager;
class CViewAudio;
class CViewServices;
class CViewPlayback;
class CViewSettings;
class INodaraConnectionManager;

// The main view: owns the 64 camera windows (model objects; the full-screen
// windows draw them), the connection manager with its sessions, the
// full-screen layout windows, the view manager and the status window; takes
// every session notice; reconnects lost hosts; blinks alarms; runs the close
// sequence. User-interface thread; workers reach it only through the
// services object it installs (CViewServices), which never points back here.
// The rules of the close, of lost hosts, of connecting and of the camera
// count are the desk controller's (CDeskController, tested headless); the
// view keeps the names callers use and does the windows' part.
//
// Locks: lock B (playback flag) and the host-state mirror live in the
// services object; lock C (the audio routing's session lock) keeps captured
// audio from a session while it is removed. Lock C is taken before the
// connection manager's lock and before the directory's.
class CAmbrelView : public QWidget,
                   public ui::Window,
                   public IMainView,
                   public IConnectionMngrHost,
                   public ICallWinView,
                   private ISessionEventTarget,
                   private IDeskWindows {
public:
    static constexpr ui::UINT kDeferredStartTimer = 357;
    static constexpr uint32_t kDeferredStartMs = 100;
    static constexpr ui::UINT kBlinkTimer = 478;
    static constexpr int kCameraWindows = 64;
    static constexpr int kSnapshotControlId = 5676;
    static constexpr int kLayoutCameraLimit = 16;
    static constexpr uint32_t kClosingSplash = 3113;
    static constexpr uint32_t kClosingSplashMs = 30000;

    struct Options {
        // The status window's own window; none: the real one.
        std::function<std::unique_ptr<ICallWinWindow>(QWidget& parent)> createStatusWindow;
        // The connection directory the status window owns; none: the stored one.
        std::function<std::unique_ptr<CConnectionEntryMngr>()> createDirectory;
        // The joystick control; none: there is none (a warning waits for the log page).
        CCallWin::JoystickFactory createJoystick;
        // NodaraLib's connection manager for peer-to-peer hosts; none: no peer-to-peer.
        std::function<std::unique_ptr<INodaraConnectionManager>()> createNodaraManager;
        // The hosted snapshot manager; none (or null): it is not there. The view keeps it.
        std::function<std::unique_ptr<CKXSnapshot>()> createSnapshotControl;
        // The locale's time format; none: the user's locale.
        std::string timeFormat;
        bool timeFormatGiven = false;
        // The full-screen windows get their menu panels (the primary one's
        // connection list then is the status window's, and the start-up
        // auto-connect runs through it); off: no panels and no auto-connect.
        bool menuPanels = false;
        // How the connection list opens the connection wizard (tests script
        // it); none: the one createWizardLauncher makes.
        std::shared_ptr<IConnectionWizardLauncher> wizardLauncher;
        // Makes the connection wizard's launcher over the status window's
        // directory and the view's sessions; none: a stand-in that says on
        // screen that there is no wizard.
        std::function<std::shared_ptr<IConnectionWizardLauncher>(QWidget& parent, CConnectionEntryMngr& directory,
                                                                 CConnectionMngr& sessions)>
            createWizardLauncher;
        // The dialogs of the view's commands; none: the program's (real ones
        // where it has them, a note on screen where not).
        std::function<std::unique_ptr<IViewDialogs>(CAmbrelView& view)> createDialogs;
        // Runs the settings dialog of a command (general, monitors, recording,
        // sound) for the program's dialogs: 1 after OK or Finish, 0 after
        // Cancel, -1 when the program has no dialog for it (the operator is
        // told so). None: no settings dialogs.
        std::function<int(CAmbrelView& view, int commandId)> runSettings;
    };

    CAmbrelView(CMainFrame& frame, Options options);
    ~CAmbrelView() override;

    // --- IMainView ---
    QWidget* Widget() override { return this; }
    void OnSessionEvent(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    void OnCommand(int commandId) override;
    // The task menu's "Export Connection List".
    void OnExportConList();
    // The settings menu's "Download Connection List".
    void OnDownloadConList();
    // The directory holds a newly loaded list: the connection list shows it.
    void OnConnectionListReloaded();
    bool OnUpdateCommand(ui::CmdUI& cmd) override;
    // The registered hot keys (F1, F2, F3) do nothing in the view.
    void HandleHotKey(int) override {}
    void ShowLayoutMenu(int x, int y) override;
    void ShowAudioMenu(int x, int y) override;
    void ShowHostOptionsMenu(int x, int y) override;
    void ShowConnectionMenu(int x, int y) override;
    void UpdateViewControls() override;
    bool IsAnyConnected() const override { return m_desk.IsAnyConnected(); }
    bool IsLocked() const override { return m_bLocked; }
    bool IsClosing() const override { return m_desk.IsExiting(); }
    void CloseApplication() override { m_desk.CloseApplication(); }
    bool IsPlaybackMode() const override;
    bool ActivateExportConList() const override;
    bool EnableControlButtons() const override;
    // A successful start shows the recording and drive bars, a failed one
    // says so; a stop hides both bars.
    void OnRecordingStarted(bool started, plat::LPARAM value) override;
    void OnRecordingStopped(plat::WPARAM code, plat::LPARAM value) override;
    // The log page always; a box unless one is open already.
    void ShowRecordingFailure(const std::string& text);
    RecorderPeers GetRecorderPeers() override;
    void AttachRecorder(IRecorder& recorder, bool recordSound) override;
    // The status window's joystick control placed in its window, and the
    // steering its axis events go to.
    CCallWin::JoystickFactory PlacedJoystickFactory();
    std::shared_ptr<CJoystickSteering> MakeJoystickSteering();

    // --- Commands, their rules and menus (AmbrelViewCommands.cpp) ---
    // What the command rule reads of the view now.
    viewcmd::Inputs CommandInputs() const;
    bool UpdateCommand(ui::CmdUI& cmd, viewcmd::Surface surface, bool primaryToolbar);
    // A command as the frame routes it (the application first, then the view).
    void RunFrameCommand(int commandId);
    // The menu a full-screen tool bar's button drops down, or none.
    std::optional<ui::PopupMenu> DropDownMenu(int commandId);
    ui::PopupMenu BuildHostOptionsMenu() const;
    ui::PopupMenu BuildAudioMenu() const;
    bool IsHostControlAvailable() const;
    bool IsAnyAlarmed() const;
    // The session host commands go through: the first one, unless a group is connected.
    std::shared_ptr<CKXCommRemote> GetSingleSession() const;
    void OnLockUnlock();
    void LogIn();
    void LogOff();
    void ToggleAutoHideToolbar();
    void OnEnableAlarms();
    void OnHostRecording();
    void OnHostAudio();
    void OnSchedulerMode();
    // Output n of the host (commands 3100 + n); false when n is beyond its count.
    bool ToggleDigitalOutput(int output);
    void TriggerDigitalOutput(uint32_t value);
    // Picture adjustment of the big window's camera: the dialog only in the
    // one-camera view state with layout mode 0; closing it sends the camera's
    // settings to its host; the adjust mode only with a session logged in.
    void ShowPictureDialog();
    void ClosePictureDialog();
    void SetPictureAdjustMode(bool on);
    bool IsPictureDialogOpen() const { return m_pictureDlg != nullptr; }
    // The camera pick list for a camera window (only with a session logged in
    // and the list not open): a camera some window shows already is left
    // there; another goes to the target window of the chosen position.
    void ShowCameraSearch(int window);
    void OnRemotePlayback();
    void OnHostArchive();
    void OnRecord();
    // The view's own layout: 0 multi-camera, 1 single camera, 2 quad.
    void SetViewLayoutMode(int mode);
    IViewDialogs& Dialogs() { return *m_dialogs; }

    // --- Local playback (ViewPlayback.cpp does the dialog's part) ---
    // Closes local playback when open, else opens it at the start.
    void OnPlayback();
    bool OpenLocalPlayback(std::optional<plat::SYSTEMTIME> at = std::nullopt);
    void CloseLocalPlayback();
    void PlayRecordingAt(const plat::SYSTEMTIME& time);
    // The playback dialog's speed while local playback is open, else 0.
    int GetPlaybackState() const;
    // Camera count 64, reconnects off, capture and sound playback stopped.
    void PrepareForPlayback();
    // The playback dialog's Create CD: the disc task of the task wizard.
    void OnCreateDiscFromPlayback();
    // The windows follow the playback mode.
    void OnPlaybackLayout();
    void RedrawTilesNow() { RedrawTiles(); }
    CViewPlayback* GetLocalPlayback() const { return m_playback.get(); }
    // Back to the multi-camera layout without the full-screen flag.
    void RestoreNormalView() override;
    CDeskToolbars* GetToolbars() const { return m_toolbars.get(); }

    // --- Lifecycle ---
    void OnDeferredStart();
    void OnLayoutChanged() {}
    void OnStatusTimer() {}
    bool IsTwelveHourClock() const { return m_bTwelveHourClock; }
    bool HasSnapshotControl() const { return m_bSnapshotControl; }
    bool AreAllBarsAutoHidden() const;
    void ShowFullScreenControls(bool relayout);
    int GetLayoutCameraLimit() const { return kLayoutCameraLimit; }
    int GetActiveCameraCount() const { return m_desk.GetActiveCameraCount(); }
    // Idle -> live (a host's system information) and live -> idle.
    void RefreshAllWindows();
    void ResetAllWindows() override;
    int GetConnectionLayoutType() const { return m_desk.GetConnectionLayoutType(); }

    // --- Disconnect and reconnect ---
    void OnRemoteDisconnect(uint64_t clientId);
    void Reconnect(bool force, const std::string& hostName, uint32_t sessionKey, bool immediately) {
        m_desk.Reconnect(force, hostName, sessionKey, immediately);
    }
    void OnConnectDisconnect() { m_desk.OnConnectDisconnect(); }
    void ConnectChosen(const DeskEntryChoice& chosen) { m_desk.ConnectChosen(chosen); }
    // A snapshot of a camera window (-1: the large window's camera).
    void AddSnapshotOf(int window);
    void DisconnectAllSessions() { m_desk.DisconnectAllSessions(); }

    // --- Audio switches ---
    void OnReceiveAudio();
    void OnSendAudio();

    // --- Alarms ---
    void StartBlinkTimer();
    void ResetAlarms();
    void OnAlarmReset();
    // The title colour of a camera window: normal (0x9B9B41) or alarm (0x0000FF).
    bool IsCaptionNormal(int window) const;
    CVBigWnd* GetBigWindow() const { return m_pBigWnd.get(); }
    CViewManager* GetViewManager() const { return m_pViewManager.get(); }

    // --- What tests and the desk read ---
    CConnectionMngr* GetConnectionMngr() const { return m_pConnectionMngr.get(); }
    CFullScreenList* GetFullScreenList() const { return m_pFullScreenList.get(); }
    // None without menu panels.
    CDeskMenuPanels* GetMenuPanels() const { return m_menuPanels.get(); }
    CTaskWizardDesk* GetTaskWizard() const { return m_taskWizard.get(); }
    CDialogStacking* GetDialogStacking() const { return m_dialogStacking.get(); }
    CSnapshotDesk* GetSnapshots() const { return m_snapshots.get(); }
    CCallWin* GetStatusWindow() const { return m_pCallWin.get(); }
    // The control bar, PTZ forwarders, alarms and camera window commands.
    CDeskCameraControl* CameraControl() const { return m_cameraControl.get(); }
    // The monitor table the full-screen windows follow.
    CMonitorsConfiguration& Monitors() { return *m_pMonitors; }
    // The status window's own window (where its hosted controls stand).
    QWidget* StatusWindowWidget() const { return dynamic_cast<QWidget*>(m_pCallWinWnd.get()); }
    // None without a sound manager.
    const std::shared_ptr<CViewAudio>& Audio() const { return m_audio; }
    const std::shared_ptr<CViewSettings>& Settings() const { return m_settings; }
    const std::shared_ptr<CViewServices>& Services() const { return m_services; }
    bool IsReconnectOff() const { return m_desk.IsReconnectOff(); }
    // The camera windows in use: 64 until a single host's system information
    // names its own count.
    int GetCameraCount() const { return m_desk.GetCameraCount(); }
    const CReconnectRule& ReconnectRule() const { return m_desk.ReconnectRule(); }
    bool IsBlinkRunning() const { return m_blink.IsRunning(); }
    void SetLocked(bool locked);

    // --- IConnectionMngrHost ---
    void ShowStatusText(const std::string& text) override;
    void SetPTZRealTimeMode(bool on) override;
    void SetConnectionState(int state) override;
    std::string GetModemPortName() const override;
    // The remote access (modem) settings.
    bool RunModemDialog() override;
    bool IsClosingApplication() const override { return m_desk.IsExiting(); }
    void SetCameraMapEntry(int map, int entry, int value) override;
    bool GetViewControlRight() const override;
    bool IsOperatorAudioAllowed() const override;
    int GetBigWindowAudioInput() const override;
    CPeerToPeerManager* GetPeerToPeerManager() override;
    uint32_t GetRetrySetting() const override;
    uint32_t GetReconnectTimeSeconds() const override;
    ResolverSettings GetResolverSettings() const override;
    std::vector<uint8_t> ConvertPcm16To8(std::span<const uint8_t> block) override;

    // --- ICallWinView ---
    bool IsReconnectBlocked() const override { return m_desk.IsReconnectBlocked(); }
    void SetCurrentEntry(const std::string& name, bool group) override { m_desk.SetCurrentEntry(name, group); }
    std::string GetCurrentEntryName() const override { return m_desk.GetCurrentEntryName(); }
    void ClearJoystickState() override {}
    // The large window's buttons follow at once (their state is the idle pass's rule).
    void EnableBigWindowPTZ(bool enable) override;
    void RefreshCommandStates() override;
    double GetBitRate() override;
    void CheckSessionsAlive() override;
    void DeleteAllSessions() override;
    bool ConnectHost(tagHOSTENTRY& entry) override;
    void ConnectGroup(const tagGROUPENTRY& group) override;
    void ShowGroupCameras(const std::string& hostName) override;

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void OnTimer(ui::UINT timerId) override;

private:
    // --- ISessionEventTarget ---
    bool IsKnownSession(uint64_t clientId) const override;
    std::string GetSessionHostName(uint64_t clientId) const override;
    void UpdateConnectionMenus(int kind, uint64_t clientId) override;
    void OnSessionClosed(uint64_t clientId, plat::WPARAM error) override;
    bool HasStatusWindow() const override { return m_pCallWin != nullptr; }
    void FlushPTZQueue() override;
    void AddStatusLine(const std::string& text) override;
    void ReportHostAnswer(const std::string& hostName, bool answered) override;
    bool IsGroupConnected() const override { return m_desk.IsGroupConnected(); }
    void DistributeConnectedGroup() override;
    void ApplyConnectionLayout() override { m_desk.ApplyConnectionLayout(); }
    void ResetRetryCount(const std::string& hostName) override;
    bool CloseClient(uint64_t clientId) override;
    bool AttachSocket(uint64_t clientId, int socket) override;
    void OpenCameraWebPage(int window) override;
    void OpenPendingExportDialog() override;
    void SelectWizardPage(int) override {}

    // --- IDeskWindows ---
    void PostCloseToFrame() override;
    void ShowClosingSplash() override;
    void StopAudioAndRecording() override;
    void PrepareClose() override;
    void OnSessionGone() override {}
    bool AskRestoreConnection() override;
    void ClearHostState() override;
    void ShowAllDisconnected() override;
    void RedrawTiles() override;
    void PrepareConnect() override;
    void ConnectEntry(const DeskEntryChoice* chosen) override;
    void ApplyLayout(int layoutType) override;
    uint32_t GetRetry() const override { return g_nRetry.load(); }
    uint32_t GetReconnectSeconds() const override;

    void CreateWindows();
    // The view's own commands; false when it has none for the id.
    bool OnViewCommand(int commandId);
    // The big window and the status window follow the camera and visibility
    // the services hold.
    void SyncBigWindow();
    void BlinkStep();
    CConnectionEntryMngr* Entries() const;

    CMainFrame& m_frame;
    Options m_options;
    std::shared_ptr<CViewSettings> m_settings;
    std::shared_ptr<CViewManager> m_pViewManager;
    std::shared_ptr<CViewServices> m_services;
    std::unique_ptr<CMonitorsConfiguration> m_pMonitors;
    std::unique_ptr<CKXNodara> m_pNodara;
    std::shared_ptr<CViewAudio> m_audio;
    // The window goes after the status window that uses it.
    std::unique_ptr<ICallWinWindow> m_pCallWinWnd;
    std::unique_ptr<CCallWin> m_pCallWin;
    // Goes before the status window, after the sessions.
    std::unique_ptr<CDeskCameraControl> m_cameraControl;
    std::unique_ptr<CVBigWnd> m_pBigWnd;
    std::shared_ptr<CConnectionMngr> m_pConnectionMngr;
    std::unique_ptr<CFullScreenList> m_pFullScreenList;
    // Outlives the full-screen windows, whose panels use it.
    std::unique_ptr<CDeskMenuPanels> m_menuPanels;
    // The task wizard and its exports (the task commands of the menu panel).
    std::unique_ptr<CTaskWizardDesk> m_taskWizard;
    // Snapshots and the snapshot manager.
    std::unique_ptr<CSnapshotDesk> m_snapshots;
    std::unique_ptr<IViewDialogs> m_dialogs;
    // Local playback; goes before the windows it draws into.
    std::unique_ptr<CViewPlayback> m_playback;
    // Dialogs over the video windows; goes first.
    std::unique_ptr<CDialogStacking> m_dialogStacking;
    std::unique_ptr<IPictureDialog> m_pictureDlg;
    // The camera window the open picture dialog adjusts (the large window may move on meanwhile).
    int m_nPictureWindow = -1;
    bool m_bCameraSearchOpen = false;
    // Outlives the full-screen windows, whose tool bars use it.
    std::unique_ptr<CDeskToolbars> m_toolbars;
    bool m_bChangePasswordOpen = false;
    bool m_bRemotePlaybackOpen = false;
    // The remote playback dialog and the archive wizard while they run.
    IRemotePlaybackWindow* m_pOpenPlayback = nullptr;
    IHostArchiveWizard* m_pOpenWizard = nullptr;
    CSessionEventTable m_events{*this};
    CDeskController m_desk{*this};
    CAlarmBlink m_blink;

    bool m_bLocked = false;
    bool m_recordingBoxOpen = false; // a recording failure box is open
    bool m_bWindowsIdle = true;
    bool m_bTwelveHourClock = false;
    bool m_bSnapshotControl = false;
    bool m_bDeferredStartDone = false;
};
