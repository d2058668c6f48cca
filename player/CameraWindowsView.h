#pragma once

#include "player/CameraPlaybackLink.h"
#include "player/CameraWindowHost.h"
#include "player/ViewerView.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace kxviewer {

class CMainFrame;

// The frame's view as far as the camera windows go: it owns the 64 camera
// windows and the big window, keeps the display settings they read, shows the
// six-window view (two columns of three beside the big window), and hands the
// windows' playback pictures to a playback engine through PlaybackLink().
// Opening files, the playback dialog and the other layouts come with the
// player's full view, which takes over this class's place in the frame.
class CCameraWindowsView : public QWidget, public IViewerView, public ICameraWindowHost {
public:
    static constexpr int kCameraWindows = 64;
    static constexpr int kVisibleSlots = 6;

    explicit CCameraWindowsView(CMainFrame* frame, QWidget* parent = nullptr);
    ~CCameraWindowsView() override;

    // IViewerView
    QWidget* Widget() override { return this; }
    int GetTheme() const override { return m_nTheme; }
    bool OnCommand(int commandId) override;
    bool OnUpdateCommand(ui::CmdUI& cmd) override;
    void ShowViewsMenu(QPoint screenPoint) override;
    void CloseForExit() override {}

    // ICameraWindowHost
    int GetWindowCountIndex() const override { return m_nWindowCountIndex; }
    int GetLayoutMode() const override { return 0; }
    bool IsFullScreen() const override { return false; }
    int GetPlaySpeed() const override { return m_playSpeed ? m_playSpeed() : 0; }
    std::string GetNotRecordedText() const override { return m_strNotRecorded; }
    QFont GetOsdFont() const override { return m_osdFont; }
    CVWnd* GetCameraWindow(int n) const override;
    CVBigWnd* GetBigWnd() const override { return m_pBigWnd; }
    void RedrawLayoutWindows(int) override {}
    void SwitchToFullScreen() override {}
    void OnSelectedCamera(int camera) override;

    // The engine's side of the windows.
    const std::shared_ptr<CCameraPlaybackLink>& PlaybackLink() const { return m_link; }
    // Where the speed factor of the windows' speed text comes from (the playback engine).
    void SetPlaySpeedSource(std::function<int()> source) { m_playSpeed = std::move(source); }
    // Where the big window's selection sends recorded sound (the playback engine).
    void SetSoundChannelSink(std::function<void(int)> sink) { m_soundChannel = std::move(sink); }
    // Copies the big window's selected camera to the clipboard with the caption.
    bool CopySnapshot(const std::string& caption);
    // The snapshot caption while a playback dialog exists (its play time).
    void SetSnapshotCaptionSource(std::function<std::string()> source) { m_snapshotCaption = std::move(source); }

private:
    void PlaceWindows();

    CMainFrame* m_pFrame;
    int m_nTheme = 0;
    int m_nWindowCountIndex = 1;
    std::string m_strNotRecorded;
    QFont m_osdFont;
    std::array<CVWnd*, kCameraWindows> m_apCamWnd{};
    CVBigWnd* m_pBigWnd = nullptr;
    std::shared_ptr<CCameraPlaybackLink> m_link;
    std::function<int()> m_playSpeed;
    std::function<void(int)> m_soundChannel;
    std::function<std::string()> m_snapshotCaption;
};

} // namespace kxviewer
