/*
 * Looks up or creates a SemaphoreCore by name and hands it to the Semaphore base, which does the
 * counting.
 */
#include "platform/sync/NamedSemaphore.h"

#include "platform/sync/NamedTable.h"
#include "platform/sync/SyncCore.h"

namespace plat {

namespace {

detail::NamedTable<detail::SemaphoreCore>& Table() {
    static auto* table = new detail::NamedTable<detail::SemaphoreCore>;
    return *table;
}

// Carries the "already existed" answer from the base initialiser to the member.
thread_local bool t_existed = false;

std::shared_ptr<detail::SemaphoreCore> FindOrCreate(std::string_view name, int32_t initial, int32_t maximum) {
    auto make = [&] { return std::make_shared<detail::SemaphoreCore>(initial, maximum); };
    if (name.empty()) {
        t_existed = false;
        return make();
    }
    return Table().FindOrCreate(name, t_existed, make);
}

} // namespace

// The base is initialised first and writes t_existed, which m_alreadyExisted then reads. Being
// thread-local, the flag cannot be overwritten by a constructor running on another thread.
NamedSemaphore::NamedSemaphore(std::string_view name, int32_t initialCount, int32_t maximumCount)
    : Semaphore(FindOrCreate(name, initialCount, maximumCount)), m_name(name), m_alreadyExisted(t_existed) {}

NamedSemaphore::~NamedSemaphore() {
    if (!m_name.empty()) {
        // Drop empties m_core, so the base destructor has nothing left to release.
        Table().Drop(m_name, m_core);
    }
}

} // namespace plat
