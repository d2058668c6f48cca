#pragma once

#include "platform/messages/Message.h"
#include "platform/messages/MessageLoop.h"

#include <functional>
#include <memory>
#include <utility>

namespace plat {

// Something that receives messages by id (a window, or any object a worker reports
// to). Construction registers it in a process-wide table under a fresh TargetId,
// bound to a loop (by default the constructing thread's); its messages and timers
// run on that loop's thread. Destruction unregisters it: later posts fail, queued
// messages are dropped at delivery, its timers stop. Destroy it on its loop's
// thread (or while that loop is not delivering to it).
class MessageTarget {
public:
    MessageTarget();
    explicit MessageTarget(LoopHandle loop);
    virtual ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    TargetId GetTargetId() const { return m_id; }
    const LoopHandle& Loop() const { return m_loop; }

    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    TargetId m_id;
    LoopHandle m_loop;
};

// Queues the message onto the target's loop; callable from any thread. False when
// the target does not exist (any more) or its loop has ended. Pointers passed in
// wParam/lParam become the receiver's to free once the post succeeded; when it
// fails the sender keeps them. Use PostOwned for objects that must never leak.
bool PostMessage(TargetId target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Delivers the message and returns the handler's result: inline on the target's own
// thread, else through the target's loop while the caller waits. 0 when the target
// does not exist or its loop ended first.
LRESULT SendMessage(TargetId target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Posts unless a message with this id is already queued for the target (then it
// does nothing and returns true). For "something changed, look again" notices.
bool PostMessageCoalesced(TargetId target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// A message with this id is queued for the target and not yet delivered.
bool IsPending(TargetId target, UINT message);

// The target exists.
bool IsTargetAlive(TargetId target);

namespace detail {
// Posts a message whose parameters are produced at delivery; release() is
// called only when the target is still alive then. The function is destroyed
// either way.
bool PostProduced(TargetId target, UINT message, std::function<std::pair<WPARAM, LPARAM>()> release);
} // namespace detail

// Posts obj as lParam (a T*). The receiver owns it from delivery on and deletes
// it; if the post fails, the loop ends first or the target is gone by then, the
// object is deleted here instead.
template <class T> bool PostOwned(TargetId target, UINT message, std::unique_ptr<T> obj, WPARAM wParam = 0) {
    auto holder = std::make_shared<std::unique_ptr<T>>(std::move(obj));
    return detail::PostProduced(target, message, [holder, wParam]() {
        return std::pair{wParam, reinterpret_cast<LPARAM>(holder->release())};
    });
}

// Posts obj as wParam (a T*, or the array's first element for T[]), with the
// same ownership rule as PostOwned: freed here when it is never delivered.
template <class T> bool PostOwnedWParam(TargetId target, UINT message, std::unique_ptr<T> obj, LPARAM lParam = 0) {
    auto holder = std::make_shared<std::unique_ptr<T>>(std::move(obj));
    return detail::PostProduced(target, message, [holder, lParam]() {
        return std::pair{reinterpret_cast<WPARAM>(holder->release()), lParam};
    });
}

} // namespace plat
