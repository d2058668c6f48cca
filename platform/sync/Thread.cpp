#include "platform/sync/Thread.h"

#include "platform/sync/AltSignalStack.h"
#include "platform/sync/SyncCore.h"

#include <atomic>

namespace plat {

namespace {
thread_local JoinWait t_joinWait = nullptr;
} // namespace

void SetJoinWait(JoinWait wait) {
    t_joinWait = wait;
}

struct Thread::Shared {
    detail::EventCore ended{true, false};
    std::atomic<ThreadId> id{0};
};

Thread::Thread() : m_shared(std::make_shared<Shared>()) {}

Thread::~Thread() {
    if (m_thread.joinable()) {
        if (m_shared->ended.IsSet()) {
            m_thread.join();
        } else {
            // Still running: the caller was told to join first and log; the
            // function keeps the shared state alive on its own.
            m_thread.detach();
        }
    }
}

bool Thread::Start(std::function<void()> fn) {
    if (m_started) {
        return false;
    }
    m_started = true;
    m_thread = std::thread([shared = m_shared, fn = std::move(fn)]() mutable {
        shared->id.store(CurrentThreadId());
        {
            // A stack overflow on this thread still leaves a crash report.
            const AltSignalStack altStack;
            fn();
            fn = nullptr;
        }
        // Before the end is seen: whoever joined must find the mutexes abandoned.
        detail::AbandonMutexesOfCurrentThread();
        shared->ended.Set();
    });
    return true;
}

bool Thread::Join(uint32_t timeoutMs) {
    if (!m_started) {
        return true;
    }
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        return false; // a thread cannot wait for its own end
    }
    const uint32_t waited = t_joinWait ? t_joinWait(*this, timeoutMs) : WaitForSingle(*this, timeoutMs);
    if (waited != WAIT_OBJECT_0) {
        return false;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return true;
}

bool Thread::IsRunning() const {
    return m_started && !m_shared->ended.IsSet();
}

ThreadId Thread::GetId() const {
    return m_shared->id.load();
}

bool Thread::SetPriority(int priority) {
    m_priority = priority;
    return true;
}

detail::SyncCore& Thread::Core() const {
    return m_shared->ended;
}

} // namespace plat
