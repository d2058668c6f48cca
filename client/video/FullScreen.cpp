/*
 * Fills one monitor with a frameless window that lays out camera tiles and shows panels at its
 * edges. The window owns the tile widgets, while the state that drawing needs (rectangles,
 * cameras, visibility, selection) sits in a shared CFullScreenTiles and is accessed here under its
 * lock or through its own methods. ApplyLayout creates tiles when a layout first needs them and
 * later only hides or moves them, so an entry of m_pTiles can be null and the other methods check
 * for that. Settings and the desk lock are read afresh from the services on each use.
 */
#include "client/video/FullScreen.h"

#include "client/video/DORemoteManager.h"
#include "client/video/FullScreenServices.h"
#include "client/video/FullScreenTiles.h"
#include "client/video/FullSmallWnd.h"
#include "client/video/LayoutInfo.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndServices.h"
#include "client/video/ViewManager.h"
#include "ui/InputMapping.h"

#include <QPainter>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

// Guards g_panelFactory, which the constructor copies out before use.
std::mutex g_panelFactoryLock;
FullScreenPanelFactory g_panelFactory;

// Without services the count is 0, so callers must not divide by it unchecked.
int CameraCount() {
    const auto services = GetVWndServices();
    return services != nullptr ? services->GetCameraCount() : 0;
}

} // namespace

// Affects windows constructed afterwards; existing ones keep the panels they have.
void SetFullScreenPanelFactory(FullScreenPanelFactory factory) {
    std::lock_guard lock(g_panelFactoryLock);
    g_panelFactory = std::move(factory);
}

CFullScreen::CFullScreen(const CRect& monitorRect, int monitorNumber, bool primary)
    : m_nMonitorNumber(monitorNumber), m_bPrimary(primary),
      m_tiles(std::make_shared<CFullScreenTiles>(monitorNumber)) {
    setWindowTitle(QStringLiteral("FullScreen"));
    // Changing window flags hides a widget that is already shown, so this comes before show().
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The program ends with its main frame: the monitors' windows, which the view
    // destroys on its way out, must not keep it running once the frame has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(false);
    ui::RouteInputToWindow(*this, *this);
    // The geometry is set before the panels are made, so that a factory reading the window's size
    // finds the monitor's.
    setGeometry(monitorRect.left, monitorRect.top, monitorRect.Width(), monitorRect.Height());
    // The factory is called on a copy, outside the lock: it runs foreign code, which could
    // otherwise deadlock by setting a new factory.
    FullScreenPanelFactory factory;
    {
        std::lock_guard lock(g_panelFactoryLock);
        factory = g_panelFactory;
    }
    if (factory) {
        m_panels = factory(*this, primary);
        // The control bar belongs to the primary monitor, so any other window drops the one the
        // factory made.
        if (!primary) {
            m_panels.controlBar.reset();
        }
    }
    show();
    m_pDoorPanel = CDORemoteManager::CreateIfConfigured(this);
}

CFullScreen::~CFullScreen() {
    // Workers may be drawing: after this no drawing reaches the tiles' surfaces.
    m_tiles->DetachAll();
}

// Brings the panels to their resting state: an auto-hide panel is hidden here and waits for
// OnMouseMove to bring it up. A locked desk hides the menu and the control bar but not the
// toolbar. Without services the default settings apply.
void CFullScreen::ShowControls() {
    const auto services = GetFullScreenServices();
    const FullScreenSettings s = services != nullptr ? services->GetSettings() : FullScreenSettings{};
    const bool locked = services != nullptr && services->IsDeskLocked();
    if (m_panels.toolbar) {
        m_panels.toolbar->ShowPanel(!s.autoHideToolbar);
    }
    if (m_panels.menu) {
        m_panels.menu->Place();
        m_panels.menu->ShowPanel(!s.autoHideManagerBar && !locked);
    }
    if (m_panels.controlBar) {
        m_panels.controlBar->ShowPanel(!s.autoHideControlBar && !locked);
    }
}

// Hides the panels whatever the settings say. The settings stay untouched, so ShowControls can
// restore the resting state.
void CFullScreen::HideControls() {
    for (IFullScreenPanel* panel : {m_panels.toolbar.get(), m_panels.menu.get(), m_panels.controlBar.get()}) {
        if (panel != nullptr) {
            panel->ShowPanel(false);
        }
    }
}

// Only panels that stay open take room from the video; auto-hide panels appear over the tiles. The
// conditions must match those in ShowControls, or a panel would cover tiles or leave an empty
// band.
CRect CFullScreen::GetVideoRect() const {
    const auto services = GetFullScreenServices();
    const FullScreenSettings s = services != nullptr ? services->GetSettings() : FullScreenSettings{};
    const bool locked = services != nullptr && services->IsDeskLocked();
    fullscreen::PanelMargins margins;
    if (!s.autoHideToolbar && m_panels.toolbar) {
        margins.top = m_panels.toolbar->PanelHeight();
    }
    if (!s.autoHideManagerBar && !locked && m_panels.menu) {
        margins.right = m_panels.menu->PanelWidth();
    }
    if (m_bPrimary) {
        // The primary monitor keeps a strip of 3 pixels at the bottom even without an open control
        // bar. An open bar's height replaces the strip and is not added to it.
        margins.bottom = 3;
        if (!s.autoHideControlBar && !locked && m_panels.controlBar) {
            margins.bottom = m_panels.controlBar->PanelHeight();
        }
    } else {
        margins.bottom = 0;
    }
    return fullscreen::GetVideoRect(CRect{0, 0, width(), height()}, margins);
}

// --- Layout ---

void CFullScreen::ApplyLayout(int layoutType, int firstCamera) {
    const CRect area = GetVideoRect();
    const CLayoutInfo info;
    const int cameraCount = CameraCount();
    // Type 0 asks for the layout that suits the number of cameras.
    if (layoutType == 0) {
        layoutType = info.GetLayoutType(cameraCount);
    }
    const int tileCount = info.GetWindowCount(layoutType);
    const auto services = GetFullScreenServices();
    const bool keepRatio = services != nullptr && services->GetSettings().maintainRatioForFullScreen;
    const fullscreen::TileRects rects = fullscreen::ComputeTileRects(layoutType, area, keepRatio);
    m_nLayoutTypeShown = layoutType;
    m_nTileCountShown = tileCount;

    // Held to the end, so that a thread taking this lock never sees the new tile count with old
    // rectangles or visibility.
    std::lock_guard lock(m_tiles->Lock());
    m_tiles->m_nLayoutType = layoutType;
    m_tiles->m_nTileCount = tileCount;
    // Surplus tiles are hidden, not destroyed: their widget, surface and camera are kept for the
    // next larger layout.
    for (int i = kMaxTiles - 1; i >= tileCount; --i) {
        if (m_pTiles[static_cast<size_t>(i)] != nullptr) {
            m_tiles->TileAt(i).shown = false;
            m_pTiles[static_cast<size_t>(i)]->Show(false);
        }
    }
    for (int i = 0; i < tileCount; ++i) {
        auto& widget = m_pTiles[static_cast<size_t>(i)];
        const CRect& rect = rects[static_cast<size_t>(i)];
        CFullScreenTiles::Tile& tile = m_tiles->TileAt(i);
        if (widget == nullptr) {
            // Runs only when a tile is created. Tiles beyond the number of cameras wrap around:
            // with 6 cameras and firstCamera 0, tile 7 gets camera 7 % 6 = 1. Lower tiles keep the
            // slot they have, and the zero check protects the modulo.
            if (i >= cameraCount && cameraCount != 0) {
                m_tiles->CameraSlot(i) = (i + firstCamera) % cameraCount;
            }
            widget = std::make_unique<CFullSmallWnd>(*this, m_tiles, rect, i, m_nMonitorNumber);
            // The tile's window takes its input first; what it leaves goes on
            // to this window (moves onto the hot edges among it).
            ui::RouteInputToWindow(*widget, *widget);
            // The surface and the core must be in place before DrawTile is called for this tile
            // below.
            tile.surface = widget->Surface();
            tile.core = std::make_unique<CBaseWndCore>();
        }
        tile.rect = rect;
        // A new layout undoes what ShowOtherTiles has hidden.
        tile.covered = false;
        widget->SetTileRect(rect);
        widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
        widget->Show(true);
        tile.shown = true;
        m_tiles->DrawTile(i);
    }
}

// The service's map counts cameras from 1 and the slots from 0, so an entry of 0 becomes -1. All
// slots are set, even for tiles not created yet, but ApplyLayout overwrites those at or beyond the
// camera count when it creates their tiles. Nothing is redrawn here.
void CFullScreen::SetCameraMap(int monitorIndex) {
    const auto services = GetFullScreenServices();
    if (services == nullptr) {
        return;
    }
    const std::array<int32_t, kMaxTiles> map = services->GetMonitorCameraMap(monitorIndex);
    std::lock_guard lock(m_tiles->Lock());
    for (int i = 0; i < kMaxTiles; ++i) {
        m_tiles->CameraSlot(i) = map[static_cast<size_t>(i)] - 1;
    }
}

void CFullScreen::SetTileCamera(int tile, int camera) {
    // A tile out of range or not yet created is ignored.
    if (GetTile(tile) == nullptr) {
        return;
    }
    // A camera at or past the count falls back to camera 0: with 16 cameras, 16 becomes 0.
    // Negative values pass through unchanged.
    m_tiles->SetTileCameraValue(tile, camera < CameraCount() ? camera : 0);
}

int CFullScreen::GetTileCamera(int tile) const {
    return m_tiles->GetTileCamera(tile);
}

// Returns a copy made under the lock. A tile hidden by a smaller layout still reports the
// rectangle it had last; an index out of range gives an empty one.
CRect CFullScreen::GetTileRect(int tile) const {
    std::lock_guard lock(m_tiles->Lock());
    return tile >= 0 && tile < kMaxTiles ? m_tiles->TileAt(tile).rect : CRect{};
}

// Null for an index out of range and for a tile no layout has needed yet. The window keeps
// ownership of the widget.
CFullSmallWnd* CFullScreen::GetTile(int tile) const {
    return tile >= 0 && tile < kMaxTiles ? m_pTiles[static_cast<size_t>(tile)].get() : nullptr;
}

// --- Drawing ---

void CFullScreen::DrawCamera(int camera) {
    m_tiles->DrawCamera(camera);
}

void CFullScreen::RedrawTiles() {
    m_tiles->RedrawTiles();
}

// update() only queues a paint event, so nothing is painted during this call.
void CFullScreen::InvalidateTiles() {
    for (const auto& tile : m_pTiles) {
        if (tile != nullptr) {
            tile->update();
        }
    }
}

// An index that matches no created tile, such as -1, clears the selection. All flags change under
// one lock, so no other holder of it sees two tiles selected.
void CFullScreen::SelectTile(int tile) {
    std::lock_guard lock(m_tiles->Lock());
    for (int i = 0; i < kMaxTiles; ++i) {
        if (m_pTiles[static_cast<size_t>(i)] != nullptr) {
            m_tiles->TileAt(i).selected = i == tile;
        }
    }
    m_tiles->RedrawTiles();
}

// --- Queries ---

int CFullScreen::GetSelectedTile() const {
    std::lock_guard lock(m_tiles->Lock());
    int selected = -1;
    for (int i = 0; i < kMaxTiles; ++i) {
        if (m_pTiles[static_cast<size_t>(i)] != nullptr && m_tiles->TileAt(i).selected) {
            selected = i;
        }
    }
    return selected;
}

// The lock is released between the two lookups, so the camera is the one the tile has at the
// second.
int CFullScreen::GetSelectedCamera() const {
    const int tile = GetSelectedTile();
    return tile >= 0 ? GetTileCamera(tile) : -1;
}

// Works from the widgets' actual place on the screen, not from the stored rectangles, which are
// relative to this window. Hidden tiles are skipped because their old area may now belong to
// another tile.
int CFullScreen::TileFromPoint(int screenX, int screenY) const {
    for (int i = 0; i < kMaxTiles; ++i) {
        const CFullSmallWnd* tile = m_pTiles[static_cast<size_t>(i)].get();
        if (tile == nullptr || !tile->isVisible()) {
            continue;
        }
        const QPoint origin = tile->mapToGlobal(QPoint(0, 0));
        const CRect screen{origin.x(), origin.y(), origin.x() + tile->width(), origin.y() + tile->height()};
        if (screen.PtInRect(screenX, screenY)) {
            return i;
        }
    }
    return -1;
}

int CFullScreen::CameraFromPoint(int screenX, int screenY) const {
    const int tile = TileFromPoint(screenX, screenY);
    return tile >= 0 ? GetTileCamera(tile) : -1;
}

// Asks the widgets rather than the layout, so the result can be below the layout's tile count, and
// is 0 while this window itself is hidden.
int CFullScreen::CountVisibleTiles() const {
    int count = 0;
    for (const auto& tile : m_pTiles) {
        if (tile != nullptr && tile->isVisible()) {
            ++count;
        }
    }
    return count;
}

bool CFullScreen::ShowsCamera(int camera) const {
    return m_tiles->ShowsCamera(camera);
}

// True only when the camera has a window that is assigned and not idle.
bool CFullScreen::IsMenuCameraLive() const {
    const int camera = GetMenuTileCamera();
    const auto window = camera >= 0 ? GetVWnd(camera) : nullptr;
    return window != nullptr && window->IsAssigned() && !window->IsIdle();
}

// Clears the view around one tile or brings the others back; the tile itself is left alone. The
// loop stops at the current layout's count, so surplus tiles from a larger layout stay hidden.
void CFullScreen::ShowOtherTiles(int tile, bool hide) {
    std::lock_guard lock(m_tiles->Lock());
    for (int i = 0; i < m_tiles->m_nTileCount; ++i) {
        CFullSmallWnd* widget = m_pTiles[static_cast<size_t>(i)].get();
        if (i == tile || widget == nullptr) {
            continue;
        }
        // The flag is updated before DrawTile, so that the drawing sees the tile as uncovered.
        m_tiles->TileAt(i).covered = hide;
        widget->Show(!hide);
        if (!hide) {
            m_tiles->DrawTile(i);
        }
    }
}

// --- Painting and hot edges ---

void CFullScreen::paintEvent(QPaintEvent* /*event*/) {
    // Blackens what the tiles leave free; as child widgets they paint over this.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

// The order matters: mouse moves end here, the wheel goes to the selected tile, and F7 is taken
// out before the other keys reach that tile. Everything not answered here goes on to the base
// class.
ui::LRESULT CFullScreen::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == ui::WM_MOUSEMOVE) {
        OnMouseMove(ui::XOfLParam(lParam), ui::YOfLParam(lParam));
        return 0;
    }
    // The wheel over the margins and the keys steer the selected tile's camera.
    const int selected = GetSelectedTile();
    CFullSmallWnd* tile = selected >= 0 ? GetTile(selected) : nullptr;
    if (tile != nullptr && message == ui::WM_MOUSEWHEEL) {
        // The low word holds the key flags and the high word the signed wheel distance. Without
        // the 16-bit cast a turn of -120 would arrive as 65416.
        tile->OnWheelFromParent(wParam & 0xFFFF, static_cast<int16_t>((wParam >> 16) & 0xFFFF));
        return 0;
    }
    // F7 opens the camera pick list for the selected tile, as the tile menu's
    // "Camera Pick-List - F7" does for its tile.
    constexpr ui::WPARAM kKeyF7 = ui::VK_F1 + 6;
    if (message == ui::WM_KEYDOWN && wParam == kKeyF7) {
        if (const auto services = GetFullScreenServices()) {
            // With no tile selected the list opens for tile 0.
            services->ShowCameraSearch(std::max(selected, 0));
        }
        return 0;
    }
    // No return here: the base class also gets the keys the tile has seen.
    if (tile != nullptr && (message == ui::WM_KEYDOWN || message == ui::WM_KEYUP)) {
        tile->OnKey(message, wParam);
    }
    return ui::Window::WindowProc(message, wParam, lParam);
}

// Brings up the panel of the edge the pointer touches; moving away hides nothing here. The edges
// are tested in order, so the top wins in the upper corners and the right edge in the lower right
// one.
void CFullScreen::OnMouseMove(int x, int y) {
    const int w = width();
    const int h = height();
    const auto services = GetFullScreenServices();
    const bool locked = services != nullptr && services->IsDeskLocked();
    if (y < kHotEdge) {
        if (m_panels.toolbar) {
            m_panels.toolbar->ShowPanel(true);
        }
    } else if (x >= w - kHotEdge) {
        // On a locked desk the right and bottom edges do nothing, while the toolbar still opens.
        if (m_panels.menu && !locked) {
            m_panels.menu->Place();
            m_panels.menu->ShowPanel(true);
        }
    } else if (y >= h - kHotEdge) {
        if (m_panels.controlBar && !locked) {
            m_panels.controlBar->Place();
            m_panels.controlBar->ShowPanel(true);
        }
    }
}
