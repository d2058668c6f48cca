/*
 * Keeps one process-wide monitor provider behind a mutex; callers get their own shared_ptr, so a
 * provider already fetched outlives its replacement by another thread.
 */
#include "platform/display/Monitors.h"

#include <mutex>

namespace plat {

namespace {

std::mutex g_providerLock; // leaf
std::shared_ptr<const IMonitorProvider> g_provider;

} // namespace

void SetMonitorProvider(std::shared_ptr<const IMonitorProvider> provider) {
    std::lock_guard<std::mutex> lock(g_providerLock);
    g_provider = std::move(provider);
}

std::shared_ptr<const IMonitorProvider> CurrentMonitorProvider() {
    std::lock_guard<std::mutex> lock(g_providerLock);
    return g_provider;
}

} // namespace plat
