/*
 * Keeps one ordered list of layout windows and passes requests on to each of them. The windows
 * come from CreateWindows, which owns them in m_owned, or from FollowScreens, where m_screens
 * makes and holds them; m_windows has plain pointers in both cases. Whenever that list is rebuilt,
 * PublishTiles hands the windows' shared tile state to the TileDrawing object, which worker
 * threads use under its own lock. DeleteAll empties these in the reverse direction, drawing side
 * first.
 */
#include "client/video/FullScreenList.h"

#include "client/core/Monitors.h"
#include "client/core/MonitorsConfiguration.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenTiles.h"
#include "client/video/LayoutInfo.h"
#include "ui/ScreenWindows.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>

// The tiles of every window, for the workers: they hold the tiles' shared
// drawing state, never the windows.
class CFullScreenList::TileDrawing : public IFullScreenDisplay {
public:
    void Set(std::vector<std::shared_ptr<CFullScreenTiles>> tiles) {
        std::lock_guard lock(m_lock);
        m_tiles = std::move(tiles);
    }
    // Returns a copy, so callers draw without holding m_lock, and their shared pointers keep the
    // tile state alive even if Set replaces the list meanwhile.
    std::vector<std::shared_ptr<CFullScreenTiles>> Get() const {
        std::lock_guard lock(m_lock);
        return m_tiles;
    }
    void UpdateCamera(int camera) override {
        for (const auto& tiles : Get()) {
            tiles->DrawCamera(camera);
        }
    }
    bool IsCameraShown(int camera) const override {
        const auto all = Get();
        return std::any_of(all.begin(), all.end(), [camera](const auto& t) { return t->ShowsCamera(camera); });
    }
    // Touches just the first window's tiles; without windows the request is dropped, since front()
    // needs a non-empty list.
    void SetQuadrantCamera(int tile, int camera) override {
        const auto all = Get();
        if (!all.empty()) {
            all.front()->SetTileCameraValue(tile, camera);
            all.front()->DrawTile(tile);
        }
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<CFullScreenTiles>> m_tiles;
};

CFullScreenList::CFullScreenList() : m_display(std::make_shared<TileDrawing>()) {}

std::shared_ptr<IFullScreenDisplay> CFullScreenList::Display() const {
    return m_display;
}

CFullScreenList::~CFullScreenList() {
    DeleteAll();
}

bool IsPrimaryMonitor(int monitorNumber) {
    MonitorInfo info;
    return GetMonitorInfo(monitorNumber, &info) == S_OK && info.primary;
}

// Monitor numbers start at 1 and the configuration array at 0. Skipped monitors leave no gap in
// m_windows: with monitor 2 disabled, monitor 3's window becomes the second entry.
void CFullScreenList::CreateWindows(const CMonitorsConfiguration& monitors) {
    uint32_t attached = 0;
    CountAttachedDisplays(&attached);
    const int count = std::min<int>(static_cast<int>(attached), kMaxMonitors);
    for (int n = 1; n <= count; ++n) {
        MonitorRect rect;
        if (GetMonitorRect(n, &rect) != S_OK) {
            continue;
        }
        const bool primary = IsPrimaryMonitor(n);
        const tagMONITORCONFIG& config = monitors.m_aMonitors[static_cast<size_t>(n - 1)];
        if (config.bEnable == 0) {
            continue;
        }
        auto window = std::make_unique<CFullScreen>(CRect{rect.left, rect.top, rect.right, rect.bottom}, n, primary);
        window->SetStartupView(config.nStartupView);
        // The plain pointer must be taken before the move, which leaves window empty.
        m_windows.push_back(window.get());
        m_owned.push_back(std::move(window));
    }
    PublishTiles();
}

void CFullScreenList::FollowScreens(const CMonitorsConfiguration& monitors) {
    // The configuration is read now: the window of a screen that comes later
    // follows the same choice.
    std::array<tagMONITORCONFIG, kMaxMonitors> config{};
    std::copy_n(monitors.m_aMonitors.begin(), kMaxMonitors, config.begin());
    // The callback captures its own copy of the configuration, so it does not depend on the
    // monitors argument after this method returns. It returns an empty pointer for an index out of
    // range or a disabled monitor.
    m_screens = std::make_unique<ui::ScreenWindows>([this, config](int index, QScreen* screen) {
        std::unique_ptr<QWidget> made;
        if (index < 0 || index >= kMaxMonitors || config[static_cast<size_t>(index)].bEnable == 0) {
            return made;
        }
        const QRect g = screen->geometry();
        // Right and bottom are computed from the size because QRect::right() is left + width - 1,
        // whereas CRect's edges lie one past the last pixel: 1920 rather than 1919.
        auto window = std::make_unique<CFullScreen>(CRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()},
                                                    index + 1, screen == QGuiApplication::primaryScreen());
        window->SetStartupView(config[static_cast<size_t>(index)].nStartupView);
        // Noted as new, so that OnWindowsChanged sets up this window and leaves the older ones as
        // they are.
        m_fresh.push_back(window.get());
        made = std::move(window);
        return made;
    });
    m_screens->OnChanged([this] { OnWindowsChanged(); });
    m_screens->Start();
    OnWindowsChanged();
}

void CFullScreenList::OnWindowsChanged() {
    if (!m_screens) {
        return;
    }
    // Rebuilt from scratch in screen order; a screen without a window adds no entry.
    m_windows.clear();
    for (int i = 0; i < static_cast<int>(QGuiApplication::screens().size()); ++i) {
        if (auto* window = dynamic_cast<CFullScreen*>(m_screens->WindowOfMonitor(i))) {
            m_windows.push_back(window);
        }
    }
    // A window that came with its screen after start-up takes the layout and
    // controls the others show.
    for (CFullScreen* window : m_windows) {
        if (std::find(m_fresh.begin(), m_fresh.end(), window) == m_fresh.end()) {
            continue;
        }
        // Zero is the starting value, so before the first ApplyLayoutAll a new window gets no
        // layout here.
        if (m_nLayoutType != 0) {
            window->ApplyLayout(m_nLayoutType, 0);
        }
        if (m_bControlsShown) {
            window->ShowControls();
        } else {
            window->HideControls();
        }
    }
    // Emptied so that a later window allocated at the same address is not confused with one from
    // this round.
    m_fresh.clear();
    PublishTiles();
}

// Has to follow every change of m_windows, or workers would go on drawing into the old set of
// tiles.
void CFullScreenList::PublishTiles() {
    std::vector<std::shared_ptr<CFullScreenTiles>> tiles;
    for (CFullScreen* window : m_windows) {
        tiles.push_back(window->Tiles());
    }
    m_display->Set(std::move(tiles));
}

void CFullScreenList::DeleteAll() {
    // Workers lose the list first, then the plain pointers go, and the windows are destroyed last,
    // so neither list outlives what it points to.
    m_display->Set({});
    m_windows.clear();
    m_screens.reset();
    while (!m_owned.empty()) {
        m_owned.erase(m_owned.begin());
    }
}

void CFullScreenList::UpdateCamera(int camera, bool /*flag*/) {
    m_display->UpdateCamera(camera);
}

void CFullScreenList::RedrawAll() {
    for (const auto& window : m_windows) {
        window->InvalidateTiles();
    }
}

void CFullScreenList::RelayoutAll() {
    for (const auto& window : m_windows) {
        window->ReapplyLayout();
    }
}

void CFullScreenList::ApplyLayoutAll(int layoutType) {
    m_nLayoutType = layoutType;
    for (const auto& window : m_windows) {
        window->ApplyLayout(layoutType, 0);
    }
}

CFullScreen* CFullScreenList::GetWindow(int n) const {
    // Counts positions in m_windows, which differ from monitor numbers once a monitor has been
    // skipped.
    return n >= 1 && n <= GetCount() ? m_windows[static_cast<size_t>(n - 1)] : nullptr;
}

void CFullScreenList::ShowControls() {
    // Remembered for windows that arrive later with a new screen.
    m_bControlsShown = true;
    for (const auto& window : m_windows) {
        window->ShowControls();
    }
}

void CFullScreenList::HideControls() {
    m_bControlsShown = false;
    for (const auto& window : m_windows) {
        window->HideControls();
    }
}

bool CFullScreenList::IsCameraShown(int camera) const {
    return m_display->IsCameraShown(camera);
}

// With a group count of 4, a record of 9 for window 1 and none for window 2, the windows start at
// cameras 0, 4 and 13, and window 2 reuses the count of 9.
void CFullScreenList::DistributeGroup(int groupCount,
                                      const std::function<std::optional<int>(int monitor)>& monitorCount) {
    int first = 0;
    int count = 0;
    const CLayoutInfo info;
    for (size_t i = 0; i < m_windows.size(); ++i) {
        if (i == 0) {
            count = groupCount;
        } else if (const std::optional<int> monitor = monitorCount(static_cast<int>(i))) {
            count = *monitor;
        }
        m_windows[i]->ApplyLayout(info.GetLayoutType(count), first);
        m_windows[i]->SetCameraMap(static_cast<int>(i));
        first += count;
    }
}
