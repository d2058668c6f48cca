#pragma once

// Internal to plat_messages: the shared state of one message loop. Handles keep
// it alive after the MessageLoop object is gone, so posting to a dead loop fails
// cleanly instead of touching freed memory.

#include "platform/messages/Message.h"
#include "platform/sync/Event.h"
#include "platform/sync/ThisThread.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace plat::detail {

class LoopCore {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    explicit LoopCore(ThreadId owner) : m_owner(owner) {}

    ThreadId Owner() const { return m_owner; }
    bool IsAlive() const;

    // Any thread. Sent tasks (a caller waits for them) run before posted ones.
    bool Post(Task&& task);
    bool PostSent(Task&& task);
    bool PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void RequestQuit(int exitCode);

    void SetWakeupHandler(std::function<void()> handler);
    void SetThreadMessageHandler(std::function<void(const Message&)> handler);

    // Loop thread only.
    bool RunOne();
    bool RunOneSent();
    size_t QueuedCount() const;
    // Resets the signal, then reports whether nothing is queued (safe to wait).
    bool PrepareWait();
    bool PrepareWaitSent();
    Event& Signal() { return m_signal; }
    Event& SentSignal() { return m_sentSignal; }
    bool QuitRequested() const { return m_quitRequested.load(std::memory_order_acquire); }
    int ExitCode() const { return m_exitCode.load(); }
    // Stops accepting work and drops what is queued.
    void End();

    // Timers (any thread for Set/Kill; Fire on the loop thread).
    bool SetTimer(TargetId target, UINT id, uint32_t periodMs, bool oneShot);
    bool KillTimer(TargetId target, UINT id);
    void KillTimersOf(TargetId target);
    size_t FireDueTimers();
    // ms until the next timer (0 when overdue), INFINITE if none.
    uint32_t NextTimerDelayMs() const;

private:
    struct Timer {
        uint32_t periodMs;
        Clock::time_point due;
        bool oneShot;
    };

    bool Enqueue(Task&& task, bool sent);
    void Wake();

    const ThreadId m_owner;
    mutable std::mutex m_lock;
    bool m_ended = false;
    std::deque<Task> m_posted;
    std::deque<Task> m_sent;
    std::map<std::pair<TargetId, UINT>, Timer> m_timers;
    std::atomic<size_t> m_timerCount{0};
    // Calls of the wake-up handler hold this shared; replacing it holds it
    // exclusively, so a replaced handler is never running afterwards.
    mutable std::shared_mutex m_wakeupLock;
    std::function<void()> m_wakeup;
    std::shared_ptr<std::function<void(const Message&)>> m_threadHandler;

    Event m_signal{true, false};
    Event m_sentSignal{true, false};
    std::atomic<bool> m_quitRequested{false};
    std::atomic<int> m_exitCode{0};
};

// Milliseconds from now until deadline (0 once it passed), rounded up so that a
// wait does not end just before the deadline and spin; never INFINITE.
uint32_t MsUntil(LoopCore::Clock::time_point deadline);

// Called when a target's timer fires (implemented by the target registry).
void DeliverTimer(TargetId target, UINT timerId);

} // namespace plat::detail
