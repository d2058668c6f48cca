#pragma once

#include <mutex>

namespace nodaralib {

// A re-entrant critical section with a busy flag on top. The busy flag, set by the blocking
// acquire, is what refuses re-entry: a thread that took the lock with Acquire and asks again
// through TryAcquire is refused. A thread must never call Acquire on a lock it already holds.
class BusyLock {
public:
    BusyLock() = default;
    BusyLock(const BusyLock&) = delete;
    BusyLock& operator=(const BusyLock&) = delete;

    // Enters the section, waits while the busy flag is set, then sets it.
    void Acquire();
    // Enters the section without setting the busy flag; refused when another thread holds the
    // section or when the busy flag is set.
    bool TryAcquire();
    // Clears the busy flag and leaves the section.
    void Release();

    // Tries once, then up to `retries` more times `retryMs` apart. When still refused it never
    // goes on without the lock: it waits for a lock held by another thread, and returns false
    // (logged) only when the calling thread itself holds the lock through Acquire, so that the
    // caller skips its step.
    bool PatientAcquire(int retries = 20, unsigned retryMs = 5);

private:
    std::recursive_mutex section_;
    bool busy_ = false;
};

// Releases a held BusyLock when it goes out of scope.
class BusyLockGuard {
public:
    explicit BusyLockGuard(BusyLock* lock) : lock_(lock) {}
    BusyLockGuard(const BusyLockGuard&) = delete;
    BusyLockGuard& operator=(const BusyLockGuard&) = delete;
    ~BusyLockGuard() {
        if (lock_ != nullptr) {
            lock_->Release();
        }
    }

private:
    BusyLock* lock_;
};

} // namespace nodaralib
