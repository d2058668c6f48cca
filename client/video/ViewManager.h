#pragma once

#include "client/video/BitmapInfoHeader.h"
#include "client/video/QuadManager.h"
#include "client/video/SlotDewarpers.h"
#include "client/video/VWndDewarpers.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

// What the view manager asks of the full-screen windows (the window list).
class IFullScreenDisplay {
public:
    virtual ~IFullScreenDisplay() = default;
    // Every tile showing the camera draws its new picture (any thread).
    virtual void UpdateCamera(int camera) = 0;
    virtual bool IsCameraShown(int camera) const = 0;
    // A sequence switched a quadrant: tile `tile` of the first window shows camera.
    virtual void SetQuadrantCamera(int tile, int camera) = 0;
};

// What the view manager asks of the main view beyond the camera windows'
// services: its windows, the playback dialog and the sessions.
class IViewManagerHost {
public:
    virtual ~IViewManagerHost() = default;
    virtual void ShowStatusWindow(bool show) = 0;
    virtual void ShowBigWindow(bool show) = 0;
    virtual void ShowCameraWindow(int window, bool show) = 0;
    virtual bool IsAnyLoggedIn() const = 0;
    virtual void SendFrameTypesToAll() = 0;
    // The big window contains the screen point, and zooms by a wheel turn.
    virtual bool BigWindowContains(int screenX, int screenY) const = 0;
    virtual void ZoomBigWindowByWheel(int delta) = 0;
    // The local playback dialog, while local playback runs.
    virtual bool HasPlaybackDialog() const = 0;
    virtual bool IsPlaybackDialogDocked() const = 0;
    // Makes it a bordered child of the main view at its place (width - 4,
    // height - caption - 2) and shows it.
    virtual void DockPlaybackDialog() = 0;
    // Makes it a captioned top-most popup (width + 4, height + caption + 2),
    // its bottom-right corner on the first full-screen window's, titled title.
    virtual void FloatPlaybackDialog(const std::string& title) = 0;
    virtual std::string GetString(uint32_t id) const = 0;
};

// The desk's view state: layout mode and full-screen flag, the camera
// sequences, the dewarper of every full-screen tile slot, and the passing of a
// camera window's new picture to the full-screen windows.
//
// Lock order: a full-screen window's tile lock, then a camera window's picture
// lock, then the slot dewarpers' lock (CSlotDewarpers), then a drawing surface.
class CViewManager {
public:
    static constexpr int kSlots = 8 * 64;
    static constexpr uint32_t kPlaybackManagerStringId = 395;

    CViewManager();
    virtual ~CViewManager();

    CViewManager(const CViewManager&) = delete;
    CViewManager& operator=(const CViewManager&) = delete;

    // Installed by the main view; none in a bare manager.
    void SetHost(std::shared_ptr<IViewManagerHost> host) { m_host = std::move(host); }
    void SetDisplay(std::shared_ptr<IFullScreenDisplay> display);

    void SetLayoutMode(int mode, bool fullScreen);
    int GetLayoutMode() const { return m_nLayoutMode; }
    bool IsFullScreen() const { return m_bFullScreen != 0; }
    void ShowWindows(bool show);
    int GetTargetWindow(int camera) const { return m_nLayoutMode == 0 ? camera : 0; }
    int GetWindowCount() const;
    // A pick from the camera pick list; the full-screen tiles take their
    // cameras from the menus instead.
    void ShowCamera(int window, int camera) {
        (void)window;
        (void)camera;
    }
    void OnCameraUpdate(int camera);
    bool IsCameraLive(int camera) const;
    bool IsCameraVisible(int camera) const {
        (void)camera;
        return true;
    }
    bool IsCameraInFullScreen(int camera) const;
    void SelectAccelerated(int camera);
    void ToggleSequence(int tile);
    void OnMouseWheel(int delta, int screenX, int screenY);
    void ArrangeWindows();

    // Sequences: advances every enabled sequence whose dwell time has passed
    // (driven by the status window's 500 ms tick).
    void StepSequences(uint32_t nowTick);
    CQuadManager& QuadSequence(int quadrant) { return *m_quad[static_cast<size_t>(quadrant & 3)]; }
    CQuadManager& SingleSequence() { return *m_single; }
    int GetQuadCamera(int quadrant) const;

    // Dewarper slots: (monitor number - 1) x 64 + tile index.
    void EnsureOmniCamera(int slot, int camera);
    void SetupOmniCamera(int slot, int camera);
    void SendOmniPTZCommand(int slot, int camera, int command, int speed);
    // Dewarps the camera window's picture into out (the caller holds its
    // picture lock); false when there is no dewarper to do it.
    bool DewarpOmniImage(int slot, int camera, std::span<uint8_t> out);
    void EnsureIMVCamera(int slot, int camera);
    void MoveIMVView(int slot, int camera, int command, int speed);
    bool DewarpIMVImage(int slot, int camera, std::span<uint8_t> out);
    bool HasOmniSlot(int slot) const;

private:
    // The next camera of a sequence after `current`: a member camera window
    // below the camera count that is live; none (-1) when there is none.
    int NextSequenceCamera(const CQuadManager& sequence, int current) const;

    CSlotDewarpers m_dewarpers;
    std::array<std::unique_ptr<CQuadManager>, 4> m_quad;
    std::array<int32_t, 4> m_nQuadCamera{0, 1, 2, 3};
    std::unique_ptr<CQuadManager> m_single;
    // Written on the user-interface thread, read by session workers per frame.
    std::atomic<uint8_t> m_bFullScreen{1};
    std::atomic<int> m_nLayoutMode{0};

    std::shared_ptr<IViewManagerHost> m_host;
    // Read by session workers on every frame; replaced only at start and end.
    mutable std::mutex m_displayLock;
    std::shared_ptr<IFullScreenDisplay> m_display;
};
