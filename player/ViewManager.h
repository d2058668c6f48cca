#pragma once

#include "client/video/QuadManager.h"
#include "client/video/SlotDewarpers.h"
#include "player/ViewLayoutRules.h"

#include <QImage>
#include <QPoint>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

class CBaseWndCore;

namespace kxviewer {

class CAmbrelView;
class CLargeView;

// What the layout manager asks of the full-screen window (the player's own,
// made on first use).
class IFullScreenLayout {
public:
    virtual ~IFullScreenLayout() = default;
    virtual void ApplyLayout(int mode) = 0;
    virtual void HideFullScreen() = 0;
    virtual void RedrawCamera(int camera) = 0;
    virtual void RedrawAll() = 0;
};

// The player's layouts: multi view (the view's camera windows and big
// window), single view (one CLargeView over the view) and quad view (four,
// one per quarter, whose cameras are kept between quad views), each in the
// main window or full screen; and where the playback dialog goes (docked in
// the view's slot 4 in the multi view in the main window, floating on top as
// "Playback Manager" otherwise). Each layout window dewarps through its own
// slot. User-interface thread only; m_lock orders the layout windows'
// creation and destruction against their painting (taken before the slot
// dewarpers' lock).
class CViewManager {
public:
    static constexpr int kSlots = 64;
    static constexpr uint32_t kPlaybackManagerString = 146;

    explicit CViewManager(CAmbrelView& view);
    ~CViewManager();
    CViewManager(const CViewManager&) = delete;
    CViewManager& operator=(const CViewManager&) = delete;

    // The single entry for layout changes.
    void SetLayout(int mode, bool fullScreen);
    int GetLayoutMode() const { return m_nLayoutMode; }
    bool IsFullScreen() const { return m_bFullScreen; }
    void PlacePlaybackDialog();

    // A camera window's picture changed outside the plain multi view.
    void RedrawCamera(int camera);
    void OnMouseWheel(int delta, QPoint screenPoint);

    // What a layout window (single or quad window, full-screen tile) shows of
    // camera for its slot, drawn on frame (the window's client size): grey
    // for no camera (-1), "Not Recorded" without a picture, else the picture
    // (dewarped through the slot's own dewarper into core's buffer outside
    // single view; the camera window's digital zoom in single and quad view)
    // with the camera name, play time and speed in their corners. False when
    // nothing can be drawn.
    bool ComposeLayoutPicture(QImage& frame, CBaseWndCore& core, int camera, int slot);
    // A pan, tilt or zoom step of a layout window: in single view to the
    // camera window itself, otherwise to the slot's own dewarper (fisheye) or
    // panomorph view.
    void SendDewarpCommand(int slot, int camera, int command, int speed);

    // The quad cells' cameras (kept between quad views) and their sequences,
    // which the player never runs.
    int GetQuadCamera(int cell) const { return m_nQuadCamera[static_cast<size_t>(cell & 3)]; }
    void SetQuadCamera(int cell, int camera) { m_nQuadCamera[static_cast<size_t>(cell & 3)] = camera; }
    CQuadManager& QuadSequence(int cell) { return *m_quad[static_cast<size_t>(cell & 3)]; }
    CQuadManager& SingleSequence() { return *m_single; }

    CLargeView* SingleView() const { return m_pSingle; }
    CLargeView* QuadView(int cell) const { return m_apQuad[static_cast<size_t>(cell & 3)]; }
    std::recursive_mutex& Lock() { return m_lock; }
    CSlotDewarpers& Dewarpers() { return m_dewarpers; }

    // Where the full-screen window comes from (made on first use).
    void SetFullScreenFactory(std::function<std::unique_ptr<IFullScreenLayout>()> factory) {
        m_fullScreenFactory = std::move(factory);
    }
    IFullScreenLayout* FullScreenWindow() const { return m_pFullScreen.get(); }

private:
    void DestroySingle();
    void DestroyQuad();
    void BuildSingle();
    void BuildQuad();
    void ShowMultiWindows(bool show);
    // The floating playback panel's screen rectangle for the wanted one.
    QRect FloatingPanelRect(const QRect& wanted) const;

    CAmbrelView& m_view;
    std::recursive_mutex m_lock;
    CLargeView* m_pSingle = nullptr;
    std::array<CLargeView*, 4> m_apQuad{};
    std::unique_ptr<IFullScreenLayout> m_pFullScreen;
    std::function<std::unique_ptr<IFullScreenLayout>()> m_fullScreenFactory;
    CSlotDewarpers m_dewarpers;
    std::array<std::unique_ptr<CQuadManager>, 4> m_quad;
    std::array<int, 4> m_nQuadCamera{0, 1, 2, 3};
    std::unique_ptr<CQuadManager> m_single;
    int m_nSingleCamera = 0;
    bool m_bFullScreen = false;
    int m_nLayoutMode = kLayoutMulti;
};

} // namespace kxviewer
