#pragma once

#include "client/video/BaseWnd.h"
#include "client/video/TilePTZDrag.h"

#include <memory>

class CFullScreen;
class CFullScreenTiles;

// One tile of a full-screen layout window: a child window showing the picture
// of the camera window in its slot of the owner's camera map. Its pictures are
// drawn by CFullScreenTiles (on the sessions' workers or here) into the
// tile's surface; the window only shows the newest one.
class CFullSmallWnd : public CBaseWnd {
public:
    CFullSmallWnd(CFullScreen& owner, std::shared_ptr<CFullScreenTiles> tiles, const CRect& rect, int tileIndex,
                  int monitorNumber);
    ~CFullSmallWnd() override;

    // Draws the tile now.
    void DrawFrame();
    int GetCamera() const;
    void SetCamera(int camera);
    void SetTileRect(const CRect& rect) { m_rcTile = rect; }
    const CRect& GetTileRect() const { return m_rcTile; }
    void Show(bool show);
    // Sets up the tile's own dewarper slot for the camera.
    void SetupDewarper(int camera);
    int GetTileIndex() const { return m_nTileIndex; }
    int GetDewarperSlot() const { return (m_nMonitorNumber - 1) * 64 + m_nTileIndex; }
    CFullScreen& GetOwner() const { return m_owner; }

    // --- Input (mouse and keys arrive as messages through WindowProc) ---
    // The tile fills the owner's tile area (narrowed by its aspect margin),
    // the other tiles hidden, or goes back to its cell.
    void ToggleMaximized();
    bool IsMaximized() const { return m_bMaximized; }
    // The wheel turned over the owner's margins while this tile is selected.
    void OnWheelFromParent(ui::WPARAM flags, int delta);
    // A key message that reached the owner while this tile is selected.
    void OnKey(ui::UINT message, ui::WPARAM virtualKey);
    // Moves the dewarped view this tile shows.
    void SendFisheyeCommand(int command, int speed, int camera);
    const CTilePTZDrag& Drag() const { return m_drag; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The tile's wheel stays here (its message did the tile's part); the
    // owner's wheel is for its margins.
    void wheelEvent(QWheelEvent* event) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void OnTimer(ui::UINT timerId) override;

private:
    CFullScreen& m_owner;
    std::shared_ptr<CFullScreenTiles> m_tiles;
    const int m_nTileIndex;
    const int m_nMonitorNumber;
    CRect m_rcTile;
    CTilePTZDrag m_drag;
    // The camera a press armed the drag on: its moves and stops go there
    // even when the tile shows another camera (or none) before the release.
    int m_nDragCamera = -1;

    void OnLButtonDown(int x, int y);
    void OnLButtonDblClk();
    void Apply(const CTilePTZDrag::Effects& effects, int camera);
    CTilePTZDrag::Camera CameraFacts(int camera) const;
    // The camera the mouse and keys act on: the drag's while one is held.
    int SteeredCamera() const;
};
