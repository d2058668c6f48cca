#pragma once

// Internal to plat_sync: the state behind every Waitable. All state of all cores
// is guarded by one process-wide lock; a waiting thread registers one wait block
// on each object it waits for and is woken through it.

#include "platform/sync/ThisThread.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat::detail {

std::mutex& SyncLock();

struct WaitBlock {
    std::condition_variable cv;
};

class SyncCore {
public:
    virtual ~SyncCore() = default;

    // Both are called with SyncLock() held.
    virtual bool CanAcquire(ThreadId self) const = 0;
    // Takes the object for self; returns true when it was abandoned.
    virtual bool Acquire(ThreadId self) = 0;

    void AddWaiter(WaitBlock* block) { m_waiters.push_back(block); }
    void RemoveWaiter(WaitBlock* block);
    void NotifyWaiters();

private:
    std::vector<WaitBlock*> m_waiters;
};

class EventCore : public SyncCore {
public:
    EventCore(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

    bool CanAcquire(ThreadId) const override { return m_signalled; }
    bool Acquire(ThreadId) override {
        if (!m_manualReset) {
            m_signalled = false;
        }
        return false;
    }

    void Set();
    void Reset();
    bool IsSet() const;

private:
    bool m_manualReset;
    bool m_signalled;
};

class SemaphoreCore : public SyncCore {
public:
    // A maximum below 1 is taken as 1, and the initial count kept within 0..maximum.
    SemaphoreCore(int32_t initial, int32_t maximum)
        : m_count(std::clamp(initial, 0, std::max(maximum, 1))), m_maximum(std::max(maximum, 1)) {}

    bool CanAcquire(ThreadId) const override { return m_count > 0; }
    bool Acquire(ThreadId) override {
        --m_count;
        return false;
    }

    bool Release(int32_t count, int32_t* previous);
    int32_t Maximum() const { return m_maximum; }

private:
    int32_t m_count;
    int32_t m_maximum;
};

class MutexCore : public SyncCore, public std::enable_shared_from_this<MutexCore> {
public:
    bool CanAcquire(ThreadId self) const override { return m_owner == 0 || m_owner == self; }
    bool Acquire(ThreadId self) override;

    bool Release(ThreadId self);
    bool IsOwnedBy(ThreadId self) const;
    // Called with SyncLock() held when the owner thread ends.
    void Abandon(ThreadId owner);

private:
    ThreadId m_owner = 0;
    uint32_t m_recursion = 0;
    bool m_abandoned = false;
};

// Marks every named mutex the calling thread still owns as abandoned. Runs when a
// plat::Thread's function returns and again when any thread ends.
void AbandonMutexesOfCurrentThread();

} // namespace plat::detail
