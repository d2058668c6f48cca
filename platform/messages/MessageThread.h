#pragma once

#include "platform/messages/Message.h"
#include "platform/messages/MessageLoop.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

#include <functional>
#include <memory>

namespace plat {

// A worker thread with its own message loop, addressed by thread messages.
// Either derive and override OnThreadMessage (plus OnStart / OnStop, which run on
// the thread before and after its loop), or give a handler function.
//
// Stop(timeoutMs) posts WM_QUIT (messages queued before it still run) and waits for
// the end; false means the thread is still running, which the caller logs. A
// derived class calls Stop in its own destructor; the base destructor stops and
// waits without limit if it still runs, since the thread uses this object.
class MessageThread {
public:
    using Handler = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    MessageThread();
    explicit MessageThread(Handler handler);
    virtual ~MessageThread();
    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

    // Starts the thread and returns once its loop accepts messages; false when it
    // was started before (a MessageThread runs once).
    bool Start();
    bool PostThreadMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool Stop(uint32_t timeoutMs);

    bool IsRunning() const;
    ThreadId GetThreadId() const;
    LoopHandle Handle() const;
    // The thread as a waitable handle (signalled when it ended).
    Thread& GetThread() { return m_thread; }

protected:
    virtual void OnStart() {}
    virtual void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnStop() {}

private:
    void ThreadMain(Event& ready);

    Handler m_handler;
    Thread m_thread;
    LoopHandle m_loop;
    ThreadId m_threadId = 0;
};

// Posts a thread message to the loop of the thread with that id (any thread that
// has a MessageLoop); false when it has none or it has ended.
bool PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

} // namespace plat
