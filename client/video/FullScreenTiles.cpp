/*
 * Composes the picture of each full-screen tile and hands it to the tile's drawing surface. A
 * request takes the tile lock, finds its tiles by index or through the camera map, and reaches
 * DrawTileLocked, which gets a frame from the surface, lets ComposeTile paint it and presents the
 * result. ComposeTile chooses between an empty tile, a message and the camera's picture, which it
 * may dewarp or zoom before scaling it and adding overlays. The tile lock stays held through the
 * whole drawing, so tiles of one object are drawn one after another and map readers wait
 * meanwhile.
 */
#include "client/video/FullScreenTiles.h"

#include "client/video/BaseWnd.h"
#include "client/video/FullScreenServices.h"
#include "client/video/TileOverlays.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndServices.h"
#include "client/video/ViewManager.h"
#include "client/video/ZoomFrameRegion.h"

#include <QPainter>

namespace {

constexpr const char* kLockCaller = "CFullSmallWnd::DrawFrame( 1 )";

// Releases the picture lock taken for a drawing, whichever it was.
struct PictureLock {
    CBmpLock& lock;
    bool held;
    // A failed Lock leaves held false, so the destructor does not unlock something this object
    // never got.
    PictureLock(CBmpLock& l, const char* caller) : lock(l), held(l.Lock(caller)) {}
    ~PictureLock() { Release(); }
    void Release() {
        if (held) {
            lock.Unlock();
            // Clearing the flag makes a second Release harmless, such as the destructor's after an
            // explicit call.
            held = false;
        }
    }
};

// The picture a tile shows of the camera window, under its picture lock:
// in single-camera mode the window's own display picture; else a fisheye
// picture dewarped through the tile's own slot; else the picture as it came.
std::span<const uint8_t> GetPictureBits(CVWnd& window, CBaseWndCore& core, int layoutMode, int camera,
                                        int slot, CViewManager* viewManager) {
    if (layoutMode == 1) {
        return window.GetDisplayBits();
    }
    if (viewManager != nullptr && window.IsWarpingActive()) {
        viewManager->EnsureOmniCamera(slot, camera);
        // The span returned on success points into the core's own buffer, not at a copy, so it
        // must be used before the same core dewarps again.
        const std::span<uint8_t> out = core.EnsureDewarpBuffer();
        if (viewManager->DewarpOmniImage(slot, camera, out)) {
            return out;
        }
    } else if (viewManager != nullptr && window.IsIMVViewActive()) {
        const std::span<uint8_t> out = core.EnsureDewarpBuffer();
        if (viewManager->DewarpIMVImage(slot, camera, out)) {
            return out;
        }
    }
    // A dewarping that fails also ends here: the tile then shows the undewarped picture instead of
    // nothing.
    return window.GetFrameBits();
}

} // namespace

CFullScreenTiles::CFullScreenTiles(int monitorNumber) : m_nMonitorNumber(monitorNumber) {
    // Until a layout says otherwise, tile n shows camera n.
    for (int i = 0; i < kMaxTiles; ++i) {
        m_cameraMap[static_cast<size_t>(i)] = i;
    }
}

int CFullScreenTiles::GetTileCamera(int tile) const {
    std::lock_guard lock(m_lock);
    return tile >= 0 && tile < kMaxTiles ? m_cameraMap[static_cast<size_t>(tile)] : -1;
}

void CFullScreenTiles::SetTileCameraValue(int tile, int camera) {
    std::lock_guard lock(m_lock);
    if (tile >= 0 && tile < kMaxTiles) {
        // The camera number is stored unchecked; a negative one makes ComposeTile treat the tile
        // as having no camera.
        m_cameraMap[static_cast<size_t>(tile)] = camera;
    }
}

std::array<int32_t, CFullScreenTiles::kMaxTiles> CFullScreenTiles::GetCameraMap() const {
    std::lock_guard lock(m_lock);
    return m_cameraMap;
}

bool CFullScreenTiles::ShowsCamera(int camera) const {
    std::lock_guard lock(m_lock);
    for (int i = 0; i < kMaxTiles; ++i) {
        const Tile& t = m_tiles[static_cast<size_t>(i)];
        // The covered flag is left out on purpose of the test's result: a tile beneath a maximized
        // one still counts as showing its camera, although DrawTileLocked skips it.
        if (t.surface != nullptr && t.shown && m_cameraMap[static_cast<size_t>(i)] == camera) {
            return true;
        }
    }
    return false;
}

void CFullScreenTiles::DrawCamera(int camera) {
    std::lock_guard lock(m_lock);
    for (int i = 0; i < kMaxTiles; ++i) {
        // The loop does not stop at the first match, because several tiles may show the same
        // camera.
        if (m_cameraMap[static_cast<size_t>(i)] == camera) {
            DrawTileLocked(i);
        }
    }
}

void CFullScreenTiles::RedrawTiles() {
    std::lock_guard lock(m_lock);
    for (int i = 0; i < kMaxTiles; ++i) {
        DrawTileLocked(i);
    }
}

void CFullScreenTiles::DrawTile(int tile) {
    std::lock_guard lock(m_lock);
    if (tile >= 0 && tile < kMaxTiles) {
        DrawTileLocked(tile);
    }
}

void CFullScreenTiles::DetachAll() {
    std::lock_guard lock(m_lock);
    for (Tile& t : m_tiles) {
        // Taking the lock first makes this wait for a drawing in progress on another thread. Cores
        // and the camera map stay; the null surface alone is enough to make DrawTileLocked return.
        t.surface.reset();
        t.shown = false;
    }
}

void CFullScreenTiles::DrawTileLocked(int tile) {
    Tile& t = m_tiles[static_cast<size_t>(tile)];
    // A tile nobody sees costs nothing: its camera is decoded, not drawn.
    if (t.surface == nullptr || !t.shown || t.covered) {
        return;
    }
    QImage frame = t.surface->NewFrame();
    if (frame.isNull()) {
        return;
    }
    // The size is copied from the frame at each drawing, which keeps ComposeTile's precondition
    // that frame and core agree, also after a resize.
    t.core->m_nClientWidth = frame.width();
    t.core->m_nClientHeight = frame.height();
    // Monitors count from 1 and each owns a block of kMaxTiles slots: monitor 1, tile 3 gives slot
    // 3; monitor 2, tile 3 gives kMaxTiles + 3. Two monitors showing one camera can thus hold
    // different dewarped views.
    const int slot = (m_nMonitorNumber - 1) * kMaxTiles + tile;
    if (ComposeTile(frame, *t.core, m_cameraMap[static_cast<size_t>(tile)], slot, t.selected)) {
        t.surface->Present(std::move(frame));
    }
}

bool CFullScreenTiles::ComposeTile(QImage& frame, CBaseWndCore& core, int camera, int slot, bool selected) {
    if (camera < 0) {
        tile_overlay::DrawMessage(frame, {});
        return true;
    }
    const auto services = GetVWndServices();
    const auto view = GetFullScreenServices();
    const auto window = GetVWnd(camera);
    const bool playback = services != nullptr && services->IsPlaybackMode();
    if (window == nullptr || services == nullptr || view == nullptr) {
        // Without the view there is no string table to ask, so the message is then empty.
        tile_overlay::DrawMessage(frame, view != nullptr ? view->GetString(tile_overlay::kCameraOffStringId) : "");
        return true;
    }
    // Live view only: in playback an idle live window may still have recorded pictures, which the
    // next test decides.
    if (!playback && (!window->IsAssigned() || window->IsIdle())) {
        tile_overlay::DrawMessage(frame, view->GetString(tile_overlay::kCameraOffStringId));
        return true;
    }
    if (playback && window->GetState().bShowingPlayback == 0) {
        tile_overlay::DrawMessage(frame, view->GetString(tile_overlay::kNotRecordedStringId));
        return true;
    }

    tile_overlay::Context context;
    context.settings = view->GetSettings();
    context.playback = playback;
    context.playState = playback ? view->GetPlayState() : 0;
    context.recording = services->IsRecording();
    context.acceleratedMode = view->IsAcceleratedMode();
    context.canControl = !playback && view->CanControlCamera(camera);
    const bool overlay = tile_overlay::NeedsOverlay(context, *window);
    const int layoutMode = services->GetLayoutMode();

    QPainter painter(&frame);
    // Smooth scaling costs more; the view's own layout keeps the plain one.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, layoutMode != 0);
    {
        // Live and playback pictures have separate locks. The bits used below may point into the
        // window's own memory, so the lock must last until DrawDIB has finished; the block ends it
        // before the overlays are drawn.
        PictureLock lock(playback ? window->GetPlayBmpLock() : window->GetBmpLock(), kLockCaller);
        if (!lock.held) {
            return false;
        }
        const int zoom = playback ? window->m_nPlayZoom : window->m_nLiveZoom.load();
        // A factor below 2 means no zoom, and layout modes other than 1 and 2 ignore the factor.
        const bool zoomed = zoom >= 2 && (layoutMode == 1 || layoutMode == 2);
        // A live picture that is only drawn may be decoded at the tile's size;
        // zoom, dewarping and the single-camera view take it whole.
        const bool onlyDrawn =
            !playback && !zoomed && layoutMode != 1 && !window->IsWarpingActive() && !window->IsIMVViewActive();
        std::span<const uint8_t> bits;
        // Header and bits must describe the same picture: this call fills both, while the other
        // path takes the header here and the bits from GetPictureBits, under the same lock.
        const BITMAPINFOHEADER header = onlyDrawn ? window->GetShownLivePicture(frame.width(), frame.height(), bits)
                                                  : window->GetDisplayBitmapInfo();
        if (!onlyDrawn) {
            const std::shared_ptr<CViewManager> viewManager = view->GetViewManager();
            bits = GetPictureBits(*window, core, layoutMode, camera, slot, viewManager.get());
        }
        if (zoomed && header.biWidth > 0 && header.biHeight != 0) {
            core.EnsureFrameBuffer(header);
            const int cx = playback ? window->m_nPlayZoomCenterX : window->m_nLiveZoomCenterX.load();
            const int cy = playback ? window->m_nPlayZoomCenterY : window->m_nLiveZoomCenterY.load();
            const int32_t h = header.biHeight < 0 ? -header.biHeight : header.biHeight;
            // The zoom centre is kept on a 160 x 120 grid and scaled up to picture pixels: in a
            // 640 x 480 picture, centre (80, 60) becomes (80 * 4, 60 * 4) = (320, 240). The
            // division is whole-numbered, so a width of 704 also gives the factor 4.
            ZoomFrameRegion(core.GetFrameBuffer(), bits, header, cx * (header.biWidth / 160), cy * (h / 120), zoom);
            bits = core.GetFrameBuffer();
        }
        // A negative height marks a bitmap stored top row first; its size is the absolute value,
        // so -480 means 480 rows. The header itself keeps the sign for DrawDIB.
        const int32_t height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        CBaseWnd::DrawDIB(painter, CRect{0, 0, frame.width(), frame.height()}, CRect{0, 0, header.biWidth, height},
                          bits, header, QBrush(Qt::black));
    }
    if (overlay) {
        tile_overlay::DrawOverlays(painter, core, context, *window, *view);
        if (selected) {
            tile_overlay::DrawSelectionFrame(painter, frame.width(), frame.height());
        }
    }
    return true;
}
