#pragma once

#include "platform/display/Monitors.h"

namespace ui {

// The monitors as Qt sees them (QScreen), primary screen included in its place
// of the screen list. Ask it on the user-interface thread. Install() makes it
// the provider the programs' monitor functions ask; tests install a provider
// of their own layout instead, or give the offscreen platform several screens.
class ScreenMonitorProvider : public plat::IMonitorProvider {
public:
    std::vector<plat::MonitorInfo> EnumerateMonitors() const override;
    uint32_t CountAttachedDisplays() const override;

    static void Install();
};

} // namespace ui
