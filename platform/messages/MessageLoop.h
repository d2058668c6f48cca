#pragma once

#include "platform/messages/Message.h"
#include "platform/sync/ThisThread.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

namespace detail {
class LoopCore;
}

// A cheap, copyable, thread-safe reference to a message loop. It stays safe to use
// after the loop is gone: posting then fails.
class LoopHandle {
public:
    LoopHandle() = default;

    // Queues task to run on the loop's thread, after what is already queued.
    // Returns false, and drops (destroys) the task, when the loop has ended or is
    // gone. A task still queued when the loop ends is dropped the same way.
    bool Post(std::function<void()> task) const;

    // Runs task on the loop's thread and waits until it has run. On the loop's own
    // thread it runs inline. Returns false without running it when the loop is gone
    // or ends before getting to it; it never waits on a dead loop. While waiting, a
    // caller that runs a loop of its own keeps serving tasks sent to it, so two
    // loops sending to each other do not deadlock.
    bool SendAndWait(std::function<void()> task) const;

    // The loop still accepts tasks.
    bool IsAlive() const;
    // The caller runs on the loop's thread.
    bool IsLoopThread() const;
    ThreadId GetThreadId() const;

    bool IsValid() const { return static_cast<bool>(m_core); }
    bool operator==(const LoopHandle& other) const { return m_core == other.m_core; }

    // For the module itself.
    explicit LoopHandle(std::shared_ptr<detail::LoopCore> core) : m_core(std::move(core)) {}
    const std::shared_ptr<detail::LoopCore>& CoreForModule() const { return m_core; }

private:
    std::shared_ptr<detail::LoopCore> m_core;
};

// The queue of the thread that owns windows (the user-interface thread) or of a
// worker: tasks, thread messages and target timers run here one at a time, in the
// order they were posted. At most one per thread; it is bound to the thread that
// constructs it and must be destroyed there.
//
// A loop runs either by Run() / RunFor() / RunUntil(), or driven from an outside
// event loop: the wake-up handler tells it that work arrived and PumpPending()
// then runs it on this thread. NextTimerDelayMs() tells when a timer is due.
class MessageLoop {
public:
    MessageLoop();
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    static MessageLoop* Current();
    // An empty handle when the calling thread has no loop.
    static LoopHandle CurrentHandle();

    LoopHandle Handle() const;
    ThreadId GetThreadId() const;

    // Runs until Quit; returns the exit code.
    int Run();
    // Ends Run() once everything queued before this call has run; callable from any
    // thread. The loop has then ended: later posts fail and what is still queued
    // is dropped. RunFor / RunUntil return early.
    void Quit(int exitCode = 0);
    bool HasQuit() const;
    int ExitCode() const;

    // Runs what is queued now (and timers that are due); returns how many ran.
    size_t PumpPending();
    // Runs tasks and timers for this long.
    void RunFor(uint32_t ms);
    // Runs tasks and timers until pred() holds (checked after each one) or the
    // time-out passes; returns pred()'s last value.
    bool RunUntil(const std::function<bool()>& pred, uint32_t timeoutMs);

    // Called from the posting thread whenever work is queued or a timer changes.
    // It must not block, post, or set the handler; it typically asks the outside
    // loop to call PumpPending(). Once this returns, the previous handler is not
    // running and is never called again (so its owner may go away).
    void SetWakeupHandler(std::function<void()> handler);
    // Milliseconds until the next timer is due (0 when overdue), INFINITE if none.
    uint32_t NextTimerDelayMs() const;

    // Handles thread messages (PostThreadMessage) that carry no target; WM_QUIT is
    // handled by the loop itself (Quit with wParam as the code). Without a handler
    // thread messages are dropped.
    void SetThreadMessageHandler(std::function<void(const Message&)> handler);

private:
    std::shared_ptr<detail::LoopCore> m_core;
};

} // namespace plat
