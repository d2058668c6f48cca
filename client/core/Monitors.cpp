/*
 * Answers questions about one monitor by fetching the provider's list anew and picking an entry by
 * number. The three getters share this lookup and hand out the part they need; the display count
 * comes straight from the provider.
 */
#include "client/core/Monitors.h"

namespace {

bool FindMonitor(long monitorNumber, MonitorInfo& found) {
    const auto provider = plat::CurrentMonitorProvider();
    if (!provider || monitorNumber < 1) {
        return false;
    }
    const std::vector<MonitorInfo> monitors = provider->EnumerateMonitors();
    // With 2 monitors, number 2 picks index 1 below and number 3 fails here.
    if (static_cast<size_t>(monitorNumber) > monitors.size()) {
        return false;
    }
    found = monitors[static_cast<size_t>(monitorNumber) - 1];
    return true;
}

} // namespace

HRESULT GetMonitorInfo(long monitorNumber, MonitorInfo* info) {
    // The lookup writes its result only on success, so a failure leaves the caller's info as it
    // was.
    if (info == nullptr || !FindMonitor(monitorNumber, *info)) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT GetMonitorHandle(long monitorNumber, MonitorHandle* handle) {
    MonitorInfo monitor;
    if (handle == nullptr || !FindMonitor(monitorNumber, monitor)) {
        return E_FAIL;
    }
    *handle = monitor.handle;
    return S_OK;
}

HRESULT GetMonitorRect(long monitorNumber, MonitorRect* rect) {
    MonitorInfo monitor;
    if (rect == nullptr || !FindMonitor(monitorNumber, monitor)) {
        return E_FAIL;
    }
    *rect = monitor.rect;
    return S_OK;
}

HRESULT CountAttachedDisplays(uint32_t* count) {
    if (count == nullptr) {
        return E_FAIL;
    }
    // No provider counts as zero displays, still with S_OK.
    const auto provider = plat::CurrentMonitorProvider();
    *count = provider ? provider->CountAttachedDisplays() : 0;
    return S_OK;
}
