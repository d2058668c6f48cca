#pragma once

#include "client/playback/PlayerServices.h"
#include "client/video/BaseWnd.h"
#include "client/video/VWndDewarpers.h"
#include "player/ViewerRules.h"
#include "ui/PopupMenu.h"

#include <QImage>

#include <memory>
#include <span>
#include <string>

namespace kxviewer {

class ICameraWindowHost;

// Messages of the player's camera windows.
inline constexpr ui::UINT WTM_CAMERA_REFRESH = plat::WM_USER + 0x7F2; // the picture came or went
inline constexpr ui::UINT WTM_CAMERA_CAPTION = plat::WM_USER + 0x7F3; // lParam: std::string* (owned)

// Commands of the camera window's menu.
enum CameraWindowCommand : int {
    ID_SETUP_FISHEYE = 2062,
    ID_FISHEYE_ON_OFF = 2063,
    ID_SETUP_PANOMORPH = 2064,
    ID_PANOMORPH_ON_OFF = 2065,
};

// One camera channel of the open file: the playback engine hands each decoded
// frame over in the window's playback picture and posts WTM_PLAYFRAME; the
// window copies the frame (under the picture's lock) and draws it with its
// digital zoom, fisheye or panomorph dewarping, the speed text and its
// caption. It also keeps the camera's lens settings and copies its picture to
// the clipboard. User-interface thread only; the engine holds the picture, never
// the window.
class CVWnd : public CBaseWnd {
public:
    static constexpr int kDefaultWidth = 160;
    static constexpr int kDefaultHeight = 147;
    static constexpr int kCaptionStrip = 26;

    CVWnd(ICameraWindowHost& host, int number, QWidget* parent);
    ~CVWnd() override;

    // The picture the playback engine writes (its target is this window).
    const std::shared_ptr<CPlaybackPicture>& GetPlaybackPicture() const { return m_picture; }

    // The frame as last taken from the engine.
    std::span<const uint8_t> GetFrameBits();
    const BITMAPINFOHEADER& GetBitmapInfo() const { return m_frameHeader; }
    uint32_t GetFrameBufferBytes() { return GetFrameBufferCapacity(); }
    bool HasPicture() const { return m_bHasPicture; }
    // The player's camera windows always show a camera.
    bool IsShowingCamera() const { return true; }
    int GetNumber() const { return m_nNumber; }
    int GetCamera() const { return m_nCamera; }

    bool IsWarpingActive() const;
    bool IsIMVLensOn() const { return m_lens.panomorphOn; }
    bool IsDewarpOn() const { return m_lens.fisheyeOn || m_lens.panomorphOn; }
    const LensSettings& GetLens() const { return m_lens; }

    // An empty text becomes one blank.
    void SetCaption(const std::string& text);
    std::string GetCaption() const { return m_strCaption; }

    // The picture to show: dewarped when a dewarping is on, else the frame.
    std::span<const uint8_t> GetDisplayImage();
    const BITMAPINFOHEADER& GetDisplayHeader() const;

    void SendPTZCommand(int command, int speed);
    void MoveIMVView(int command, int speed);

    // Takes the engine's newest frame and draws the window again.
    void Redraw();
    void RecalcRects();
    // The picture shown now, as a top-down copy (clipboard, tests).
    QImage DisplayImage();
    // The same without a copy, rows bottom-up (see DibView); valid until the
    // window takes its next frame.
    QImage DisplayView();

    int GetZoom() const { return m_nZoom; }
    void SetZoom(int zoom);
    QPoint GetZoomPoint() const { return m_zoomPoint; }
    void SetZoomPoint(QPoint point) { m_zoomPoint = point; }
    // Where the picture goes, in window coordinates.
    const IntRect& GetDrawingRect() const { return m_rcDrawing; }
    // The zoomed part of the picture, in picture coordinates.
    QRect ZoomSourceRect(const QSize& picture) const;

    // The picture with the caption at its bottom right; false when there is no picture.
    bool CopyToClipboard(const std::string& caption);
    // What CopyToClipboard puts there.
    QImage ClipboardPicture(const std::string& caption);

    void SaveFishLensSettings();
    void LoadFishLensSettings();

    // "Setup Fish Eye Lense": the dewarper's lens dialog over the current
    // frame; a chosen lens is applied and stored. False when nothing changed
    // (a frame too small to dewarp, no dewarper, the dialog cancelled).
    bool SetupFishEyeLens();
    // "Setup ImmerVision Lens": the panomorph lens dialog of this window; on OK
    // the window's panomorph view takes the new view type and mount. False
    // when the dialog was cancelled.
    bool SetupPanomorphLens();

    // The right-button menu as it would open now.
    ui::PopupMenu BuildContextMenu() const;
    bool OnCommand(int commandId);

    // Drawings made so far (tests and figures).
    int RedrawCount() const { return m_nRedraws; }

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Copies the engine's frame; false when its lock could not be had.
    bool TakePlayedFrame();
    void Render();
    bool IsSelected() const;
    void Select();
    void EnsureOmniDewarper();

    ICameraWindowHost& m_host;
    const int m_nNumber;
    int m_nCamera;
    std::string m_strName;
    std::string m_strCaption;
    int m_nZoom = 1;
    QPoint m_zoomPoint{0, 0};
    IntRect m_rcCaptionBand;
    IntRect m_rcDrawing;
    bool m_bHasPicture = false;

    std::shared_ptr<CPlaybackPicture> m_picture;
    BITMAPINFOHEADER m_frameHeader{};
    BITMAPINFOHEADER m_outputHeader{};

    LensSettings m_lens;
    LensSettings m_storedLens; // as last loaded or saved
    bool m_bFisheyeDialogOpen = false;
    int m_nPanomorphMode = 0;
    std::unique_ptr<IOmniDewarper> m_omni;
    std::unique_ptr<IPanomorphDewarper> m_panomorph;

    bool m_bShowingOutput = false; // the display image is the output buffer
    int m_nRedraws = 0;
};

} // namespace kxviewer
