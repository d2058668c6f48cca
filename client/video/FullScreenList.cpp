#include "client/video/FullScreenList.h"

#include "client/core/Monitors.h"
#include "client/core/MonitorsConfiguration.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/GroupEntry.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenTiles.h"
#include "client/video/LayoutInfo.h"

#include <algorithm>

// The tiles of every window, for the workers: they hold the tiles' shared
// drawing state, never the windows.
class CFullScreenList::TileDrawing : public IFullScreenDisplay {
public:
    void Set(std::vector<std::shared_ptr<CFullScreenTiles>> tiles) {
        std::lock_guard lock(m_lock);
        m_tiles = std::move(tiles);
    }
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
        m_windows.push_back(std::move(window));
    }
    std::vector<std::shared_ptr<CFullScreenTiles>> tiles;
    for (const auto& window : m_windows) {
        tiles.push_back(window->Tiles());
    }
    m_display->Set(std::move(tiles));
}

void CFullScreenList::DeleteAll() {
    m_display->Set({});
    while (!m_windows.empty()) {
        m_windows.erase(m_windows.begin());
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
    for (const auto& window : m_windows) {
        window->ApplyLayout(layoutType, 0);
    }
}

CFullScreen* CFullScreenList::GetWindow(int n) const {
    return n >= 1 && n <= GetCount() ? m_windows[static_cast<size_t>(n - 1)].get() : nullptr;
}

void CFullScreenList::ShowControls() {
    for (const auto& window : m_windows) {
        window->ShowControls();
    }
}

void CFullScreenList::HideControls() {
    for (const auto& window : m_windows) {
        window->HideControls();
    }
}

bool CFullScreenList::IsCameraShown(int camera) const {
    return m_display->IsCameraShown(camera);
}

void CFullScreenList::DistributeGroup(const tagGROUPENTRY& group, const CConnectionEntryMngr& entries) {
    int first = 0;
    int count = 0;
    const CLayoutInfo info;
    for (size_t i = 0; i < m_windows.size(); ++i) {
        if (i == 0) {
            count = group.CameraView;
        } else if (const tagMONITORENTRY* monitor = entries.GetGroupMonitor(&group, static_cast<int>(i))) {
            count = monitor->CameraView;
        }
        m_windows[i]->ApplyLayout(info.GetLayoutType(count), first);
        m_windows[i]->SetCameraMap(static_cast<int>(i));
        first += count;
    }
}
