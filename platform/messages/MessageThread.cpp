/*
 * Runs a message loop on a worker thread and carries thread messages to it. The new thread builds
 * the loop, publishes its handle and id, then signals the starter, which waits for that. Stopping
 * queues WM_QUIT and joins. The free function finds a loop by thread id in the shared table
 * instead of through a handle.
 */
#include "platform/messages/MessageThread.h"

#include "platform/messages/LoopCore.h"
#include "platform/messages/ThreadLoops.h"

namespace plat {

MessageThread::MessageThread() = default;

MessageThread::MessageThread(Handler handler) : m_handler(std::move(handler)) {}

MessageThread::~MessageThread() {
    if (m_thread.IsStarted()) {
        Stop(INFINITE);
    }
}

bool MessageThread::Start() {
    if (m_thread.IsStarted()) {
        return false;
    }
    Event ready(true, false);
    m_thread.Start([this, &ready] { ThreadMain(ready); });
    // The thread holds a reference to this local event, so returning earlier would leave it
    // dangling.
    ready.Wait(INFINITE);
    return true;
}

void MessageThread::ThreadMain(Event& ready) {
    MessageLoop loop;
    loop.SetThreadMessageHandler(
        [this](const Message& m) { OnThreadMessage(m.message, m.wParam, m.lParam); });
    // Set before the event, so the starter sees both values once its wait ends.
    m_loop = loop.Handle();
    m_threadId = CurrentThreadId();
    ready.Set(); // the starter's event is gone after this
    OnStart();
    loop.Run();
    OnStop();
}

bool MessageThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto& core = m_loop.CoreForModule();
    return core && core->PostThreadMessage(message, wParam, lParam);
}

bool MessageThread::Stop(uint32_t timeoutMs) {
    if (!m_thread.IsStarted()) {
        return true;
    }
    PostThreadMessage(WM_QUIT);
    return m_thread.Join(timeoutMs);
}

bool MessageThread::IsRunning() const {
    return m_thread.IsRunning();
}

ThreadId MessageThread::GetThreadId() const {
    return m_threadId;
}

LoopHandle MessageThread::Handle() const {
    return m_loop;
}

void MessageThread::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_handler) {
        m_handler(message, wParam, lParam);
    }
}

bool PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam) {
    // The shared pointer keeps the core alive during the post.
    auto core = detail::FindThreadLoop(thread);
    return core && core->PostThreadMessage(message, wParam, lParam);
}

} // namespace plat
