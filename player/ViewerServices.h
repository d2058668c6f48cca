#pragma once

#include "client/hostcomm/SessionServices.h"
#include "client/video/FullScreenServices.h"
#include "client/video/ViewManager.h"
#include "platform/messages/Message.h"

#include <mutex>

namespace kxviewer {

// What the player's view tells the shared code: the view's state as the
// user-interface thread last published it, and posts back to the view for
// whatever changes a window. The player has no hosts, no sessions and no
// recording: those answers are always "none". Any thread.
class CViewerServices : public ISessionServices, public IFullScreenServices, public IViewManagerHost {
public:
    struct State {
        int cameraCount = 16;
        bool playbackDialog = false;
        bool playbackDialogShown = false;
        bool playbackDialogDocked = false;
        // The big window's screen rectangle (left, top, right, bottom).
        std::array<int, 4> bigWindow{};
        int layoutMode = 0;
        bool fullScreen = false;
        int bigWindowCamera = 0;
        int32_t playState = 0;
        plat::SYSTEMTIME playTime{};
        FullScreenSettings settings;
    };

    // view: the view's message target (the posts of the messages below).
    explicit CViewerServices(plat::TargetId view);

    void Publish(const State& state);
    State Snapshot() const;

    // --- IVWndServices ---
    int GetCameraCount() const override { return Snapshot().cameraCount; }
    // The local-playback flag of the view is never set in the player.
    bool IsPlaybackMode() const override { return false; }
    bool IsRemotePlaybackOpen() const override { return false; }
    bool IsArchiveWizardOpen() const override { return false; }
    uint8_t GetLoginOption() const override { return 0; }
    bool IsMonitoring() const override { return false; }
    int GetLayoutMode() const override { return Snapshot().layoutMode; }
    bool IsFullScreenMode() const override { return Snapshot().fullScreen; }
    int GetBigWindowCamera() const override { return Snapshot().bigWindowCamera; }
    void SelectBigWindowCamera(int window) override;
    void RedrawBigWindow() override;
    void OnCameraUpdate(int window) override;
    bool IsRecording() const override { return false; }
    // The recording manager's thread never runs in the player: nothing to post to.
    void PostRecordFrame(int) override {}
    bool IsAnyConnected() const override { return false; }
    std::shared_ptr<CVWndSession> GetSessionAt(int) const override { return nullptr; }
    std::shared_ptr<CVWndSession> GetSessionBySystemId(uint32_t) const override { return nullptr; }

    // --- ISessionServices (no sessions in the player) ---
    bool IsGroupMode() const override { return false; }
    bool IsHostCheckMode() const override { return false; }
    double GetProgramVersion() const override { return 0; }
    int GetMonitoringMode() const override { return 0; }
    int32_t GetMonitoringValue622() const override { return 0; }
    uint32_t GetMonitoringValue322() const override { return 0; }
    uint8_t GetHighResolution() const override { return 0; }
    bool IsAcceleratedMode() const override { return false; }
    void RefreshAllWindows() override;
    void SetHostCounts(int, int) override {}
    void SetHostAudioOn() override {}
    void SetOperatorAudioAllowed() override {}
    void StartRecording(uintptr_t) override {}
    // The player sets no current-time line in the recording status bar.
    void SetCurrentTime(const plat::SYSTEMTIME&) override {}
    bool IsCameraInFullScreen(int) const override { return Snapshot().fullScreen; }
    std::array<int, 4> GetQuadCameras() const override { return quadCameras(); }
    void StoreHostCameraRecord(const std::string&, int, const HostCameraRecord&) override {}

    // --- IFullScreenServices ---
    FullScreenSettings GetSettings() const override { return Snapshot().settings; }
    bool IsDeskLocked() const override { return false; }
    int32_t GetPlayState() const override { return Snapshot().playState; }
    plat::SYSTEMTIME GetPlayTime() const override { return Snapshot().playTime; }
    bool CanControlCamera(int) const override { return false; }
    std::array<int32_t, 64> GetMonitorCameraMap(int) const override;
    std::string GetString(uint32_t id) const override;
    // The player's layout manager is its own; the desk's is not there.
    std::shared_ptr<::CViewManager> GetViewManager() const override { return nullptr; }
    int GetCopiedCamera() const override { return -1; }
    void SetCopiedCamera(int) override {}
    std::vector<SavedView> GetSavedViews() const override { return {}; }
    void SetAcceleratedMode(bool) override {}
    void SendCameraSettings(int) override {}
    void CameraWindowCommand(int, int) override {}
    void AddSnapshot(int camera) override;
    void ShowCameraSearch(int) override {}
    void TriggerDigitalOutput(int) override {}
    bool HasPlaybackDialog() const override { return Snapshot().playbackDialog; }
    bool IsPlaybackDialogShown() const override { return Snapshot().playbackDialogShown; }
    void ShowPlaybackDialog(bool show) override;

    // --- IViewManagerHost (the player has no status window and no hosts) ---
    void ShowStatusWindow(bool) override {}
    void ShowBigWindow(bool show) override;
    void ShowCameraWindow(int window, bool show) override;
    bool IsAnyLoggedIn() const override { return false; }
    void SendFrameTypesToAll() override {}
    bool BigWindowContains(int screenX, int screenY) const override;
    void ZoomBigWindowByWheel(int delta) override;
    bool IsPlaybackDialogDocked() const override { return Snapshot().playbackDialogDocked; }
    void DockPlaybackDialog() override;
    void FloatPlaybackDialog(const std::string& title) override;

    // The quad cells' cameras as the view last published them.
    std::array<int, 4> quadCameras() const;
    void SetQuadCameras(const std::array<int, 4>& cameras);

private:
    const plat::TargetId m_view;
    mutable std::mutex m_lock;
    State m_state;
    std::array<int, 4> m_quad{0, 1, 2, 3};
};

} // namespace kxviewer
