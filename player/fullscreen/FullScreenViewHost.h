#pragma once

#include <QRect>

#include <string>

class QImage;
class QWidget;
class CBaseWndCore;

namespace kxviewer {

// What the player's full-screen window, its tiles and its control window ask
// of the view that owns them (the view and its layout manager implement it;
// tests supply a double). User-interface thread only: nothing here is called
// from a worker, and no call may come back into the full-screen window while
// it holds its tile lock other than through RedrawCamera/RedrawAll.
class IFullScreenViewHost {
public:
    virtual ~IFullScreenViewHost() = default;

    // --- The view's state ---
    // The open file's camera count (16 before a file is open).
    virtual int GetCameraCount() const = 0;
    // 0 multi view, 1 single view, 2 quad view.
    virtual int GetLayoutMode() const = 0;
    // The rectangle of monitor "DefaultMonitor" in screen coordinates (the
    // primary screen when that monitor does not exist).
    virtual QRect GetMonitorArea() const = 0;
    // "AnchorEnable": full screen shows the on-screen control window.
    virtual bool IsControlWindowEnabled() const = 0;
    // Wide monitors get a centred 4:3 area.
    virtual bool IsFourThreeMargin() const = 0;
    // The window that owns the full-screen window (the view), or null.
    virtual QWidget* OwnerWidget() const = 0;

    // --- Cameras ---
    // The big window's selected camera.
    virtual int GetSelectedCamera() const = 0;
    // The big window selects the camera; withSound: the recorded sound
    // follows it.
    virtual void SetSelectedCamera(int camera, bool withSound) = 0;
    // The camera number quad cell 0..3 shows; setting it keeps it for the
    // next quad view.
    virtual int GetQuadCellCamera(int cell) const = 0;
    virtual void SetQuadCellCamera(int cell, int camera) = 0;
    // Camera window k: has a picture, its caption, its fisheye or panomorph
    // lens is on, its fisheye dewarping is active.
    virtual bool HasPicture(int camera) const = 0;
    virtual std::string GetCameraCaption(int camera) const = 0;
    virtual bool IsDewarpOn(int camera) const = 0;
    virtual bool IsWarpingActive(int camera) const = 0;

    // --- Painting and steering of a tile ---
    // Composes the picture of the camera for layout slot `slot` on frame
    // (of the tile's client size): grey for no camera (-1), "Not Recorded"
    // without a picture, else the picture (through the slot's own dewarper
    // outside single view) with its on-screen texts. core is the tile's own
    // drawing state and dewarp buffer. False when nothing could be drawn now.
    virtual bool ComposeTile(QImage& frame, CBaseWndCore& core, int camera, int slot) = 0;
    // A dewarped view command (fisheye command numbers) with its speed: in
    // single view to the camera window itself, otherwise to the slot's own
    // dewarper or panomorph camera.
    virtual void SendDewarpCommand(int slot, int camera, int command, int speed) = 0;
    // The slot's dewarper takes the camera's lens values (when the camera's
    // dewarping is active).
    virtual void SetupSlotDewarper(int slot, int camera) = 0;

    // --- Commands back to the view ---
    // The layout manager's single entry for layout changes.
    virtual void SetLayout(int mode, bool fullScreen) = 0;
    // The view's layout commands as the keys F2 (32777), F3 (32785),
    // F4 (32786) and F5 (32799) give them.
    virtual void OnViewCommand(int commandId) = 0;
    // The playback dialog: exists, is shown, show or hide it.
    virtual bool HasPlaybackDialog() const = 0;
    virtual bool IsPlaybackDialogShown() const = 0;
    virtual void ShowPlaybackDialog(bool show) = 0;
    // Copies the camera's picture to the clipboard with the play time.
    virtual void CopySnapshot(int camera) = 0;
};

} // namespace kxviewer
