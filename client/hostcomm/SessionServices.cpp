/*
 * Keeps the sessions' services object behind a mutex; the setter passes it to the camera windows
 * first, before the move empties its parameter.
 */
#include "client/hostcomm/SessionServices.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::shared_ptr<ISessionServices> g_services;

} // namespace

void SetSessionServices(std::shared_ptr<ISessionServices> services) {
    SetVWndServices(services);
    std::lock_guard lock(g_lock);
    g_services = std::move(services);
}

std::shared_ptr<ISessionServices> GetSessionServices() {
    std::lock_guard lock(g_lock);
    return g_services;
}
