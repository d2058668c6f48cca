#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/core/HResult.h"
#include "platform/display/Monitors.h"

// Display monitors by number (from 1, in the order the windowing system
// lists them). The windowing layer supplies the monitors through a provider
// (platform/display); until one is set there are none.

using MonitorRect = plat::MonitorRect;
using MonitorHandle = plat::MonitorHandle;
using MonitorInfo = plat::MonitorInfo;
using IMonitorProvider = plat::IMonitorProvider;
// Sets the provider of every later call; nullptr leaves no monitors.
using plat::SetMonitorProvider;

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
