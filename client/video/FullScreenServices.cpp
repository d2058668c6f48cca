/*
 * Keeps one shared services pointer behind a mutex; callers receive their own shared_ptr copy, so
 * replacing it cannot destroy an object still in use.
 */
#include "client/video/FullScreenServices.h"

#include <mutex>

namespace {
std::mutex g_servicesLock;
std::shared_ptr<IFullScreenServices> g_services;
} // namespace

void SetFullScreenServices(std::shared_ptr<IFullScreenServices> services) {
    std::lock_guard lock(g_servicesLock);
    g_services = std::move(services);
}

std::shared_ptr<IFullScreenServices> GetFullScreenServices() {
    std::lock_guard lock(g_servicesLock);
    return g_services;
}
