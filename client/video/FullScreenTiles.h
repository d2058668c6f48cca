#pragma once

#include "client/video/BaseWndCore.h"
#include "client/video/BaseWndSurface.h"
#include "client/video/FullScreenGrid.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

// The drawing side of one full-screen layout window: the camera map, the
// layout, and for every tile its drawing surface and drawing state. Shared by
// the window (user-interface thread) and the sessions' workers, which draw
// every decoded frame through DrawCamera. Workers never reach the tile widgets:
// a tile draws into its surface, which asks the user-interface thread to
// repaint.
//
// Lock order: this tile lock, then a camera window's picture lock, then the
// view manager's slot lock, then a tile's drawing surface. The tile lock is
// re-entrant (a drawing may be asked for while a layout holds it).
class CFullScreenTiles {
public:
    static constexpr int kMaxTiles = fullscreen::kMaxTiles;

    explicit CFullScreenTiles(int monitorNumber);

    int GetMonitorNumber() const { return m_nMonitorNumber; }
    std::recursive_mutex& Lock() const { return m_lock; }

    // --- Under Lock() ---
    struct Tile {
        std::shared_ptr<CBaseWndSurface> surface; // null until the tile exists
        // The drawing state of this tile's drawings; its dewarp buffer exists
        // only once the tile has dewarped a picture.
        std::unique_ptr<CBaseWndCore> core;
        CRect rect;
        bool shown = false;
        bool selected = false;
        // Covered by a maximized tile: not drawn while covered.
        bool covered = false;
    };
    Tile& TileAt(int tile) { return m_tiles[static_cast<size_t>(tile)]; }
    const Tile& TileAt(int tile) const { return m_tiles[static_cast<size_t>(tile)]; }
    int32_t& CameraSlot(int tile) { return m_cameraMap[static_cast<size_t>(tile)]; }
    int32_t m_nLayoutType = 0;
    int32_t m_nTileCount = 0;

    // --- Any thread (each takes the lock) ---
    int GetTileCamera(int tile) const;
    void SetTileCameraValue(int tile, int camera);
    // Draws the camera's new picture into every shown tile that shows it.
    void DrawCamera(int camera);
    // Draws every shown tile.
    void RedrawTiles();
    void DrawTile(int tile);
    bool ShowsCamera(int camera) const;
    std::array<int32_t, kMaxTiles> GetCameraMap() const;
    // Forgets every surface (the window is going); later drawings do nothing.
    void DetachAll();

    // Composes one tile picture for camera on frame (of core's client size):
    // grey for no camera, a message for a camera that is off or has nothing
    // recorded, else the picture with its overlays. False when the picture
    // lock could not be had (nothing to show).
    static bool ComposeTile(QImage& frame, CBaseWndCore& core, int camera, int slot, bool selected);

private:
    void DrawTileLocked(int tile);

    const int m_nMonitorNumber;
    mutable std::recursive_mutex m_lock;
    std::array<Tile, kMaxTiles> m_tiles;
    std::array<int32_t, kMaxTiles> m_cameraMap{};
};
