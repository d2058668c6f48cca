#pragma once

#include "platform/time/SystemTime.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CViewManager;

// The main view's settings that the full-screen windows and their tiles read.
struct FullScreenSettings {
    bool cameraNotifyEnable = false;
    int32_t cameraNotifyPos = 0; // corner 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    bool dateTimeNotifyEnable = false;
    int32_t dateTimeNotifyPos = 0;
    bool recNotifyEnable = false;
    bool maintainRatioForFullScreen = false;
    bool autoHideToolbar = false;
    bool autoHideManagerBar = false;
    bool autoHideControlBar = false;
    // Tile input: a tap acts as a double click and never steers; a double
    // click maximizes a tile; the on-picture drag's directions reversed.
    bool touchScreenMode = false;
    bool doubleClickToFullScreen = false;
    bool reversePan = false;
    bool reverseTilt = false;
};

// What the full-screen windows, their tiles and the view manager need of the
// main view beyond the camera windows' services (IVWndServices). Installed once
// for the run by the main view; tests install a double. Called from the
// user-interface thread and from session workers.
class IFullScreenServices {
public:
    virtual ~IFullScreenServices() = default;

    virtual FullScreenSettings GetSettings() const = 0;
    virtual bool IsDeskLocked() const = 0;
    virtual bool IsAcceleratedMode() const = 0;
    // The local playback dialog's play state (0 paused, 1 playing, other values
    // the fast modes, negative backwards) and its current play time.
    virtual int32_t GetPlayState() const = 0;
    virtual plat::SYSTEMTIME GetPlayTime() const = 0;
    // The connection manager allows steering the camera window's camera.
    virtual bool CanControlCamera(int camera) const = 0;
    // The camera map the main view keeps for a monitor index (window numbers
    // from 1, 0 for none).
    virtual std::array<int32_t, 64> GetMonitorCameraMap(int monitorIndex) const = 0;
    // A text of the program's string table.
    virtual std::string GetString(uint32_t id) const = 0;
    virtual std::shared_ptr<CViewManager> GetViewManager() const = 0;
    // The camera window copied by "Copy Camera"; -1 while none was.
    virtual int GetCopiedCamera() const = 0;
    virtual void SetCopiedCamera(int camera) = 0;
    // The saved views, ordered by name, for the tile menu's "Custom Views".
    struct SavedView {
        int32_t id = 0;
        std::string name;
        int32_t size = 0;
    };
    virtual std::vector<SavedView> GetSavedViews() const = 0;
    virtual void SetAcceleratedMode(bool on) = 0;
    // Sends the camera window's settings flags to its host.
    virtual void SendCameraSettings(int camera) = 0;
    // The camera window's own menu commands: display toggle (3053), dewarping
    // toggle (3088) and fisheye lens set-up (3121).
    virtual void CameraWindowCommand(int camera, int command) = 0;
    virtual void AddSnapshot(int camera) = 0;
    virtual void ShowCameraSearch(int tile) = 0;
    // Triggers a digital output (door, elevator) of the single connected host;
    // nothing with a group of hosts or none.
    virtual void TriggerDigitalOutput(int output) = 0;
    // The local playback dialog: exists, is shown, shown or hidden.
    virtual bool HasPlaybackDialog() const = 0;
    virtual bool IsPlaybackDialogShown() const = 0;
    virtual void ShowPlaybackDialog(bool show) = 0;

    // --- The PTZ page of the primary monitor's control bar (user-interface
    // thread); nothing happens while there is none ---
    virtual void ShowPTZPage(int camera) { (void)camera; }
    // The "PTZ" tab comes in front of the log (the operator picked a camera to steer).
    virtual void BringPTZPageForward() {}
    virtual void HidePTZPage() {}
    virtual void SelectPTZCamera(int camera) { (void)camera; }
    // A PTZ command for a camera window, sent by the page for that window.
    virtual void SendPTZCommand(int32_t code, int camera, const std::string& text) {
        (void)code;
        (void)camera;
        (void)text;
    }
    // --- The large window (user-interface thread) ---
    // The host lets the operator adjust pictures (its access item 6).
    virtual bool CanAdjustPicture() const { return true; }
    // The main view's connection state (2: live).
    virtual int GetConnectionState() const { return 0; }
    virtual bool IsPictureDialogOpen() const { return false; }
    // The main view opens or closes the picture adjustment dialog (later,
    // on its own turn).
    virtual void ShowPictureDialog() {}
    virtual void ClosePictureDialog() {}

    // The speed range of a PTZ protocol (device type).
    virtual void GetPTZSpeedRange(int protocol, int& minSpeed, int& maxSpeed) const {
        (void)protocol;
        minSpeed = 0;
        maxSpeed = 10;
    }
};

void SetFullScreenServices(std::shared_ptr<IFullScreenServices> services);
std::shared_ptr<IFullScreenServices> GetFullScreenServices();
