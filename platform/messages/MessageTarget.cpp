/*
 * Delivers messages to objects known by id rather than by pointer. A process-wide table under one
 * lock maps each id to its target, its loop and the counts of its queued messages. Posting counts
 * the message and queues a task that carries the id; on the loop's thread the task looks the id up
 * again and calls OnMessage, or does nothing if the target is gone. Sends and timers use the same
 * lookup without the counting. The table's lock is released before OnMessage is called, so a
 * handler may post or send in turn.
 */
#include "platform/messages/MessageTarget.h"

#include "platform/messages/LoopCore.h"
#include "platform/messages/Timers.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace plat {

namespace {

struct Entry {
    MessageTarget* target = nullptr;
    std::shared_ptr<detail::LoopCore> loop;
    // The thread that handles its messages: its loop's, or the creator's when it
    // has no loop (then only same-thread SendMessage reaches it).
    ThreadId thread = 0;
    // Messages queued and not yet delivered, by message id.
    std::unordered_map<UINT, uint32_t> pending;
};

struct Registry {
    std::mutex lock;
    std::unordered_map<TargetId, Entry> entries;
    // Starts at 1 because 0 is kNoTarget.
    std::atomic<TargetId> nextId{1};
};

Registry& Targets() {
    // Never deleted, so targets destroyed late, among the statics at exit, still find the table.
    static auto* registry = new Registry;
    return *registry;
}

// Called with the registry lock held.
void UncountPending(Entry& entry, UINT message) {
    // A count that reaches 0 is erased, since IsPending and coalescing only ask whether the key
    // exists: 2 becomes 1 and stays, 1 goes.
    auto p = entry.pending.find(message);
    if (p != entry.pending.end() && --p->second == 0) {
        entry.pending.erase(p);
    }
}

void ForgetPending(TargetId id, UINT message) {
    Registry& r = Targets();
    std::lock_guard lock(r.lock);
    auto it = r.entries.find(id);
    if (it != r.entries.end()) {
        UncountPending(it->second, message);
    }
}

// Looks the target up at delivery time; a target that died meanwhile is skipped.
// counted: the message was counted as pending when it was posted.
MessageTarget* TakeForDelivery(TargetId id, UINT message, bool counted) {
    Registry& r = Targets();
    std::lock_guard lock(r.lock);
    auto it = r.entries.find(id);
    if (it == r.entries.end()) {
        return nullptr;
    }
    // Uncounted before the handler runs, so a coalesced post made inside OnMessage queues a new
    // message instead of being swallowed by the one in hand.
    if (counted) {
        UncountPending(it->second, message);
    }
    return it->second.target;
}

// Queues a delivery, counting it as pending. coalesce: do nothing when one of this
// message id is already pending.
bool Queue(TargetId id, UINT message, bool coalesce, std::function<void()> deliver) {
    std::shared_ptr<detail::LoopCore> loop;
    {
        Registry& r = Targets();
        std::lock_guard lock(r.lock);
        auto it = r.entries.find(id);
        if (it == r.entries.end() || !it->second.loop) {
            return false;
        }
        loop = it->second.loop;
        // The new parameters are dropped in favour of the queued ones. A loop that ended discarded
        // its tasks without uncounting them, so a leftover count alone does not prove that a
        // message is on its way.
        if (coalesce && it->second.pending.count(message) > 0) {
            return loop->IsAlive();
        }
        // Counted before the post: the loop's thread may deliver before Post even returns, and a
        // count added after that would never be taken back.
        ++it->second.pending[message];
    }
    if (!loop->Post(std::move(deliver))) {
        ForgetPending(id, message);
        return false;
    }
    return true;
}

bool QueueMessage(TargetId target, UINT message, WPARAM wParam, LPARAM lParam, bool coalesce) {
    return Queue(target, message, coalesce, [=] {
        if (MessageTarget* t = TakeForDelivery(target, message, true)) {
            t->OnMessage(message, wParam, lParam);
        }
    });
}

LRESULT DeliverNow(TargetId id, UINT message, WPARAM wParam, LPARAM lParam) {
    // Sent messages and timers were never counted; passing true here would take away the count of
    // a posted message with the same id.
    MessageTarget* target = TakeForDelivery(id, message, false);
    return target != nullptr ? target->OnMessage(message, wParam, lParam) : 0;
}

bool BindTimer(TargetId id, std::shared_ptr<detail::LoopCore>& loop) {
    Registry& r = Targets();
    std::lock_guard lock(r.lock);
    auto it = r.entries.find(id);
    if (it == r.entries.end() || !it->second.loop) {
        return false;
    }
    loop = it->second.loop;
    return true;
}

} // namespace

MessageTarget::MessageTarget() : MessageTarget(MessageLoop::CurrentHandle()) {}

MessageTarget::MessageTarget(LoopHandle loop) : m_loop(std::move(loop)) {
    Registry& r = Targets();
    m_id = r.nextId.fetch_add(1);
    Entry entry;
    entry.target = this;
    entry.loop = m_loop.CoreForModule();
    entry.thread = entry.loop ? entry.loop->Owner() : CurrentThreadId();
    std::lock_guard lock(r.lock);
    r.entries.emplace(m_id, std::move(entry));
}

MessageTarget::~MessageTarget() {
    std::shared_ptr<detail::LoopCore> loop;
    {
        Registry& r = Targets();
        std::lock_guard lock(r.lock);
        auto it = r.entries.find(m_id);
        if (it != r.entries.end()) {
            // With the entry gone, a SetTimer that starts from here on is refused; the timers
            // already set are removed below, once the table's lock is free.
            loop = std::move(it->second.loop);
            r.entries.erase(it);
        }
    }
    if (loop) {
        loop->KillTimersOf(m_id);
    }
}

LRESULT MessageTarget::OnMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

bool PostMessage(TargetId target, UINT message, WPARAM wParam, LPARAM lParam) {
    return QueueMessage(target, message, wParam, lParam, false);
}

bool PostMessageCoalesced(TargetId target, UINT message, WPARAM wParam, LPARAM lParam) {
    return QueueMessage(target, message, wParam, lParam, true);
}

bool detail::PostProduced(TargetId target, UINT message, std::function<std::pair<WPARAM, LPARAM>()> release) {
    return Queue(target, message, false, [=] {
        if (MessageTarget* t = TakeForDelivery(target, message, true)) {
            // release() gives up ownership, so it runs only once a receiver has been found;
            // otherwise the object goes with the function that holds it.
            const auto [wParam, lParam] = release();
            t->OnMessage(message, wParam, lParam);
        }
    });
}

LRESULT SendMessage(TargetId target, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<detail::LoopCore> loop;
    ThreadId thread = 0;
    {
        Registry& r = Targets();
        std::lock_guard lock(r.lock);
        auto it = r.entries.find(target);
        if (it == r.entries.end()) {
            return 0;
        }
        loop = it->second.loop;
        thread = it->second.thread;
    }
    // Compared before the loop is looked at, so a target without a loop still gets messages sent
    // from its creator's thread.
    if (thread == CurrentThreadId()) {
        return DeliverNow(target, message, wParam, lParam);
    }
    if (!loop) {
        return 0;
    }
    LRESULT result = 0;
    // Capturing by reference works because SendAndWait returns only after the task has run or been
    // destroyed; if it never ran, result is still 0.
    LoopHandle(loop).SendAndWait([&] { result = DeliverNow(target, message, wParam, lParam); });
    return result;
}

bool IsPending(TargetId target, UINT message) {
    Registry& r = Targets();
    std::lock_guard lock(r.lock);
    auto it = r.entries.find(target);
    return it != r.entries.end() && it->second.pending.count(message) > 0;
}

bool IsTargetAlive(TargetId target) {
    Registry& r = Targets();
    std::lock_guard lock(r.lock);
    return r.entries.count(target) > 0;
}

bool SetTimer(TargetId target, UINT timerId, uint32_t periodMs) {
    std::shared_ptr<detail::LoopCore> loop;
    // BindTimer has to come first, as it fills loop; a period below kMinimumTimerMs is raised to
    // it.
    return BindTimer(target, loop) &&
           loop->SetTimer(target, timerId, std::max(periodMs, kMinimumTimerMs), false);
}

bool SetOneShotTimer(TargetId target, UINT timerId, uint32_t delayMs) {
    std::shared_ptr<detail::LoopCore> loop;
    return BindTimer(target, loop) &&
           loop->SetTimer(target, timerId, std::max(delayMs, kMinimumTimerMs), true);
}

bool KillTimer(TargetId target, UINT timerId) {
    std::shared_ptr<detail::LoopCore> loop;
    return BindTimer(target, loop) && loop->KillTimer(target, timerId);
}

void detail::DeliverTimer(TargetId target, UINT timerId) {
    // The timer's id travels as wParam, and whatever the handler returns is ignored.
    DeliverNow(target, WM_TIMER, timerId, 0);
}

} // namespace plat
