#pragma once

#include "client/video/BaseWnd.h"
#include "client/video/OutlinedText.h"
#include "client/view/RemotePlaybackRules.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <span>
#include <vector>

class CRemoteFullScreen;
class IOmniDewarper;
struct VWndCameraState;

// One video window of remote playback. It has no picture of its own: it
// draws the playback picture the session decoded into the camera window of
// its camera number (under that window's playback lock), dewarped when that
// applies, with the camera name, the frame time, the speed note and the
// selection frame on top. Drawing renders a back buffer and asks for a
// repaint; painting only copies it.
//
// Threads: OnFrame runs on session workers (the owner holds its window lock)
// and only stores the frame's time and flag under m_frameLock and posts a
// coalesced WTM_REMOTEFRAME; everything else runs on the user-interface thread.
class CRemoteWnd : public CBaseWnd {
public:
    static constexpr ui::UINT WTM_REMOTEFRAME = 0x513;
    static constexpr ui::UINT kDragTimer = 1807;
    static constexpr uint32_t kDragPeriodMs = 50;
    static constexpr int kNoCameraMenuId = 1000;
    static constexpr int kDewarpMenuId = 3088;
    static constexpr int kCameraMenuBase = 1001;

    CRemoteWnd(CRemoteFullScreen& owner, const QRect& rect, int index);
    ~CRemoteWnd() override;

    int GetIndex() const { return m_index; }
    // The camera window whose playback picture is shown.
    int GetCamera() const { return m_camera.load(); }
    void SetCamera(int camera) { m_camera = camera; }
    void SetCaption(const std::string& caption);
    std::string GetCaption() const { return m_caption; }
    void SetDrawRect(const QRect& rect) { m_ownRect = rect; }
    const QRect& GetDrawRect() const { return m_ownRect; }
    void SetSelected(bool on) { m_selected = on; }
    bool IsSelected() const { return m_selected; }
    bool IsMaximized() const { return m_maximized; }
    void ToggleMaximize();
    bool GetDewarping() const { return m_dewarping; }
    void ToggleDewarping() { m_dewarping = !m_dewarping; }

    // Session worker: a frame for this window's camera (the time only when
    // the host gave one). Posts one draw however many frames come before it runs.
    void OnFrame(bool present, const std::optional<plat::SYSTEMTIME>& time);
    bool IsFramePending() const;
    plat::SYSTEMTIME GetFrameTime() const;

    // Draws the window now.
    void DrawFrame();
    int GetDrawCount() const { return m_drawCount; }

    bool IsCameraLive() const;
    bool IsDewarpCamera() const;
    // Dewarping applies to the picture shown now.
    bool DewarpApplies() const;
    void ZoomByWheel(int delta);
    // The 'Z' and 'X' keys (down or up) from the owner's key filter.
    void HandleZoomKey(int key, bool down);
    bool CopyToClipboard(const std::string& title);
    // The picture as copied (tests): the picture at its own size with the title.
    QImage CopyPicture(const std::string& title);

    // The steering sent to the dewarper, for tests: command, speed.
    const std::vector<std::pair<int, int>>& SentSteering() const { return m_sent; }

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void OnTimer(ui::UINT timerId) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Render(QPainter& painter, const CRect& client);
    // The window's dewarped view of a picture into m_dewarpBuffer (640 x 480,
    // its header in out); false without a dewarper.
    bool Dewarp(const BITMAPINFOHEADER& header, std::span<const uint8_t> bits, const VWndCameraState& state,
                BITMAPINFOHEADER& out);
    void DrawOverlay(QPainter& painter, rplay::CCornerStack& corners, int corner, const COutlinedText& text,
                     const CRect& client);
    // Sends a dewarp command when dewarping applies (the dewarper made on first use).
    void SendSteering(int command, int speed);
    void OnRightButton(const QPoint& at);

    CRemoteFullScreen& m_owner;
    const int m_index;
    std::atomic<int> m_camera;
    std::string m_caption;
    QRect m_ownRect;
    bool m_selected = false;
    bool m_maximized = false;
    bool m_dewarping = true;

    // The overlay texts as last drawn (user-interface thread): rendered again
    // only when the caption, the second shown or the speed change.
    QFont m_captionFont;
    COutlinedText m_captionText;
    COutlinedText m_timeText;
    COutlinedText m_speedText{false};

    mutable std::mutex m_frameLock; // guards the two below
    plat::SYSTEMTIME m_frameTime{};
    bool m_hasPicture = false;

    // A right press found a draw queued: that draw is dropped.
    bool m_dropQueuedFrame = false;
    int m_drawCount = 0;

    std::unique_ptr<IOmniDewarper> m_dewarper;
    std::vector<uint8_t> m_dewarpBuffer;
    QPoint m_dragStart;
    int m_dragCommand = rplay::kDewarpStop;
    int m_dragSpeed = 0;
    bool m_dragging = false;
    std::vector<std::pair<int, int>> m_sent;
};
