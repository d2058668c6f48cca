#pragma once

#include "platform/time/SystemTime.h"
#include "ui/PopupMenu.h"
#include "ui/Window.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CRemoteWnd;
class IRemoteViewHost;

// What the remote layout and its windows need of the remote playback dialog.
// User-interface thread, except GetSpeed (atomic).
class IRemotePlaybackOwner {
public:
    virtual ~IRemotePlaybackOwner() = default;
    virtual IRemoteViewHost& Host() = 0;
    // A host older than 5.14: one camera at a time, chosen in the combo box.
    virtual bool IsSingleCameraMode() const = 0;
    virtual std::string GetCameraTitle(int camera) const = 0;
    virtual int GetSpeed() const = 0;
    virtual void SelectCamera(int camera) = 0;
    virtual void SendCamera(int camera) = 0;
    virtual void SendCameraSelection(const std::array<uint8_t, 64>& shown) = 0;
    virtual void SetTimeText(const plat::SYSTEMTIME& time) = 0;
};

// The remote playback layout: up to 64 remote windows in the grid of a
// full-screen layout type (no margin, no kept ratio), their context menu,
// the routing of each played frame to the windows that show its camera, and
// the cameras on screen reported to the dialog.
//
// Lock order: m_lock (the window array), then a window's frame lock. Session
// workers take m_lock in OnPlayFrame; the user-interface thread takes it while
// a layout creates and places windows. Windows are created on first use and
// live as long as this window, so nothing frees one a worker may be using.
class CRemoteFullScreen : public QWidget, public ui::Window {
public:
    static constexpr int kMaxWindows = 64;
    static constexpr int kMaximizedMenu = 3094;
    static constexpr int kLayoutMenu = 2184;
    static constexpr int kCameraCommandBase = 10000;
    static constexpr int kFullScreenCommand = 1000;
    static constexpr int kCopyCameraCommand = 3107;
    static constexpr int kPasteCameraCommand = 3108;
    static constexpr int kSnapshotCommand = 32829;
    static constexpr int kDewarpCommand = 2442;

    CRemoteFullScreen(IRemotePlaybackOwner& owner, QWidget* parent, const QRect& rect);
    ~CRemoteFullScreen() override;

    IRemotePlaybackOwner& Owner() { return m_owner; }

    void ApplyLayout(int layoutType);
    int GetLayoutType() const { return m_layoutType; }
    int GetWindowCount() const { return m_windowCount; }
    // The window at an index, when it was created.
    CRemoteWnd* GetWnd(int index) const;

    // The context menu of a window (built, then tracked).
    ui::PopupMenu BuildCameraMenu(int window);
    void ShowCameraMenu(const QPoint& screenPoint, int window);
    bool OnMenuCommand(int commandId);

    // Session worker: a played frame for a camera.
    void OnPlayFrame(bool present, const plat::SYSTEMTIME& time, int camera);

    void SelectWindow(int window);
    int GetSelectedWindow() const;
    void ShowOthers(int window, bool hide);
    void UpdateShownCameras();
    void ShowPlayTime(const plat::SYSTEMTIME& time);
    // The frame of one window, titled with its time; false when it has none.
    bool CopyToClipboard(int window);
    // Every window draws its picture and notes again.
    void RedrawAll();
    // A wheel turn at a point of this window's client area.
    void OnMouseWheel(int delta, const QPoint& at);
    // Keys for the selected window's zoom.
    void HandleKey(int key, bool down);

    // Titles of the windows showing a camera change with the dialog's names.
    void SetCaptions(int camera, const std::string& title);
    // An old host: window 0 shows this camera.
    void SetSingleCamera(int camera, const std::string& title);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    IRemotePlaybackOwner& m_owner;
    mutable std::mutex m_lock;
    std::array<std::unique_ptr<CRemoteWnd>, kMaxWindows> m_windows;
    std::array<QRect, kMaxWindows> m_rects;
    int m_copiedCamera = -1;
    int m_layoutType = 0;
    int m_menuWindow = 0;
    int m_windowCount = 0;
    // The camera windows in use, as the last layout saw them (read by workers).
    std::atomic<int> m_cameraCount{0};
};
