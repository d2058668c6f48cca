#pragma once

#include "client/core/HResult.h"

// The number (from 1, in the monitors' order) of the monitor that contains
// the screen point; E_FAIL when none does (no nearest monitor is taken).
HRESULT GetMonitorNumberFromPoint(int screenX, int screenY, long* monitorNumber);
