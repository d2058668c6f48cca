#pragma once

#include "client/hostcomm/SessionOwners.h"
#include "client/hostcomm/SessionServices.h"
#include "client/video/FullScreenServices.h"
#include "client/video/ViewManager.h"
#include "client/view/HostControlRules.h"
#include "platform/messages/Message.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CConnectionEntryMngr;
class CConnectionMngr;
class CDeskCounts;
class CViewSettings;

// Messages the services post to the main view's own target.
inline constexpr plat::UINT WTM_VIEWREFRESH = 0x5C0; // a host's system information: idle -> live
inline constexpr plat::UINT WTM_VIEWALARM = 0x5C1;   // wParam the alarmed camera window
inline constexpr plat::UINT WTM_VIEWSNAPSHOT = 0x5C3;  // wParam the camera window of a full-screen window's snapshot command
inline constexpr plat::UINT WTM_VIEWBIGWINDOW = 0x5C2; // the big window's camera or picture, or the visibility of it or the status window, changed
inline constexpr plat::UINT WTM_VIEWCAMERASEARCH = 0x5C4; // wParam the camera window a full-screen window's pick list is for
inline constexpr plat::UINT WTM_VIEWCAMERACOMMAND = 0x5C5; // wParam the camera window, lParam its menu command
inline constexpr plat::UINT WTM_VIEWPICTUREDIALOG = 0x5C6; // wParam 1 open the picture dialog, 0 close it

// The main view as sessions, camera windows, full-screen windows and the view
// manager see it. Installed by the view for the whole run and held by them
// through shared ownership, so it never points back at the view: whatever
// must run on the user-interface thread is posted to the view's target, and
// what workers write (the host-state mirror, the camera map) is kept here
// under its own lock.
//
// Locks: m_lock is held only to copy values in or out, and around a store
// into the directory (whose own lock comes after it). The playback
// flag has its own lock (the view's lock B); the remote-playback and archive
// wizard seams are guarded by locks D and A, held while their callers run
// (session workers): the dialog and the wizard never wait for the
// user-interface thread inside those calls. D and A are never held together.
class RecStatState;

class CViewServices : public ISessionServices,
                      public IFullScreenServices,
                      public ISessionOwners,
                      public IViewManagerHost {
public:
    // `counts`: the desk's camera and output counts, which the sessions'
    // system information sets outside group mode.
    CViewServices(std::shared_ptr<CViewSettings> settings, std::shared_ptr<CViewManager> viewManager,
                  plat::TargetId viewTarget, double programVersion, std::shared_ptr<CDeskCounts> counts);

    void SetConnectionMngr(std::weak_ptr<CConnectionMngr> manager);
    void SetEntryMngr(CConnectionEntryMngr* entries);
    // Host audio, once the view routes it (session threads; a call in
    // progress keeps what the sink holds).
    void SetAudioSink(std::function<void(std::vector<uint8_t>, uint32_t)> sink);
    // Told when a session turned its host's audio on (true) or allowed the
    // operator's audio to its host (false) (session thread).
    void SetAudioSwitchHandler(std::function<void(bool receive)> handler);
    // The status window's PTZ forwarders the sessions and the tiles reach:
    // queue is called on session threads, the rest on the user-interface
    // thread. Empty members do nothing.
    struct PTZHandlers {
        std::function<void(int32_t code, int32_t hostCamera, const std::string& text)> queue;
        std::function<void(int camera)> show;
        std::function<void()> hide;
        std::function<void(int camera)> select;
        std::function<void(int32_t code, int camera, const std::string& text)> send;
        std::function<void()> bringForward;
    };
    void SetPTZHandlers(PTZHandlers handlers);
    // The large window as the view manager's wheel reaches it
    // (user-interface thread). Empty members: not there.
    struct BigWindowHandlers {
        std::function<bool(int screenX, int screenY)> contains;
        std::function<void(int delta)> zoomByWheel;
    };
    void SetBigWindowHandlers(BigWindowHandlers handlers);

    // --- The view's own state, shared with the workers ---
    void SetPlaybackMode(bool on);
    void SetLocked(bool locked) { m_bLocked = locked; }
    void SetCameraMapEntryValue(int map, int entry, int value);
    void ResetCameraMap();
    HostStateMirror GetMirror() const;
    // Disconnecting: the switches and rights go, right 279 and the outputs stay.
    void ClearMirror();
    void SetPictureAdjust(bool on);
    // The open remote playback dialog (under lock D) and host archive wizard
    // (under lock A) the sessions feed; null when closed. Setting null waits
    // for a session's call in progress.
    void SetRemotePlayback(IRemotePlaybackDlg* dialog);
    void SetArchiveWizard(IHostRecWizard* wizard);
    // The local playback dialog as the windows reach it (user-interface
    // thread); none while local playback is closed.
    struct PlaybackDialogHooks {
        std::function<bool()> isShown;
        std::function<void(bool)> show;
        std::function<bool()> isDocked;
        std::function<void()> dock;
        std::function<void(const std::string&)> floatUp;
    };
    void SetPlaybackDialog(std::shared_ptr<PlaybackDialogHooks> hooks);
    // The dialog's speed and shown play time, for the tiles' threads.
    void SetPlayState(int32_t speed, const plat::SYSTEMTIME& time);
    // Runs action under lock B when the view is in playback mode; false when not.
    bool WithPlaybackMode(const std::function<void()>& action);

    // --- IVWndServices ---
    int GetCameraCount() const override;
    bool IsPlaybackMode() const override;
    bool IsRemotePlaybackOpen() const override { return m_bRemotePlaybackOpen.load(); }
    bool IsArchiveWizardOpen() const override { return m_bArchiveWizardOpen.load(); }
    uint8_t GetLoginOption() const override { return 0; }
    bool IsMonitoring() const override;
    int GetLayoutMode() const override;
    bool IsFullScreenMode() const override;
    int GetBigWindowCamera() const override { return m_nBigWindowCamera.load(); }
    void SelectBigWindowCamera(int window) override;
    void RedrawBigWindow() override;
    void OnCameraUpdate(int window) override;
    bool IsRecording() const override;
    void PostRecordFrame(int window) override;
    bool IsAnyConnected() const override;
    std::shared_ptr<CVWndSession> GetSessionAt(int position) const override;
    std::shared_ptr<CVWndSession> GetSessionBySystemId(uint32_t systemId) const override;

    // --- ISessionServices ---
    bool IsGroupMode() const override;
    bool IsHostCheckMode() const override;
    double GetProgramVersion() const override { return m_dProgramVersion; }
    int GetMonitoringMode() const override;
    int32_t GetMonitoringValue622() const override { return 0; }
    uint32_t GetMonitoringValue322() const override { return 0; }
    uint8_t GetHighResolution() const override;
    bool IsAcceleratedMode() const override { return m_bAccelerated.load(); }
    void RefreshAllWindows() override;
    void SetHostCounts(int cameras, int outputs) override;
    void SetHostAudioOn() override;
    void SetOperatorAudioAllowed() override;
    void StartRecording(uintptr_t value) override;
    // Only stored: the recording bar shows it at its next tick.
    void SetCurrentTime(const plat::SYSTEMTIME& time) override;
    void SetRecStat(std::shared_ptr<RecStatState> recStat);
    bool IsCameraInFullScreen(int window) const override;
    std::array<int, 4> GetQuadCameras() const override;
    void StoreHostCameraRecord(const std::string& hostName, int camera, const HostCameraRecord& record) override;

    // --- IFullScreenServices ---
    FullScreenSettings GetSettings() const override;
    bool IsDeskLocked() const override { return m_bLocked.load(); }
    int32_t GetPlayState() const override { return m_nPlaySpeed.load(); }
    plat::SYSTEMTIME GetPlayTime() const override;
    bool CanControlCamera(int camera) const override;
    std::array<int32_t, 64> GetMonitorCameraMap(int monitorIndex) const override;
    std::string GetString(uint32_t id) const override;
    std::shared_ptr<CViewManager> GetViewManager() const override { return m_viewManager; }
    int GetCopiedCamera() const override { return m_nCopiedCamera.load(); }
    void SetCopiedCamera(int camera) override { m_nCopiedCamera = camera; }
    std::vector<SavedView> GetSavedViews() const override;
    void SetAcceleratedMode(bool on) override { m_bAccelerated = on; }
    void SendCameraSettings(int camera) override;
    // Posted to the view (WTM_VIEWCAMERACOMMAND, wParam the window, lParam the command).
    void CameraWindowCommand(int camera, int command) override;
    // Passed on to the view, which keeps the snapshot manager.
    void AddSnapshot(int camera) override;
    void ShowCameraSearch(int window) override;
    void TriggerDigitalOutput(int output) override;
    bool HasPlaybackDialog() const override { return PlaybackDialog() != nullptr; }
    bool IsPlaybackDialogShown() const override;
    void ShowPlaybackDialog(bool show) override;
    void ShowPTZPage(int camera) override;
    void BringPTZPageForward() override;
    void HidePTZPage() override;
    void SelectPTZCamera(int camera) override;
    void SendPTZCommand(int32_t code, int camera, const std::string& text) override;
    void GetPTZSpeedRange(int protocol, int& minSpeed, int& maxSpeed) const override;
    bool CanAdjustPicture() const override;
    int GetConnectionState() const override;
    bool IsPictureDialogOpen() const override { return m_bPictureDialogOpen.load(); }
    // Posted to the view (WTM_VIEWPICTUREDIALOG, wParam 1 open, 0 close).
    void ShowPictureDialog() override;
    void ClosePictureDialog() override;
    // The view opened (true) or closed the picture adjustment dialog.
    void SetPictureDialogOpen(bool open) { m_bPictureDialogOpen = open; }

    // --- ISessionOwners ---
    // Posts WTM_VIEWALARM with the window and the alarm kind (lParam).
    void OnAlarm(int window, int kind) override;
    void SetViewHostSettings(const HostSettingsCopy& values) override;
    void SetViewAccessSettings(const AccessSettingsCopy& values) override;
    void SetViewOutput(int output, uint8_t state, const std::string& name, uint8_t flag) override;
    void QueuePTZCommand(int32_t ptzCode, int32_t hostCamera, const std::string& text) override;
    void OnAudioReceived(std::vector<uint8_t> block, uint32_t format) override;
    bool WithRemotePlayback(const std::function<void(IRemotePlaybackDlg&)>& use) override;
    bool WithArchiveWizard(const std::function<void(IHostRecWizard&)>& use) override;

    // --- IViewManagerHost ---
    void ShowStatusWindow(bool show) override;
    bool IsStatusWindowShown() const { return m_bStatusWindowShown.load(); }
    void ShowBigWindow(bool show) override;
    bool IsBigWindowShown() const { return m_bBigWindowShown.load(); }
    // The view took the last WTM_VIEWBIGWINDOW: the next change posts again.
    void OnBigWindowSynced() { m_bBigWindowPosted = false; }
    void ShowCameraWindow(int, bool) override {}
    bool IsAnyLoggedIn() const override { return IsAnyConnected(); }
    void SendFrameTypesToAll() override;
    bool BigWindowContains(int screenX, int screenY) const override;
    void ZoomBigWindowByWheel(int delta) override;
    bool IsPlaybackDialogDocked() const override;
    void DockPlaybackDialog() override;
    void FloatPlaybackDialog(const std::string& title) override;

private:
    std::shared_ptr<CConnectionMngr> Manager() const;
    std::shared_ptr<PlaybackDialogHooks> PlaybackDialog() const;

    const std::shared_ptr<CViewSettings> m_settings;
    const std::shared_ptr<CViewManager> m_viewManager;
    const plat::TargetId m_viewTarget;
    const double m_dProgramVersion;

    const std::shared_ptr<CDeskCounts> m_counts;
    std::atomic<int> m_nBigWindowCamera{-1};
    std::atomic<bool> m_bBigWindowShown{false};
    std::atomic<bool> m_bStatusWindowShown{false};
    std::atomic<bool> m_bBigWindowPosted{false}; // one notice in the queue at a time
    std::atomic<int> m_nCopiedCamera{-1};
    std::atomic<bool> m_bAccelerated{false};
    std::atomic<bool> m_bLocked{false};
    std::atomic<bool> m_bPictureDialogOpen{false};

    mutable std::mutex m_playbackLock; // lock B
    bool m_bPlayback = false;
    std::atomic<int32_t> m_nPlaySpeed{0};
    // Under m_lock: the dialog's hooks and its shown play time.
    std::shared_ptr<PlaybackDialogHooks> m_playbackDialog;
    plat::SYSTEMTIME m_playTime{};
    std::mutex m_remotePlaybackLock; // lock D
    IRemotePlaybackDlg* m_pRemotePlayback = nullptr;
    std::atomic<bool> m_bRemotePlaybackOpen{false};
    std::mutex m_wizardLock; // lock A
    IHostRecWizard* m_pArchiveWizard = nullptr;
    std::atomic<bool> m_bArchiveWizardOpen{false};

    mutable std::mutex m_lock; // leaf: the values below
    std::shared_ptr<RecStatState> m_recStat;
    std::weak_ptr<CConnectionMngr> m_manager;
    CConnectionEntryMngr* m_pEntries = nullptr;
    std::function<void(std::vector<uint8_t>, uint32_t)> m_audioSink;
    std::function<void(bool)> m_audioSwitch;
    PTZHandlers m_ptz;
    BigWindowHandlers m_bigWindow;
    HostStateMirror m_mirror;
    std::array<std::array<int32_t, 64>, 8> m_cameraMap{};
};
