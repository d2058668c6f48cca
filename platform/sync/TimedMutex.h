#pragma once

#include "platform/sync/BasicLock.h"
#include "platform/sync/WaitResult.h"

#include <chrono>
#include <cstdint>
#include <mutex>

namespace plat {

// A re-entrant lock that can be tried with a time-out; works with std::lock_guard.
class TimedMutex : public BasicLock<std::recursive_timed_mutex> {
public:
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

    template <class Rep, class Period> bool try_lock_for(const std::chrono::duration<Rep, Period>& d) {
        return m_mutex.try_lock_for(d);
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& t) {
        return m_mutex.try_lock_until(t);
    }
};

} // namespace plat
