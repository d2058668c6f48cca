/*
 * Covers a monitor with a window of camera tiles and handles their menu and double-click commands.
 * ApplyLayout builds the tiles for a mode, RelayoutCount rebuilds them for a plain count, and both
 * replace the whole set under m_lock. Tiles take their cameras from m_tileCameras or from the
 * host, depending on m_bOwnCameras, and TileCamera is the one place that decides. User actions are
 * posted to the event loop and end in OnCommand or OnTileDoubleClick, which often ask the host to
 * change the layout.
 */
#include "player/fullscreen/FullScreen.h"

#include "player/fullscreen/FullScreenDlg.h"
#include "player/fullscreen/FullScreenViewHost.h"
#include "player/fullscreen/FullSmallWnd.h"
#include "ui/PopupMenu.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace kxviewer {

using namespace fullscreen_rules;

// The host is kept by reference and must outlive this window. The control window exists only if
// the host has it enabled now; a later change is not picked up.
CFullScreen::CFullScreen(IFullScreenViewHost& host) : CBaseWnd(host.OwnerWidget()), m_host(host) {
    setObjectName(QStringLiteral("FullScreen"));
    setWindowTitle(QStringLiteral("FullScreen"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(grey);
    for (int i = 0; i < kMaxTiles; ++i) {
        // Tile i starts with camera i.
        m_tileCameras[static_cast<size_t>(i)] = i;
    }
    m_area = m_host.GetMonitorArea();
    setGeometry(m_area);
    if (m_host.IsControlWindowEnabled()) {
        m_dlg = std::make_unique<CFullScreenDlg>(*this);
    }
}

// Tiles and the control window hold a reference to this object, so they go first, while its
// members are still alive.
CFullScreen::~CFullScreen() {
    std::lock_guard lock(m_lock);
    DestroyTilesLocked();
    m_dlg.reset();
}

uint64_t CFullScreen::NowMs() const {
    if (m_clock) {
        return m_clock();
    }
    using namespace std::chrono;
    // The steady clock does not jump when the system time is changed.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Area CFullScreen::Area() const {
    return {m_area.left(), m_area.top(), m_area.width(), m_area.height()};
}

// Asks for the monitor area again each time, since it may have changed since the last showing. The
// control window is raised last so that it lies above the full-screen window.
void CFullScreen::ShowOnTop() {
    m_area = m_host.GetMonitorArea();
    if (QScreen* screen = QGuiApplication::screenAt(m_area.center())) {
        setScreen(screen);
    }
    setGeometry(m_area);
    show();
    raise();
    if (m_dlg) {
        m_dlg->Create();
        m_dlg->PlaceInCorner();
        m_dlg->show();
        m_dlg->raise();
    }
}

void CFullScreen::ApplyLayout(int mode) {
    const int cameras = m_host.GetCameraCount();
    m_nTileCount = std::clamp(cameras, 0, kMaxTiles);
    m_nMode = mode;
    // Modes 1 and 2 mirror the host's selected camera and quad cells; other modes use
    // m_tileCameras.
    m_bOwnCameras = mode != 1 && mode != 2;
    // Must come before LayoutPlaces, because it refreshes m_area, which Area() and the tile
    // offsets use.
    ShowOnTop();
    std::lock_guard lock(m_lock);
    DestroyTilesLocked();
    CreateTilesLocked(LayoutPlaces(mode, Area(), cameras, m_host.IsFourThreeMargin()));
}

// Leaves m_nMode alone: going from quad mode to nine tiles keeps mode 2, but the tiles now use
// their own cameras.
void CFullScreen::RelayoutCount(int count) {
    m_nTileCount = std::clamp(count, 0, kMaxTiles);
    m_bOwnCameras = true;
    std::lock_guard lock(m_lock);
    DestroyTilesLocked();
    CreateTilesLocked(MultiViewPlaces(Area(), count, m_host.IsFourThreeMargin()));
}

void CFullScreen::HideFullScreen() {
    {
        std::lock_guard lock(m_lock);
        DestroyTilesLocked();
    }
    if (m_dlg) {
        m_dlg->hide();
    }
    lower();
    hide();
}

void CFullScreen::CreateTilesLocked(const std::vector<TilePlace>& places) {
    for (const TilePlace& place : places) {
        if (place.slot < 0 || place.slot >= kMaxTiles) {
            continue;
        }
        // Places are in screen coordinates and tiles are children of this window: on a monitor
        // starting at x 1920, a place at 2000 becomes 80.
        const QRect rect(place.x - m_area.left(), place.y - m_area.top(), place.width, place.height);
        auto tile = std::make_unique<CFullSmallWnd>(*this, rect, place.slot);
        tile->show();
        m_tiles[static_cast<size_t>(place.slot)] = std::move(tile);
    }
}

void CFullScreen::DestroyTilesLocked() {
    for (auto& tile : m_tiles) {
        tile.reset();
    }
}

// Own cameras take precedence over the mode. Otherwise mode 1 gives the selected camera for any
// valid tile, and quad mode has four cells, so tile 5 gives -1.
int CFullScreen::TileCamera(int tile) const {
    if (tile < 0 || tile >= kMaxTiles) {
        return -1;
    }
    if (m_bOwnCameras) {
        return m_tileCameras[static_cast<size_t>(tile)];
    }
    if (m_nMode == 1) {
        return m_host.GetSelectedCamera();
    }
    return tile < 4 ? m_host.GetQuadCellCamera(tile) : -1;
}

// Takes no lock itself; SetTileCamera holds m_lock while it uses the returned pointer, as a
// relayout destroys the tiles.
CFullSmallWnd* CFullScreen::Tile(int tile) const {
    if (tile < 0 || tile >= kMaxTiles) {
        return nullptr;
    }
    return m_tiles[static_cast<size_t>(tile)].get();
}

int CFullScreen::LiveTileCount() const {
    std::lock_guard lock(m_lock);
    int n = 0;
    for (const auto& tile : m_tiles) {
        n += tile != nullptr ? 1 : 0;
    }
    return n;
}

// Looks only at the first m_nTileCount slots, whereas LiveTileCount looks at all of them.
int CFullScreen::VisibleTileCount() const {
    std::lock_guard lock(m_lock);
    int n = 0;
    for (int i = 0; i < m_nTileCount; ++i) {
        n += m_tiles[static_cast<size_t>(i)] != nullptr ? 1 : 0;
    }
    return n;
}

void CFullScreen::RedrawCamera(int camera) {
    std::lock_guard lock(m_lock);
    for (const auto& tile : m_tiles) {
        // There is no early exit, since several tiles can show the same camera.
        if (tile != nullptr && tile->GetCamera() == camera) {
            tile->Redraw();
        }
    }
}

void CFullScreen::RedrawAll() {
    std::lock_guard lock(m_lock);
    for (const auto& tile : m_tiles) {
        if (tile != nullptr) {
            tile->Redraw();
        }
    }
}

void CFullScreen::ShowCameraMenu(QPoint screenPoint, int tile) {
    // The command id carries only the chosen camera or action, so the tile is remembered here for
    // OnCommand.
    m_nMenuTile = tile;
    CameraMenuInput input;
    input.mode = m_nMode;
    input.cameraCount = m_host.GetCameraCount();
    input.tileCount = m_nTileCount;
    input.visibleTiles = LiveTileCount();
    input.tileCamera = TileCamera(tile);
    input.hasPlaybackDialog = m_host.HasPlaybackDialog();
    input.playbackDialogShown = input.hasPlaybackDialog && m_host.IsPlaybackDialogShown();
    for (int k = 0; k < m_nTileCount; ++k) {
        // Both lists are indexed by camera number, so they must grow together.
        input.hasPicture.push_back(m_host.HasPicture(k));
        input.captions.push_back(m_host.GetCameraCaption(k));
    }
    ui::PopupMenu menu;
    for (const MenuItemState& item : CameraMenuItems(input)) {
        if (item.id == 0) {
            menu.AddSeparator();
            continue;
        }
        menu.Add(item.id, item.text);
        menu.Check(item.id, item.checked);
        menu.Enable(item.id, item.enabled);
    }
    const int chosen = menu.Track(this, screenPoint);
    // Zero means nothing was chosen.
    if (chosen != 0) {
        PostCommand(chosen);
    }
}

void CFullScreen::PostCommand(int commandId) {
    // Posting lets the caller return first, since a command may destroy the tile it came from.
    // With this as context, Qt drops the call if the window is destroyed before it runs.
    QTimer::singleShot(0, this, [this, commandId] { OnCommand(commandId); });
}

void CFullScreen::PostTileDoubleClick(int camera) {
    QTimer::singleShot(0, this, [this, camera] { OnTileDoubleClick(camera); });
}

void CFullScreen::resizeEvent(QResizeEvent* event) {
    CBaseWnd::resizeEvent(event);
    RenderFrame([](QPainter& painter, const CRect& client) {
        painter.fillRect(0, 0, client.Width(), client.Height(), QColor(128, 128, 128));
    });
}

void CFullScreen::SetTileCamera(int tile, int camera) {
    if (tile < 0 || tile >= kMaxTiles) {
        return;
    }
    // Compares with the camera really shown, whichever source it comes from, so picking the same
    // one again does nothing.
    const int shown = TileCamera(tile);
    if (camera == shown) {
        return;
    }
    if (m_bOwnCameras) {
        m_tileCameras[static_cast<size_t>(tile)] = camera;
    } else if (m_nMode == 1) {
        // The single view shows the big window's camera: the big window
        // selects the new one and its sound follows.
        m_host.SetSelectedCamera(camera, true);
    } else {
        m_host.SetQuadCellCamera(tile, camera);
    }
    if (m_host.IsWarpingActive(camera)) {
        m_host.SetupSlotDewarper(tile, camera);
    }
    std::lock_guard lock(m_lock);
    if (CFullSmallWnd* window = Tile(tile)) {
        window->Redraw();
        window->update();
    }
}

// Toggles between the single view and the mode before it. A double-click on camera 5 in mode 2
// selects 5, remembers 2 and asks for mode 1; the next one asks for mode 2 again.
void CFullScreen::OnTileDoubleClick(int camera) {
    if (!m_host.HasPicture(camera)) {
        return;
    }
    if (m_nMode == 1) {
        m_host.SetLayout(m_nRememberedMode, true);
        return;
    }
    m_host.SetSelectedCamera(camera, false);
    // Saved before SetLayout, which may change m_nMode.
    m_nRememberedMode = m_nMode;
    m_host.SetLayout(1, true);
}

bool CFullScreen::OnCommand(int commandId) {
    // Tile-count commands are handled first; 0 means the id is not one of them.
    if (const int count = RelayoutCountOfCommand(commandId); count != 0) {
        RelayoutCount(count);
        return true;
    }
    switch (commandId) {
    case ID_FS_LEAVE:
        m_host.SetLayout(m_nMode, false);
        return true;
    case ID_FS_MULTI: {
        if (m_nMode != 0) {
            m_host.SetLayout(0, true);
        } else {
            const int cameras = std::min(m_host.GetCameraCount(), kMaxTiles);
            // Rebuilds only on a mismatch, such as four tiles left by a count command when there
            // are six cameras.
            if (VisibleTileCount() != cameras) {
                RelayoutCount(cameras);
            }
        }
        for (int i = 0; i < kMaxTiles; ++i) {
            // Undoes any cameras picked by hand; the redraw after it is needed because tiles may
            // have been kept.
            m_tileCameras[static_cast<size_t>(i)] = i;
        }
        RedrawAll();
        return true;
    }
    case ID_FS_QUAD:
        if (m_nMode != 2) {
            m_host.SetLayout(2, true);
        }
        return true;
    case ID_FS_SINGLE:
        if (m_nMode != 1) {
            m_host.SetLayout(1, true);
        }
        return true;
    case ID_FS_PLAYBACK:
        if (m_host.HasPlaybackDialog()) {
            m_host.ShowPlaybackDialog(!m_host.IsPlaybackDialogShown());
        }
        return true;
    case ID_FS_SNAPSHOT:
        // A tile without a camera gives -1 and copies nothing, yet the command still counts as
        // handled.
        if (const int camera = TileCamera(m_nMenuTile); camera >= 0) {
            m_host.CopySnapshot(camera);
        }
        return true;
    default:
        break;
    }
    const int k = commandId - ID_FS_CAMERA_BASE;
    // The same limit as the menu's camera list: with four tiles, offsets 0 to 3 are accepted and 4
    // is reported as unhandled.
    if (k >= 0 && k < m_nTileCount) {
        SetTileCamera(m_nMenuTile, k);
        return true;
    }
    return false;
}

} // namespace kxviewer
