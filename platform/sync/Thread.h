#pragma once

#include "platform/sync/ThisThread.h"
#include "platform/sync/Waitable.h"

#include <functional>
#include <memory>
#include <thread>

namespace plat {

// Priorities as the product names them. Setting one is accepted and has no effect:
// ordinary users may not raise thread priorities here.
inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

namespace detail {
class EventCore;
}

// A std::thread that is also a waitable handle: signalled once its function has
// returned (named mutexes it still held are marked abandoned before that). Its
// function runs with an alternate signal stack of the thread's own, so that a
// stack overflow there is reported like any other fault.
//
// A thread is never killed. Join(timeoutMs) reports false when it did not end in
// time; the caller logs that. Destroying a Thread that still runs detaches it: the
// function keeps running and must not use anything the owner frees (log and
// decide before letting the object go).
class Thread : public Waitable {
public:
    Thread();
    ~Thread() override;

    // Starts fn on a new thread; false when this object already started one.
    bool Start(std::function<void()> fn);
    // Waits for the end (INFINITE without limit); true when the thread has ended
    // (or never started). On a thread that serves its messages while it waits
    // (the user-interface thread, see SetJoinWait), messages sent to it keep
    // being handled, so a worker that sends to it while ending cannot
    // deadlock the join.
    bool Join(uint32_t timeoutMs = INFINITE);

    bool IsStarted() const { return m_started; }
    bool IsRunning() const;
    // The plat id of the started thread (0 before it runs).
    ThreadId GetId() const;

    // Best effort: accepted and ignored.
    bool SetPriority(int priority);
    int GetPriority() const { return m_priority; }

    detail::SyncCore& Core() const override;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    bool m_started = false;
    int m_priority = THREAD_PRIORITY_NORMAL;
};

// How joins on the calling thread wait: a thread with a message loop of its
// own installs a wait that serves that loop (the messages module does it for
// the user-interface thread); null restores the plain wait. Per thread.
using JoinWait = uint32_t (*)(Waitable& object, uint32_t timeoutMs);
void SetJoinWait(JoinWait wait);

} // namespace plat
