#include "platform/sync/SyncCore.h"

#include <algorithm>

namespace plat::detail {

namespace {

// Mutexes a thread owns, so they can be marked abandoned when it ends. Weak:
// owning a mutex does not keep it alive once nobody names it.
struct HeldMutexes {
    std::vector<std::weak_ptr<MutexCore>> held;
    ~HeldMutexes() { AbandonMutexesOfCurrentThread(); }
};

HeldMutexes& Held() {
    thread_local HeldMutexes held;
    return held;
}

} // namespace

std::mutex& SyncLock() {
    // Never destroyed: threads may still end after static destruction began.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

void SyncCore::RemoveWaiter(WaitBlock* block) {
    auto it = std::find(m_waiters.begin(), m_waiters.end(), block);
    if (it != m_waiters.end()) {
        m_waiters.erase(it);
    }
}

void SyncCore::NotifyWaiters() {
    for (WaitBlock* block : m_waiters) {
        block->cv.notify_one();
    }
}

void EventCore::Set() {
    std::lock_guard lock(SyncLock());
    m_signalled = true;
    NotifyWaiters();
}

void EventCore::Reset() {
    std::lock_guard lock(SyncLock());
    m_signalled = false;
}

bool EventCore::IsSet() const {
    std::lock_guard lock(SyncLock());
    return m_signalled;
}

bool SemaphoreCore::Release(int32_t count, int32_t* previous) {
    std::lock_guard lock(SyncLock());
    if (count <= 0 || count > m_maximum - m_count) {
        return false;
    }
    if (previous != nullptr) {
        *previous = m_count;
    }
    m_count += count;
    NotifyWaiters();
    return true;
}

bool MutexCore::Acquire(ThreadId self) {
    if (m_owner == self) {
        ++m_recursion;
        return false;
    }
    m_owner = self;
    m_recursion = 1;
    bool wasAbandoned = m_abandoned;
    m_abandoned = false;
    Held().held.push_back(weak_from_this());
    return wasAbandoned;
}

bool MutexCore::Release(ThreadId self) {
    std::lock_guard lock(SyncLock());
    if (m_owner != self || m_recursion == 0) {
        return false;
    }
    if (--m_recursion == 0) {
        m_owner = 0;
        auto& held = Held().held;
        auto it = std::find_if(held.begin(), held.end(),
                               [this](const std::weak_ptr<MutexCore>& w) { return w.lock().get() == this; });
        if (it != held.end()) {
            held.erase(it);
        }
        NotifyWaiters();
    }
    return true;
}

bool MutexCore::IsOwnedBy(ThreadId self) const {
    std::lock_guard lock(SyncLock());
    return m_owner == self;
}

void MutexCore::Abandon(ThreadId owner) {
    if (m_owner != owner) {
        return;
    }
    m_owner = 0;
    m_recursion = 0;
    m_abandoned = true;
    NotifyWaiters();
}

void AbandonMutexesOfCurrentThread() {
    ThreadId self = CurrentThreadId();
    std::vector<std::shared_ptr<MutexCore>> alive;
    {
        std::lock_guard lock(SyncLock());
        auto& held = Held().held;
        for (auto& weak : held) {
            if (auto core = weak.lock()) {
                core->Abandon(self);
                alive.push_back(std::move(core));
            }
        }
        held.clear();
    }
    // The last reference may go here, outside the lock (destroying a core takes
    // the table lock of named objects).
    alive.clear();
}

} // namespace plat::detail
