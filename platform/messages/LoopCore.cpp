/*
 * Holds the state behind one message loop: a queue of sent tasks, a queue of posted tasks and a
 * map of timers, guarded by one mutex. Other threads append under the mutex and then wake the
 * loop; the loop thread takes out one item at a time and runs it with the mutex free, so a task
 * may itself post or set timers. Before it sleeps, the loop has to go through PrepareWait. End is
 * final: later posts and timers are refused.
 */
#include "platform/messages/LoopCore.h"

#include "platform/sync/WaitResult.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace plat::detail {

bool LoopCore::IsAlive() const {
    std::lock_guard lock(m_lock);
    return !m_ended;
}

bool LoopCore::Enqueue(Task&& task, bool sent) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_lock);
        if (m_ended) {
            return false; // the caller's task is destroyed by the caller, outside the lock
        }
        wasEmpty = m_posted.empty() && m_sent.empty();
        (sent ? m_sent : m_posted).push_back(std::move(task));
    }
    // The loop resets the signal and looks at the queue again before it sleeps, so
    // only the change from empty needs a signal.
    if (wasEmpty) {
        m_signal.Set();
    }
    // A thread waiting in SendAndWait watches only this signal, so it is set for each sent task;
    // with posted work already queued, wasEmpty is false and m_signal is left alone.
    if (sent) {
        m_sentSignal.Set();
    }
    Wake();
    return true;
}

void LoopCore::Wake() {
    // The shared lock is held through the call: several posting threads may be in the handler at
    // once, and SetWakeupHandler waits for them. A handler that replaced itself from here would
    // wait for itself.
    std::shared_lock lock(m_wakeupLock);
    if (m_wakeup) {
        m_wakeup();
    }
}

bool LoopCore::Post(Task&& task) {
    return Enqueue(std::move(task), false);
}

bool LoopCore::PostSent(Task&& task) {
    return Enqueue(std::move(task), true);
}

bool LoopCore::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return Post([this, message, wParam, lParam] {
        if (message == WM_QUIT) {
            // The code is stored before the flag, whose release store pairs with the acquire in
            // QuitRequested, so whoever sees the quit also sees its code.
            m_exitCode.store(static_cast<int>(wParam));
            m_quitRequested.store(true, std::memory_order_release);
            return;
        }
        std::shared_ptr<std::function<void(const Message&)>> handler;
        {
            std::lock_guard lock(m_lock);
            handler = m_threadHandler;
        }
        if (handler && *handler) {
            (*handler)(Message{message, wParam, lParam});
        }
    });
}

void LoopCore::RequestQuit(int exitCode) {
    PostThreadMessage(WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

void LoopCore::SetWakeupHandler(std::function<void()> handler) {
    std::function<void()> old;
    {
        std::unique_lock lock(m_wakeupLock);
        old = std::exchange(m_wakeup, std::move(handler));
    }
    // The old handler (and what it holds) goes here, outside the lock.
}

void LoopCore::SetThreadMessageHandler(std::function<void(const Message&)> handler) {
    auto shared = std::make_shared<std::function<void(const Message&)>>(std::move(handler));
    std::lock_guard lock(m_lock);
    m_threadHandler = std::move(shared);
}

bool LoopCore::RunOne() {
    Task task;
    {
        std::lock_guard lock(m_lock);
        auto& queue = !m_sent.empty() ? m_sent : m_posted;
        if (queue.empty()) {
            return false;
        }
        // The local is destroyed on return, after the task ran; for a sent task that is what
        // releases the waiting sender.
        task = std::move(queue.front());
        queue.pop_front();
    }
    task();
    return true;
}

bool LoopCore::RunOneSent() {
    Task task;
    {
        std::lock_guard lock(m_lock);
        if (m_sent.empty()) {
            return false;
        }
        task = std::move(m_sent.front());
        m_sent.pop_front();
    }
    task();
    return true;
}

size_t LoopCore::QueuedCount() const {
    std::lock_guard lock(m_lock);
    return m_posted.size() + m_sent.size();
}

bool LoopCore::PrepareWait() {
    // The reset comes before the look: the other way round, a task queued in between would have
    // its signal wiped and the loop would sleep on a filled queue.
    m_signal.Reset();
    std::lock_guard lock(m_lock);
    return m_posted.empty() && m_sent.empty();
}

bool LoopCore::PrepareWaitSent() {
    m_sentSignal.Reset();
    std::lock_guard lock(m_lock);
    return m_sent.empty();
}

void LoopCore::End() {
    std::deque<Task> posted;
    std::deque<Task> sent;
    {
        std::lock_guard lock(m_lock);
        if (m_ended) {
            return;
        }
        // Set in the same locked section that takes the queues, so no task can slip in behind the
        // swap.
        m_ended = true;
        posted.swap(m_posted);
        sent.swap(m_sent);
        m_timers.clear();
        m_timerCount.store(0);
        m_threadHandler.reset();
    }
    // This waits for a wake-up handler that is still running, and one that asks for
    // NextTimerDelayMs needs m_lock, so the lock is given up first.
    SetWakeupHandler({});
    // Dropped here, outside the lock: their destructors free owned payloads and
    // release callers waiting in SendAndWait.
    sent.clear();
    posted.clear();
}

bool LoopCore::SetTimer(TargetId target, UINT id, uint32_t periodMs, bool oneShot) {
    {
        std::lock_guard lock(m_lock);
        if (m_ended) {
            return false;
        }
        m_timers.insert_or_assign(
            {target, id}, Timer{periodMs, Clock::now() + std::chrono::milliseconds(periodMs), oneShot});
        m_timerCount.store(m_timers.size());
    }
    // Let a sleeping loop (or the outside loop driving it) look at the new deadline.
    m_signal.Set();
    Wake();
    return true;
}

bool LoopCore::KillTimer(TargetId target, UINT id) {
    std::lock_guard lock(m_lock);
    bool removed = m_timers.erase({target, id}) > 0;
    m_timerCount.store(m_timers.size());
    return removed;
}

void LoopCore::KillTimersOf(TargetId target) {
    std::lock_guard lock(m_lock);
    // Keys sort by target, then by id, so one target's timers lie side by side: for target 7 the
    // range starts at (7, 0) and stops before the first key of a higher target.
    auto first = m_timers.lower_bound({target, 0});
    auto last = m_timers.upper_bound({target, UINT(~0u)});
    m_timers.erase(first, last);
    m_timerCount.store(m_timers.size());
}

size_t LoopCore::FireDueTimers() {
    if (m_timerCount.load() == 0) {
        return 0;
    }
    // One at a time, so a handler that kills or resets another timer is obeyed.
    // Each timer fires at most once per call; a late one is not caught up.
    size_t fired = 0;
    size_t budget = m_timerCount.load();
    while (budget-- > 0) {
        TargetId target = 0;
        UINT id = 0;
        {
            std::lock_guard lock(m_lock);
            const auto now = Clock::now();
            auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                   [now](const auto& entry) { return entry.second.due <= now; });
            if (it == m_timers.end()) {
                break;
            }
            target = it->first.first;
            id = it->first.second;
            // Updated before the delivery, so a handler that sets or kills its own timer has the
            // last word. The next time counts from now: a 100 ms timer due at 1000 but seen at
            // 1250 is next due at 1350.
            if (it->second.oneShot) {
                m_timers.erase(it);
                m_timerCount.store(m_timers.size());
            } else {
                it->second.due = now + std::chrono::milliseconds(it->second.periodMs);
            }
        }
        DeliverTimer(target, id);
        ++fired;
    }
    return fired;
}

uint32_t LoopCore::NextTimerDelayMs() const {
    std::lock_guard lock(m_lock);
    if (m_timers.empty()) {
        return INFINITE;
    }
    auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                 [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
    return MsUntil(next->second.due);
}

uint32_t MsUntil(LoopCore::Clock::time_point deadline) {
    auto left = deadline - LoopCore::Clock::now();
    if (left <= LoopCore::Clock::duration::zero()) {
        return 0;
    }
    // 0.2 ms left becomes 1, and the cap keeps a very long wait from turning into INFINITE, which
    // would mean no timer at all.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<uint32_t>(std::min<int64_t>(ms, INFINITE - 1));
}

} // namespace plat::detail
