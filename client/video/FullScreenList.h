#pragma once

#include "client/video/ViewManager.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CFullScreen;
namespace ui {
class ScreenWindows;
}
class CFullScreenTiles;
class CMonitorsConfiguration;

// The full-screen layout windows of the enabled monitors, in monitor order,
// and the fan-out of desk-wide requests to all of them. Owned by the main
// view; used on the user-interface thread, except the drawing side
// (Display()), which the sessions' workers reach through the view manager.
class CFullScreenList {
public:
    static constexpr int kMaxMonitors = 8;

    CFullScreenList();
    ~CFullScreenList();

    CFullScreenList(const CFullScreenList&) = delete;
    CFullScreenList& operator=(const CFullScreenList&) = delete;

    // One window per attached monitor (at most eight) that has a rectangle and
    // is enabled in the configuration, placed once.
    void CreateWindows(const CMonitorsConfiguration& monitors);
    // The same, kept in step with the screens: a screen added gets its window
    // (with the layout and controls the others show), a screen removed takes
    // its window with it. Monitor n is the n-th screen.
    void FollowScreens(const CMonitorsConfiguration& monitors);
    void DeleteAll();

    void UpdateCamera(int camera, bool flag = false);
    void RedrawAll();
    void RelayoutAll();
    void ApplyLayoutAll(int layoutType);
    // The n-th window (from 1), or none.
    CFullScreen* GetWindow(int n) const;
    int GetCount() const { return static_cast<int>(m_windows.size()); }
    void ShowControls();
    void HideControls();
    bool IsCameraShown(int camera) const;
    // Spreads a connected group's cameras over the windows: the first window
    // takes the group's count, window i its monitor record's or the previous
    // count; each starts where the previous one ended. monitorCount gives the
    // camera count of the group's monitor record i (from 1), none without one.
    void DistributeGroup(int groupCount, const std::function<std::optional<int>(int monitor)>& monitorCount);

    // The drawing side the view manager passes new pictures to.
    std::shared_ptr<IFullScreenDisplay> Display() const;

private:
    class TileDrawing;
    // The windows in monitor order, and the tiles the workers draw into.
    void OnWindowsChanged();
    void PublishTiles();

    std::vector<CFullScreen*> m_windows;
    // Windows placed once (CreateWindows), or the windows that follow the screens.
    std::vector<std::unique_ptr<CFullScreen>> m_owned;
    std::unique_ptr<ui::ScreenWindows> m_screens;
    std::shared_ptr<TileDrawing> m_display;
    // What a window that comes with a new screen starts with.
    int m_nLayoutType = 0;
    bool m_bControlsShown = false;
    std::vector<CFullScreen*> m_fresh;
};

// True when monitor n exists and is the primary one.
bool IsPrimaryMonitor(int monitorNumber);
