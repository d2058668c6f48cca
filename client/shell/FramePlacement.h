#pragma once

#include "client/core/Monitors.h"

#include <functional>
#include <optional>

// Where the main frame opens.
struct FramePlacement {
    bool useDefault = false; // leave the placement to the windowing system
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct FramePlacementInput {
    int theme = 0;          // "Theme"
    int defaultMonitor = 1; // "DefaultMonitor", counted from 1
    int savedLeft = 40;     // "MainFrame.X"
    int savedTop = 0;       // "MainFrame.Y"
    MonitorRect desktop;    // the desktop's rectangle
};

using MonitorLookup = std::function<std::optional<MonitorRect>(long monitorNumber)>;

// Theme 1 covers the default monitor exactly (default placement when it is not
// there); otherwise 700 x 575 at the saved position, a left outside
// 0 .. desktop right - 100 becoming 10 and a top outside 0 .. desktop bottom - 100
// becoming 0.
FramePlacement ComputeFramePlacement(const FramePlacementInput& input, const MonitorLookup& monitor);
