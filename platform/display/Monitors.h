#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Display monitors as the windowing layer enumerates them, and the slot of the
// provider that the program's monitor functions ask. Until a provider is set
// there are none.
namespace plat {

// A monitor's full rectangle in screen coordinates (task bars included).
struct MonitorRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

using MonitorHandle = uintptr_t;

struct MonitorInfo {
    MonitorHandle handle = 0;
    MonitorRect rect;
    bool primary = false;
};

class IMonitorProvider {
public:
    virtual ~IMonitorProvider() = default;
    // The monitors in enumeration order.
    virtual std::vector<MonitorInfo> EnumerateMonitors() const = 0;
    // Display devices attached to the desktop.
    virtual uint32_t CountAttachedDisplays() const = 0;
};

// Sets the provider of every later call; nullptr leaves no monitors.
void SetMonitorProvider(std::shared_ptr<const IMonitorProvider> provider);
// The provider set last, or null.
std::shared_ptr<const IMonitorProvider> CurrentMonitorProvider();

} // namespace plat
