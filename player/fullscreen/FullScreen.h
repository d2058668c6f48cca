#pragma once

#include "client/video/BaseWnd.h"
#include "player/fullscreen/FullScreenRules.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kxviewer {

class IFullScreenViewHost;
class CFullSmallWnd;
class CFullScreenDlg;

// Full screen: one borderless window over the view's monitor area filled with
// tiles, one per shown camera, and (with "AnchorEnable") the small control
// window. The layout manager creates it on first use, applies modes to it and
// hides it. User-interface thread only.
//
// Lock order: this window's tile lock, then a tile's own lock. The tile lock
// orders tile creation and destruction against their redraws.
class CFullScreen : public CBaseWnd {
public:
    explicit CFullScreen(IFullScreenViewHost& host);
    ~CFullScreen() override;

    // Shows the window at the top with the tiles of the layout mode.
    void ApplyLayout(int mode);
    // The multi-view grid of another tile count (the menu's camera views).
    void RelayoutCount(int count);
    // Destroys the tiles, hides the control window and this window.
    void HideFullScreen();
    // Every tile showing camera n redraws; every tile redraws.
    void RedrawCamera(int camera);
    void RedrawAll();

    // The tile's right-button menu at a screen point; the chosen command runs
    // on the next turn of the event loop (it may destroy the tile).
    void ShowCameraMenu(QPoint screenPoint, int tile);
    // The menu's camera item k for a tile.
    void SetTileCamera(int tile, int camera);
    // A double-click on a tile showing camera window `camera`.
    void OnTileDoubleClick(int camera);
    bool OnCommand(int commandId);
    // The same on the next turn of the event loop, for a tile's own input
    // (a layout change destroys the tile whose handler is running).
    void PostCommand(int commandId);
    void PostTileDoubleClick(int camera);

    IFullScreenViewHost& Host() const { return m_host; }
    CFullScreenDlg* ControlWindow() const { return m_dlg.get(); }
    int TileCount() const { return m_nTileCount; }
    int RememberedMode() const { return m_nRememberedMode; }
    // The tile's camera number (-1 for a tile beyond the file's cameras).
    int TileCamera(int tile) const;
    // Live tiles (tests and figures); null for none.
    CFullSmallWnd* Tile(int tile) const;
    int LiveTileCount() const;
    QRect AreaRect() const { return m_area; }
    // The mode the window shows (set by ApplyLayout).
    int Mode() const { return m_nMode; }

    // Milliseconds of a monotonic clock for the tiles' drags; tests move
    // their own.
    uint64_t NowMs() const;
    void SetClock(std::function<uint64_t()> clock) { m_clock = std::move(clock); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowOnTop();
    void CreateTilesLocked(const std::vector<fullscreen_rules::TilePlace>& places);
    void DestroyTilesLocked();
    int VisibleTileCount() const;
    fullscreen_rules::Area Area() const;

    IFullScreenViewHost& m_host;
    mutable std::recursive_mutex m_lock;
    std::unique_ptr<CFullScreenDlg> m_dlg;
    int m_nMenuTile = -1;
    int m_nTileCount = 0;
    int m_nRememberedMode = 0;
    int m_nMode = 0;
    // The tiles show their own camera numbers (multi view and the menu's
    // camera views), not the big window's or the quad cells'.
    bool m_bOwnCameras = true;
    std::function<uint64_t()> m_clock;
    QRect m_area;
    std::array<std::unique_ptr<CFullSmallWnd>, fullscreen_rules::kMaxTiles> m_tiles;
    // Multi view: tile i shows this camera number (initially i); the single
    // view shows the big window's camera and the quad view the quad cells'.
    std::array<int, fullscreen_rules::kMaxTiles> m_tileCameras{};
};

} // namespace kxviewer
