/*
 * Binds objects of one name to a single MutexCore found in a process-wide table. Waits take
 * ownership through Core(), while Release goes straight to the core with the calling thread's id.
 */
#include "platform/sync/NamedMutex.h"

#include "platform/sync/NamedTable.h"
#include "platform/sync/SyncCore.h"

namespace plat {

namespace {

detail::NamedTable<detail::MutexCore>& Table() {
    // Allocated once and never freed, so objects destroyed during static destruction can still
    // reach the table.
    static auto* table = new detail::NamedTable<detail::MutexCore>;
    return *table;
}

} // namespace

NamedMutex::NamedMutex(std::string_view name, bool initiallyOwned) : m_name(name) {
    auto make = [] { return std::make_shared<detail::MutexCore>(); };
    if (m_name.empty()) {
        m_core = make();
    } else {
        m_core = Table().FindOrCreate(m_name, m_alreadyExisted, make);
    }
    if (initiallyOwned && !m_alreadyExisted) {
        // Acquire does not lock for itself; its caller must hold the sync lock.
        std::lock_guard lock(detail::SyncLock());
        m_core->Acquire(CurrentThreadId());
    }
}

NamedMutex::~NamedMutex() {
    if (!m_name.empty()) {
        Table().Drop(m_name, m_core);
    }
}

bool NamedMutex::Release() {
    return m_core->Release(CurrentThreadId());
}

bool NamedMutex::IsOwnedByCurrentThread() const {
    return m_core->IsOwnedBy(CurrentThreadId());
}

bool NamedMutex::try_lock() {
    uint32_t r = Wait(0);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
}

detail::SyncCore& NamedMutex::Core() const {
    return *m_core;
}

} // namespace plat
