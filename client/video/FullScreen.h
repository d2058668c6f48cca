#pragma once

#include "client/video/FullScreenGrid.h"
#include "client/video/Rect.h"
#include "ui/PopupMenu.h"
#include "ui/Window.h"

#include <QWidget>

#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class CDORemoteManager;
class CFullScreenTiles;
class CFullSmallWnd;

// A panel of the operator desk around the tiles (tool bar, menu panel,
// control bar); the main view supplies them.
class IFullScreenPanel {
public:
    virtual ~IFullScreenPanel() = default;
    virtual void ShowPanel(bool show) = 0;
    virtual bool IsPanelVisible() const = 0;
    virtual int PanelWidth() const = 0;
    virtual int PanelHeight() const = 0;
    // Lets the panel place itself at its edge.
    virtual void Place() = 0;
};

struct FullScreenPanels {
    std::unique_ptr<IFullScreenPanel> toolbar;
    std::unique_ptr<IFullScreenPanel> menu;
    std::unique_ptr<IFullScreenPanel> controlBar; // primary monitor only
};

class CFullScreen;
// Makes the panels of a new window; without one a window has none.
using FullScreenPanelFactory = std::function<FullScreenPanels(CFullScreen& window, bool primary)>;
void SetFullScreenPanelFactory(FullScreenPanelFactory factory);

// The full-screen layout window of one monitor: a borderless window with up
// to 64 tiles laid out by a layout type, and the tile context menu. The tiles'
// drawing state lives in a CFullScreenTiles shared with the sessions' workers
// (see there for the lock order); this window is used on the user-interface
// thread only.
class CFullScreen : public QWidget, public ui::Window {
public:
    static constexpr int kMaxTiles = fullscreen::kMaxTiles;
    static constexpr int kToolbarHeight = 48;
    static constexpr int kHotEdge = 3;

    CFullScreen(const CRect& monitorRect, int monitorNumber, bool primary);
    ~CFullScreen() override;

    const std::shared_ptr<CFullScreenTiles>& Tiles() const { return m_tiles; }
    int GetMonitorNumber() const { return m_nMonitorNumber; }
    bool IsPrimary() const { return m_bPrimary; }

    void ShowControls();
    void HideControls();
    // The monitor's start-up view id; a chosen view does not change the tiles.
    void SetStartupView(int viewId) { (void)viewId; }
    IFullScreenPanel* GetToolbar() const { return m_panels.toolbar.get(); }
    IFullScreenPanel* GetMenuPanel() const { return m_panels.menu.get(); }

    // --- Layout ---
    void ApplyLayout(int layoutType, int firstCamera);
    void ReapplyLayout() { ApplyLayout(m_nLayoutTypeShown, 0); }
    int GetLayoutType() const { return m_nLayoutTypeShown; }
    int GetTileCount() const { return m_nTileCountShown; }
    void SetCameraMap(int monitorIndex);
    void SetTileCamera(int tile, int camera);
    int GetTileCamera(int tile) const;
    CRect GetTileRect(int tile) const;
    CRect GetVideoRect() const;

    // --- Drawing ---
    void DrawCamera(int camera);
    void RedrawTiles();
    void InvalidateTiles();
    void SelectTile(int tile);

    // --- Queries ---
    int GetSelectedTile() const;
    int GetSelectedCamera() const;
    int GetMenuTile() const { return m_nMenuTile; }
    int GetMenuTileCamera() const { return GetTileCamera(m_nMenuTile); }
    int TileFromPoint(int screenX, int screenY) const;
    int CameraFromPoint(int screenX, int screenY) const;
    int CountVisibleTiles() const;
    bool ShowsCamera(int camera) const;
    bool IsMenuCameraLive() const;
    void ShowOtherTiles(int tile, bool hide);
    CFullSmallWnd* GetTile(int tile) const;

    // --- Menu and commands ---
    // The tile context menu for a tile (it becomes the menu tile); none opens
    // while the view is neither playing back nor connected.
    std::shared_ptr<ui::PopupMenu> BuildTileMenu(int tile);
    void ShowTileMenu(int screenX, int screenY, int tile);
    void OnCommand(int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Mouse and key input arrives as messages (its own and, passed on, its
    // tiles'): a move onto a hot edge shows that edge's panel.
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    void OnCameraMenuCommand(int command);
    void OnMouseMove(int x, int y);

    const int m_nMonitorNumber;
    const bool m_bPrimary;
    std::shared_ptr<CFullScreenTiles> m_tiles;
    std::array<std::unique_ptr<CFullSmallWnd>, kMaxTiles> m_pTiles;
    FullScreenPanels m_panels;
    // The door and elevator panel, when the program folder configures one.
    std::unique_ptr<CDORemoteManager> m_pDoorPanel;
    int m_nMenuTile = 0;
    // The saved views of the last tile menu, by their item's position.
    std::vector<int64_t> m_menuViews;
    // Copies of the layout for this thread's queries; the shared state holds the truth.
    int m_nLayoutTypeShown = 0;
    int m_nTileCountShown = 0;
};
