#pragma once

#include "platform/sync/WaitResult.h"

#include <cstdint>
#include <initializer_list>
#include <span>

namespace plat {

namespace detail {
class SyncCore;
}

// Something a thread can wait for: Event, Semaphore, NamedMutex, NamedSemaphore,
// Thread. Objects that share a name share one core, so a wait on either sees the
// same state.
class Waitable {
public:
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;
    virtual ~Waitable() = default;

    // WaitForSingle(*this, timeoutMs).
    uint32_t Wait(uint32_t timeoutMs = INFINITE);

    // The shared state the wait functions work on (not for general use).
    virtual detail::SyncCore& Core() const = 0;

protected:
    Waitable() = default;
};

// Waits until one object (waitAll false) or every object (waitAll true) is
// signalled, or the time-out passes.
// Wait-any returns WAIT_OBJECT_0 + the LOWEST index that is signalled, so callers
// can order their objects by priority (a stop event first wins over work).
// Only the object that is reported is consumed (an auto-reset event is reset, a
// semaphore count taken, a mutex owned); with waitAll every object is taken at once.
// A mutex whose owner thread ended without releasing it is reported as
// WAIT_ABANDONED_0 + index (and is then owned by the caller).
// Returns WAIT_TIMEOUT, or WAIT_FAILED for an empty list, a null entry, more than
// MAXIMUM_WAIT_OBJECTS, or the same object twice with waitAll.
uint32_t WaitForMultiple(std::span<Waitable* const> objects, bool waitAll, uint32_t timeoutMs);
inline uint32_t WaitForMultiple(std::initializer_list<Waitable*> objects, bool waitAll, uint32_t timeoutMs) {
    return WaitForMultiple(std::span<Waitable* const>(objects.begin(), objects.size()), waitAll, timeoutMs);
}

uint32_t WaitForSingle(Waitable& object, uint32_t timeoutMs);

} // namespace plat
