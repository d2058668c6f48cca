/*
 * Holds the installed services and the two dewarper factories behind one mutex. Readers take
 * copies under it, so a setter can replace an entry while an earlier copy is still in use.
 */
#include "client/video/VWndServices.h"

#include "client/video/VWndDewarpers.h"

#include <mutex>

namespace {

std::mutex g_servicesLock;
std::shared_ptr<IVWndServices> g_services;
OmniDewarperFactory g_omniFactory;
PanomorphDewarperFactory g_panomorphFactory;

} // namespace

void SetVWndServices(std::shared_ptr<IVWndServices> services) {
    std::lock_guard lock(g_servicesLock);
    g_services = std::move(services);
}

std::shared_ptr<IVWndServices> GetVWndServices() {
    std::lock_guard lock(g_servicesLock);
    return g_services;
}

void SetOmniDewarperFactory(OmniDewarperFactory factory) {
    std::lock_guard lock(g_servicesLock);
    g_omniFactory = std::move(factory);
}

void SetPanomorphDewarperFactory(PanomorphDewarperFactory factory) {
    std::lock_guard lock(g_servicesLock);
    g_panomorphFactory = std::move(factory);
}

std::unique_ptr<IOmniDewarper> CreateOmniDewarper() {
    OmniDewarperFactory factory;
    {
        // The lock ends with this block and the factory runs after it; a factory that called back
        // into these functions would otherwise deadlock on the non-recursive mutex.
        std::lock_guard lock(g_servicesLock);
        factory = g_omniFactory;
    }
    return factory ? factory() : nullptr;
}

std::unique_ptr<IPanomorphDewarper> CreatePanomorphDewarper(int window) {
    PanomorphDewarperFactory factory;
    {
        std::lock_guard lock(g_servicesLock);
        factory = g_panomorphFactory;
    }
    // An empty std::function tests false here; calling it would throw.
    return factory ? factory(window) : nullptr;
}
