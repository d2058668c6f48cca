/*
 * Tries the monitors from number 1 until one contains the point or GetMonitorInfo fails; right and
 * bottom edges are exclusive, and E_FAIL leaves *monitorNumber unwritten.
 */
#include "client/view/MonitorAtPoint.h"

#include "client/core/Monitors.h"

HRESULT GetMonitorNumberFromPoint(int screenX, int screenY, long* monitorNumber) {
    for (long n = 1;; ++n) {
        MonitorInfo info;
        if (GetMonitorInfo(n, &info) != S_OK) {
            return E_FAIL;
        }
        const MonitorRect& r = info.rect;
        if (screenX >= r.left && screenX < r.right && screenY >= r.top && screenY < r.bottom) {
            *monitorNumber = n;
            return S_OK;
        }
    }
}
