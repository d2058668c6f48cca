#pragma once

#include "client/video/ViewManager.h"

#include <memory>
#include <mutex>
#include <vector>

class CConnectionEntryMngr;
class CFullScreen;
class CFullScreenTiles;
class CMonitorsConfiguration;
struct tagGROUPENTRY;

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
    // is enabled in the configuration.
    void CreateWindows(const CMonitorsConfiguration& monitors);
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
    // count; each starts where the previous one ended.
    void DistributeGroup(const tagGROUPENTRY& group, const CConnectionEntryMngr& entries);

    // The drawing side the view manager passes new pictures to.
    std::shared_ptr<IFullScreenDisplay> Display() const;

private:
    class TileDrawing;
    std::vector<std::unique_ptr<CFullScreen>> m_windows;
    std::shared_ptr<TileDrawing> m_display;
};

// True when monitor n exists and is the primary one.
bool IsPrimaryMonitor(int monitorNumber);
