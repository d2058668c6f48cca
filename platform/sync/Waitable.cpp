/*
 * Implements waiting for one or several objects. Wait and WaitForSingle funnel into
 * WaitForMultiple, which loops under the process-wide sync lock: try to take the objects, check
 * the deadline, then sleep on one condition variable registered with each core. A wake-up is only
 * a hint to try again, because another thread may have taken the object first.
 */
#include "platform/sync/Waitable.h"

#include "platform/sync/SyncCore.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

// Index of the first object that can be taken, or -1. Takes it.
int TakeAny(const std::vector<detail::SyncCore*>& cores, ThreadId self, bool& abandoned) {
    // The lowest ready index wins, and later objects stay untouched.
    for (size_t i = 0; i < cores.size(); ++i) {
        if (cores[i]->CanAcquire(self)) {
            abandoned = cores[i]->Acquire(self);
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Takes all objects when all can be taken; returns the first abandoned index, or
// -1 when none was abandoned, or -2 when not all were ready.
int TakeAll(const std::vector<detail::SyncCore*>& cores, ThreadId self) {
    // Check everything before taking anything, so a failed attempt changes no object. The caller's
    // lock keeps the answers valid for the second loop.
    for (auto* core : cores) {
        if (!core->CanAcquire(self)) {
            return -2;
        }
    }
    int firstAbandoned = -1;
    for (size_t i = 0; i < cores.size(); ++i) {
        if (cores[i]->Acquire(self) && firstAbandoned < 0) {
            firstAbandoned = static_cast<int>(i);
        }
    }
    return firstAbandoned;
}

} // namespace

uint32_t Waitable::Wait(uint32_t timeoutMs) {
    return WaitForSingle(*this, timeoutMs);
}

uint32_t WaitForSingle(Waitable& object, uint32_t timeoutMs) {
    Waitable* one = &object;
    return WaitForMultiple(std::span<Waitable* const>(&one, 1), false, timeoutMs);
}

uint32_t WaitForMultiple(std::span<Waitable* const> objects, bool waitAll, uint32_t timeoutMs) {
    if (objects.empty() || objects.size() > MAXIMUM_WAIT_OBJECTS) {
        return WAIT_FAILED;
    }
    std::vector<detail::SyncCore*> cores;
    cores.reserve(objects.size());
    for (Waitable* object : objects) {
        if (object == nullptr) {
            return WAIT_FAILED;
        }
        cores.push_back(&object->Core());
    }
    if (waitAll) {
        auto sorted = cores;
        std::sort(sorted.begin(), sorted.end());
        // A repeated object would pass the check twice before being taken: a semaphore with count
        // 1 would end at -1.
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
            return WAIT_FAILED;
        }
    }

    const ThreadId self = CurrentThreadId();
    const bool infinite = timeoutMs == INFINITE;
    // Fixed once, so repeated wake-ups do not extend the time-out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);

    detail::WaitBlock block;
    bool registered = false;
    uint32_t result = WAIT_TIMEOUT;

    std::unique_lock lock(detail::SyncLock());
    for (;;) {
        if (waitAll) {
            int taken = TakeAll(cores, self);
            if (taken != -2) {
                // If the object at index 2 is the first abandoned one, the result is 0x80 + 2 =
                // 0x82.
                result = taken >= 0 ? WAIT_ABANDONED_0 + static_cast<uint32_t>(taken) : WAIT_OBJECT_0;
                break;
            }
        } else {
            bool abandoned = false;
            int index = TakeAny(cores, self, abandoned);
            if (index >= 0) {
                result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<uint32_t>(index);
                break;
            }
        }
        // Tested after the attempt, so a time-out of 0 still tries once.
        if (!infinite && Clock::now() >= deadline) {
            result = WAIT_TIMEOUT;
            break;
        }
        if (!registered) {
            // Registered under the lock that Set and Release also take, so no signal is lost
            // between the failed attempt and the sleep.
            for (auto* core : cores) {
                core->AddWaiter(&block);
            }
            registered = true;
        }
        if (infinite) {
            block.cv.wait(lock);
        } else {
            block.cv.wait_until(lock, deadline);
        }
    }
    if (registered) {
        // The block lives on this stack frame, so the cores must forget it before returning, while
        // the lock is still held.
        for (auto* core : cores) {
            core->RemoveWaiter(&block);
        }
    }
    return result;
}

} // namespace plat
