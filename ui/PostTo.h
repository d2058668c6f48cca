#pragma once

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <type_traits>
#include <utility>

namespace ui {

namespace detail {

// Held by the poster while Qt stores the call and taken by the receiver before it reads the
// call's captures. Qt's own event queue locks with primitives the thread checker does not see,
// so without this the captures (written on the poster's thread, read and freed on the target's)
// read as racing. Never held while a call runs.
inline std::mutex& PostHandOffLock() {
    static std::mutex lock;
    return lock;
}

// The posted call; the copy Qt stores takes the hand-off lock before it goes (run or dropped
// with its target), so its captures and its memory are freed after the poster let go of them.
template <typename F>
class PostedCall {
public:
    explicit PostedCall(F call) : m_call(std::move(call)) {}
    PostedCall(PostedCall&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : m_call(std::move(other.m_call)) {
        other.m_armed = false;
    }
    PostedCall(const PostedCall&) = delete;
    PostedCall& operator=(const PostedCall&) = delete;
    PostedCall& operator=(PostedCall&&) = delete;
    ~PostedCall() {
        if (m_armed) {
            std::lock_guard seen(PostHandOffLock());
        }
    }
    void operator()() {
        { std::lock_guard seen(PostHandOffLock()); }
        m_call();
    }

private:
    F m_call;
    bool m_armed = true;
};

} // namespace detail

// Queues `call` to run on `target`'s thread, as QMetaObject::invokeMethod(target, call,
// Qt::QueuedConnection) does (dropped when target goes first), through a hand-off the thread
// checker can see. `call` owns what it uses (copies, ids), never a pointer another thread frees.
template <typename F>
void PostTo(QObject* target, F&& call) {
    detail::PostedCall<std::decay_t<F>> posted(std::forward<F>(call));
    std::lock_guard hold(detail::PostHandOffLock());
    QMetaObject::invokeMethod(target, std::move(posted), Qt::QueuedConnection);
}

} // namespace ui
