/*
 * Keeps the installed owners object behind a mutex; the getter returns a shared copy, which stays
 * alive if another object is installed meanwhile.
 */
#include "client/hostcomm/SessionOwners.h"

#include <mutex>

namespace {

std::mutex g_ownersLock;
std::shared_ptr<ISessionOwners> g_owners;

} // namespace

void SetSessionOwners(std::shared_ptr<ISessionOwners> owners) {
    std::lock_guard lock(g_ownersLock);
    g_owners = std::move(owners);
}

std::shared_ptr<ISessionOwners> GetSessionOwners() {
    std::lock_guard lock(g_ownersLock);
    return g_owners;
}
