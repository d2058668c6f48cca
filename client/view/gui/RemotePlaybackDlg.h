#pragma once

#include "client/view/RemotePlaybackRules.h"
#include "client/view/ViewDialogs.h"
#include "client/view/gui/RemoteFullScreen.h"
#include "ui/Dialog.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

class IRemoteViewHost;
class CKXCommRemote;

namespace ui {
class ToolBar;
}

// The remote playback dialog: plays the one connected host's recordings in
// remote windows. It sends the host start and stop, the camera or camera set,
// mode and speed and the time to go to; the host's answers drive the check
// marks, the camera titles and the "Recording not found" question.
//
// Threads: the session calls (IRemotePlaybackDlg) come on session workers
// under the view's lock D; they take only calls from the dialog's own session,
// copy what they got and post it to the user-interface thread, except frames,
// which go straight to the layout (it only stores and posts). Everything
// else runs on the user-interface thread.
class CRemotePlaybackDlg : public ui::Dialog, public IRemotePlaybackWindow, public IRemotePlaybackOwner {
public:
    static constexpr uint32_t kTemplateId = 2027;
    static constexpr int kTimeTextId = 2025;
    static constexpr int kStatusId = 2023;
    static constexpr int kTimePickerId = 1270;
    static constexpr int kDatePickerId = 1269;
    static constexpr int kCameraComboId = 2010;
    static constexpr int kGoId = 1271;
    static constexpr int kToolBarId = 2031;
    static constexpr uint32_t kNotFoundTextId = 252;
    static constexpr uint32_t kPlaybackCaptionId = 184;
    // Hosts from this version play the layout's cameras.
    static constexpr double kLayoutHostVersion = 5.14;

    CRemotePlaybackDlg(std::unique_ptr<IRemoteViewHost> host, QWidget* parent);
    ~CRemotePlaybackDlg() override;

    // --- IRemotePlaybackWindow ---
    void RunModal() override;
    void OnHostLost(uint64_t clientId) override;

    // --- IRemotePlaybackDlg (session workers, under lock D) ---
    void SetCurrentCamera(uint64_t clientId, int window) override;
    void OnPlayFrame(uint64_t clientId, bool present, const plat::SYSTEMTIME& time, int window) override;
    void SetCameraName(uint64_t clientId, int camera, const std::string& title) override;
    void SetPlayState(uint64_t clientId, int state) override;
    void PostPlayCommand(uint64_t clientId, std::array<uint8_t, 16> time) override;

    // --- IRemotePlaybackOwner ---
    IRemoteViewHost& Host() override { return *m_host; }
    bool IsSingleCameraMode() const override { return m_oldHost; }
    std::string GetCameraTitle(int camera) const override;
    int GetSpeed() const override { return m_speed.load(); }
    void SelectCamera(int camera) override;
    void SendCamera(int camera) override;
    void SendCameraSelection(const std::array<uint8_t, 64>& shown) override;
    void SetTimeText(const plat::SYSTEMTIME& time) override;

    // Takes the one connected host's session and holds host audio back; false
    // (nothing to play from) without a single session. RunModal starts with it.
    bool BeginSession();
    void EndSession();

    // The main view's snapshot title: an old host's camera and time.
    std::string GetFrameTitle() const override;
    bool CopyToClipboard() override;
    // Ends the dialog as Cancel does (the host's session was lost).
    void Close();

    CRemoteFullScreen* GetFullScreen() const { return m_fullScreen.get(); }
    ui::ToolBar* GetToolBar() const { return m_toolBar; }
    int GetPlayState() const { return m_playState; }
    std::string GetTimeText() const { return m_timeText; }
    uint64_t GetClientId() const { return m_clientId.load(); }

    // UI thread: the host refused a time (the posted question runs this).
    void OnBadTime(const plat::SYSTEMTIME& hostTime);
    void PressTransport(int buttonId);
    void Go();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnNotify(int id, int code) override;
    void done(int result) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::shared_ptr<CKXCommRemote> Session() const;
    // The window a snapshot takes: the selected one, else the first.
    int SnapshotWindow() const;
    CRemoteWnd* SnapshotWnd() const;
    void ShowPlayState();
    void ApplyCameraName(int camera, const std::string& title);

    std::unique_ptr<IRemoteViewHost> m_host;
    std::unique_ptr<CRemoteFullScreen> m_fullScreen;
    // m_fullScreen as the session's workers see it (OnPlayFrame): set once it is built.
    std::atomic<CRemoteFullScreen*> m_frameTarget{nullptr};
    ui::ToolBar* m_toolBar = nullptr;
    std::atomic<uint64_t> m_clientId{0};
    bool m_hasSession = false;
    std::array<std::string, rplay::kMaxCameras> m_cameraNames;
    std::string m_timeText;
    int m_playState = 0;
    rplay::CTransport m_transport;
    std::atomic<int> m_speed{1};
    bool m_oldHost = false;
    bool m_stopped = false;
};
