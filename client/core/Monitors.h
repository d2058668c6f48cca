#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/core/HResult.h"

// Display monitors by number (from 1, in the order the windowing system
// lists them). The windowing layer supplies the monitors through a provider;
// until one is set there are none.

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

// S_OK and the handle of monitor n; E_FAIL when there is none.
HRESULT GetMonitorHandle(long monitorNumber, MonitorHandle* handle);
// S_OK and monitor n's rectangle; E_FAIL (rectangle untouched) when the
// monitor or its information is missing.
HRESULT GetMonitorRect(long monitorNumber, MonitorRect* rect);
// S_OK and monitor n's information (rectangle, primary flag); E_FAIL when
// there is none.
HRESULT GetMonitorInfo(long monitorNumber, MonitorInfo* info);
// The number of displays attached to the desktop; S_OK.
HRESULT CountAttachedDisplays(uint32_t* count);
