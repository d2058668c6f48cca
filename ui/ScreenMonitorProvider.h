#pragma once

#include "client/core/Monitors.h"

namespace ui {

// The monitors as Qt sees them (QScreen), primary screen included in its place
// of the screen list. Ask it on the user-interface thread. Install() plugs it
// into the core's monitor functions; tests install a provider of their own
// layout instead, or give the offscreen platform several screens.
class ScreenMonitorProvider : public IMonitorProvider {
public:
    std::vector<MonitorInfo> EnumerateMonitors() const override;
    uint32_t CountAttachedDisplays() const override;

    static void Install();
};

} // namespace ui
