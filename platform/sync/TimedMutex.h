#pragma once

#include "platform/sync/WaitResult.h"

#include <chrono>
#include <cstdint>
#include <mutex>

namespace plat {

// A re-entrant lock that can be tried with a time-out; works with std::lock_guard.
class TimedMutex {
public:
    TimedMutex() = default;
    TimedMutex(const TimedMutex&) = delete;
    TimedMutex& operator=(const TimedMutex&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    // INFINITE waits without limit.
    bool TryLockFor(uint32_t timeoutMs) {
        if (timeoutMs == INFINITE) {
            m_mutex.lock();
            return true;
        }
        if (timeoutMs == 0) {
            return m_mutex.try_lock();
        }
        return m_mutex.try_lock_for(std::chrono::milliseconds(timeoutMs));
    }

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }
    template <class Rep, class Period> bool try_lock_for(const std::chrono::duration<Rep, Period>& d) {
        return m_mutex.try_lock_for(d);
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& t) {
        return m_mutex.try_lock_until(t);
    }

private:
    std::recursive_timed_mutex m_mutex;
};

} // namespace plat
