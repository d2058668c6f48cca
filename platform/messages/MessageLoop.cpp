/*
 * Drives a LoopCore on the thread that owns it and lets other threads hand it work through
 * handles. Run and RunUntil repeat one round: stop on a quit, fire due timers or else run one
 * task, and sleep when there was neither. PumpPending does a bounded round without sleeping. A
 * quit arrives as a queued task that sets a flag, and the driver that sees the flag ends the core.
 * SendAndWait shares a small state with its task and serves tasks sent to its own thread while it
 * waits.
 */
#include "platform/messages/MessageLoop.h"

#include "platform/messages/LoopCore.h"
#include "platform/messages/ThreadLoops.h"
#include "platform/sync/Waitable.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

namespace plat {

namespace {

thread_local MessageLoop* t_current = nullptr;

using Clock = detail::LoopCore::Clock;

// A RunUntil predicate may watch state that other threads change without posting;
// look at it at least this often.
constexpr uint32_t kPredicatePollMs = 10;

// Both the sender and the queued task hold a reference, so the event outlives the Set call even
// when the sender wakes and returns at once.
struct SendState {
    Event done{true, false};
    std::atomic<bool> ran{false};
};

// Signals the waiting sender when the task is destroyed, whether it ran or was
// dropped with its loop.
struct SendGuard {
    explicit SendGuard(std::shared_ptr<SendState> s) : state(std::move(s)) {}
    SendGuard(const SendGuard&) = delete;
    SendGuard& operator=(const SendGuard&) = delete;
    ~SendGuard() { state->done.Set(); }
    std::shared_ptr<SendState> state;
};

} // namespace

// ---- LoopHandle ----

bool LoopHandle::Post(std::function<void()> task) const {
    return m_core && m_core->Post(std::move(task));
}

bool LoopHandle::SendAndWait(std::function<void()> task) const {
    if (!m_core) {
        return false;
    }
    // Queuing here would wait for a task that only this thread could run.
    if (m_core->Owner() == CurrentThreadId()) {
        if (!m_core->IsAlive()) {
            return false;
        }
        task();
        return true;
    }

    auto state = std::make_shared<SendState>();
    {
        // std::function may copy its callable, so the guard sits behind a shared_ptr and signals
        // when the last copy goes. This scope ends before the wait; a reference kept here would
        // hold the signal back for good.
        auto guard = std::make_shared<SendGuard>(state);
        bool queued = m_core->PostSent([guard, task = std::move(task)] {
            task();
            guard->state->ran.store(true);
        });
        if (!queued) {
            return false;
        }
        // From here the queued task holds the only reference to the guard.
    }

    MessageLoop* mine = MessageLoop::Current();
    if (mine == nullptr) {
        state->done.Wait(INFINITE);
        return state->ran.load();
    }
    // Keep serving what other threads send to this thread meanwhile.
    detail::LoopCore& own = *mine->Handle().CoreForModule();
    // done comes first, so WAIT_OBJECT_0 means the task is over. Only sent tasks run in this loop,
    // nested inside the caller; posted ones, a quit among them, stay queued.
    std::array<Waitable*, 2> objects{&state->done, &own.SentSignal()};
    for (;;) {
        while (own.RunOneSent()) {
        }
        if (!own.PrepareWaitSent()) {
            continue;
        }
        if (WaitForMultiple(objects, false, INFINITE) == WAIT_OBJECT_0) {
            break;
        }
    }
    return state->ran.load();
}

bool LoopHandle::IsAlive() const {
    return m_core && m_core->IsAlive();
}

bool LoopHandle::IsLoopThread() const {
    return m_core && m_core->Owner() == CurrentThreadId();
}

ThreadId LoopHandle::GetThreadId() const {
    return m_core ? m_core->Owner() : 0;
}

// ---- MessageLoop ----

MessageLoop::MessageLoop() {
    if (t_current != nullptr) {
        throw std::logic_error("a thread has one message loop at most");
    }
    m_core = std::make_shared<detail::LoopCore>(CurrentThreadId());
    t_current = this;
    detail::RegisterThreadLoop(m_core->Owner(), m_core);
}

MessageLoop::~MessageLoop() {
    // Ending first releases senders still waiting on queued tasks; handles that outlive this
    // object then find a core that refuses work.
    m_core->End();
    detail::UnregisterThreadLoop(m_core->Owner(), m_core);
    if (t_current == this) {
        t_current = nullptr;
    }
}

MessageLoop* MessageLoop::Current() {
    return t_current;
}

LoopHandle MessageLoop::CurrentHandle() {
    return t_current != nullptr ? t_current->Handle() : LoopHandle();
}

LoopHandle MessageLoop::Handle() const {
    return LoopHandle(m_core);
}

ThreadId MessageLoop::GetThreadId() const {
    return m_core->Owner();
}

int MessageLoop::Run() {
    detail::LoopCore& core = *m_core;
    for (;;) {
        if (core.QuitRequested()) {
            break;
        }
        if (core.FireDueTimers() > 0 || core.RunOne()) {
            continue;
        }
        if (core.QuitRequested()) {
            break;
        }
        if (!core.PrepareWait()) {
            continue;
        }
        // The delay is read after PrepareWait has reset the signal: a timer set before the reset
        // shows up in the delay, and one set later sets the signal again.
        core.Signal().Wait(core.NextTimerDelayMs());
    }
    core.End();
    return core.ExitCode();
}

void MessageLoop::Quit(int exitCode) {
    m_core->RequestQuit(exitCode);
}

bool MessageLoop::HasQuit() const {
    return m_core->QuitRequested();
}

int MessageLoop::ExitCode() const {
    return m_core->ExitCode();
}

size_t MessageLoop::PumpPending() {
    detail::LoopCore& core = *m_core;
    // Fixed up front so that tasks which post again cannot keep the outside loop from its turn:
    // with 3 queued and the first posting a fourth, 3 run here and one is left for the next call.
    const size_t queued = core.QueuedCount();
    size_t ran = 0;
    while (ran < queued && !core.QuitRequested() && core.RunOne()) {
        ++ran;
    }
    if (!core.QuitRequested()) {
        ran += core.FireDueTimers();
    }
    if (core.QuitRequested()) {
        core.End();
    }
    return ran;
}

void MessageLoop::RunFor(uint32_t ms) {
    RunUntil([] { return false; }, ms);
}

bool MessageLoop::RunUntil(const std::function<bool()>& pred, uint32_t timeoutMs) {
    detail::LoopCore& core = *m_core;
    const bool infinite = timeoutMs == INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    if (pred()) {
        return true;
    }
    for (;;) {
        if (core.QuitRequested()) {
            core.End();
            return pred();
        }
        if (core.FireDueTimers() > 0 || core.RunOne()) {
            if (pred()) {
                return true;
            }
            continue;
        }
        // The deadline counts only once nothing is due or queued, so a time-out of 0 still runs
        // the work at hand first.
        const uint32_t left = infinite ? INFINITE : detail::MsUntil(deadline);
        if (left == 0) {
            return pred();
        }
        if (!core.PrepareWait()) {
            continue;
        }
        // With 250 ms left and a timer due in 40, this sleeps 10 ms at most, then asks pred()
        // again.
        core.Signal().Wait(std::min({left, core.NextTimerDelayMs(), kPredicatePollMs}));
        if (pred()) {
            return true;
        }
    }
}

void MessageLoop::SetWakeupHandler(std::function<void()> handler) {
    m_core->SetWakeupHandler(std::move(handler));
}

uint32_t MessageLoop::NextTimerDelayMs() const {
    return m_core->NextTimerDelayMs();
}

void MessageLoop::SetThreadMessageHandler(std::function<void(const Message&)> handler) {
    m_core->SetThreadMessageHandler(std::move(handler));
}

} // namespace plat
