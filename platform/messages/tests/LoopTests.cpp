#include "platform/messages/LoopCore.h"
#include "platform/messages/MessageLoop.h"
#include "platform/messages/WaitPumping.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace plat {
namespace {

// A loop on a worker thread, run until the test ends it.
class LoopThread {
public:
    LoopThread() {
        Event ready(true, false);
        m_thread.Start([this, &ready] {
            MessageLoop loop;
            m_handle = loop.Handle();
            ready.Set();
            m_exitCode = loop.Run();
        });
        ready.Wait(INFINITE);
    }
    ~LoopThread() {
        m_handle.Post([] { MessageLoop::Current()->Quit(0); });
        m_thread.Join(INFINITE);
    }
    LoopHandle Handle() const { return m_handle; }
    Thread& GetThread() { return m_thread; }
    int ExitCode() const { return m_exitCode; }

private:
    Thread m_thread;
    LoopHandle m_handle;
    int m_exitCode = -1;
};

// Catches tasks run out of order, on the wrong thread, or Run not ending on Quit
// with its code (tasks queued before Quit must still run).
TEST(MessageLoop, RunsTasksInOrderOnItsThreadUntilQuit) {
    std::vector<int> order;
    ThreadId loopThread = 0;
    int exitCode = -1;
    LoopHandle handle;
    Event ready(true, false);
    Event go(true, false);
    Thread t;
    t.Start([&] {
        MessageLoop loop;
        handle = loop.Handle();
        ready.Set();
        go.Wait(INFINITE);
        exitCode = loop.Run();
    });
    ready.Wait(INFINITE);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(handle.Post([&, i] {
            order.push_back(i);
            loopThread = CurrentThreadId();
        }));
    }
    handle.Post([] { MessageLoop::Current()->Quit(7); });
    go.Set();
    ASSERT_TRUE(t.Join(10000));
    EXPECT_EQ(exitCode, 7);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    }
    EXPECT_EQ(loopThread, t.GetId());
}

// Catches posts to an ended or destroyed loop that report success or leak the task.
TEST(MessageLoop, PostToEndedLoopFailsAndDropsTheTask) {
    auto payload = std::make_shared<int>(1);
    LoopHandle handle;
    {
        MessageLoop loop;
        handle = loop.Handle();
        EXPECT_EQ(MessageLoop::Current(), &loop);
        EXPECT_TRUE(handle.Post([payload] {}));
        EXPECT_EQ(payload.use_count(), 2);
    }
    EXPECT_EQ(payload.use_count(), 1); // the queued task was dropped with the loop
    EXPECT_EQ(MessageLoop::Current(), nullptr);
    EXPECT_FALSE(handle.IsAlive());
    EXPECT_FALSE(handle.Post([payload] {}));
    EXPECT_EQ(payload.use_count(), 1);
    EXPECT_FALSE(LoopHandle().Post([] {}));

    MessageLoop again;
    again.Quit(3);
    EXPECT_EQ(again.Run(), 3);
    EXPECT_FALSE(again.Handle().Post([] {}));
}

// Catches a second loop on one thread being allowed.
TEST(MessageLoop, OneLoopPerThread) {
    MessageLoop loop;
    EXPECT_THROW(MessageLoop second, std::logic_error);
    EXPECT_EQ(MessageLoop::CurrentHandle(), loop.Handle());
}

// Catches SendAndWait returning before the task ran, running it on the wrong
// thread, or not running inline on the loop's own thread.
TEST(MessageLoop, SendAndWaitRunsOnTheLoopThread) {
    LoopThread worker;
    ThreadId ranOn = 0;
    EXPECT_TRUE(worker.Handle().SendAndWait([&] {
        Sleep(5);
        ranOn = CurrentThreadId();
    }));
    EXPECT_EQ(ranOn, worker.GetThread().GetId());

    MessageLoop mine;
    bool inline_ = false;
    EXPECT_TRUE(mine.Handle().SendAndWait([&] { inline_ = true; }));
    EXPECT_TRUE(inline_);
}

// Catches a sender that hangs when the loop is destroyed before it gets to the
// task, or that reports a dropped task as run.
TEST(MessageLoop, SendAndWaitOnALoopThatEndsDoesNotHang) {
    Event release(true, false);
    LoopHandle handle;
    Event ready(true, false);
    Thread owner;
    owner.Start([&] {
        MessageLoop loop; // never pumped: the thread is busy, then the loop goes
        handle = loop.Handle();
        ready.Set();
        release.Wait(INFINITE);
    });
    ready.Wait(INFINITE);

    bool ran = false;
    bool sent = true;
    Thread sender;
    sender.Start([&] { sent = handle.SendAndWait([&] { ran = true; }); });
    Sleep(10);
    EXPECT_TRUE(sender.IsRunning());
    release.Set();
    ASSERT_TRUE(sender.Join(10000));
    EXPECT_FALSE(sent);
    EXPECT_FALSE(ran);
    ASSERT_TRUE(owner.Join(10000));

    // A loop that ended by Quit refuses at once.
    LoopThread worker;
    LoopHandle ended = worker.Handle();
    worker.Handle().Post([] { MessageLoop::Current()->Quit(0); });
    ASSERT_TRUE(worker.GetThread().Join(10000));
    EXPECT_FALSE(ended.SendAndWait([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

// Catches two loops that send to each other deadlocking (a sender must keep
// serving what is sent to its own loop while it waits).
TEST(MessageLoop, LoopsSendingToEachOtherDoNotDeadlock) {
    LoopThread a;
    LoopThread b;
    std::atomic<int> depth{0};
    bool ok = a.Handle().SendAndWait([&] {
        ++depth;
        b.Handle().SendAndWait([&] {
            ++depth;
            a.Handle().SendAndWait([&] { ++depth; });
        });
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(depth.load(), 3);
}

// Catches the outside-loop hook not firing on posts from other threads, or
// PumpPending running more or less than was queued.
TEST(MessageLoop, WakeupHandlerAndPumpPending) {
    MessageLoop loop;
    std::atomic<int> wakeups{0};
    loop.SetWakeupHandler([&] { ++wakeups; });
    int ran = 0;
    Thread poster;
    poster.Start([&, handle = loop.Handle()] {
        for (int i = 0; i < 3; ++i) {
            handle.Post([&] {
                ++ran;
                MessageLoop::Current()->Handle().Post([&] { ran += 100; }); // queued for the next pump
            });
        }
    });
    ASSERT_TRUE(poster.Join(10000));
    EXPECT_EQ(wakeups.load(), 3);
    EXPECT_EQ(loop.PumpPending(), 3u);
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(loop.PumpPending(), 3u);
    EXPECT_EQ(ran, 303);
    EXPECT_EQ(loop.PumpPending(), 0u);
}

// Catches a replaced wake-up handler still running (or called) after
// SetWakeupHandler returned; its owner frees it right after.
TEST(MessageLoop, ReplacingTheWakeupHandlerWaitsForARunningCall) {
    MessageLoop loop;
    Event entered(true, false);
    Event release(true, false);
    loop.SetWakeupHandler([&] {
        entered.Set();
        release.Wait(INFINITE);
    });
    Thread poster;
    poster.Start([handle = loop.Handle()] { handle.Post([] {}); });
    entered.Wait(INFINITE);
    std::atomic<bool> replaced{false};
    Thread replacer;
    replacer.Start([&] {
        loop.SetWakeupHandler({});
        replaced = true;
    });
    EXPECT_FALSE(replacer.Join(20));
    EXPECT_FALSE(replaced.load());
    release.Set();
    ASSERT_TRUE(replacer.Join(10000));
    ASSERT_TRUE(poster.Join(10000));
    EXPECT_TRUE(replaced.load());
    EXPECT_EQ(loop.PumpPending(), 1u);
}

// Catches WaitPumping that runs posted work in the middle of the caller's
// operation, stops serving sent tasks (a worker sending while it ends would
// deadlock), lets a sent task win over a signalled object, or misses its time-out.
TEST(WaitPumping, ServesSentTasksOnlyWhileWaiting) {
    MessageLoop loop;
    Event done(false, false);
    Thread worker;
    int sent = 0;
    int posted = 0;
    worker.Start([&, handle = loop.Handle()] {
        for (int i = 0; i < 3; ++i) {
            handle.Post([&] { ++posted; });
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(handle.SendAndWait([&] { ++sent; }));
        }
        done.Set();
    });
    EXPECT_EQ(WaitPumping(done, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(sent, 5);
    EXPECT_EQ(posted, 0);
    ASSERT_TRUE(worker.Join(10000));
    EXPECT_EQ(loop.PumpPending(), 3u);
    EXPECT_EQ(posted, 3);

    Event signalled(true, true);
    Event never;
    std::atomic<bool> late{false};
    Thread sender;
    sender.Start([&, handle = loop.Handle()] { handle.SendAndWait([&] { late = true; }); });
    // Waits until the sent task is queued, without serving it.
    while (loop.Handle().CoreForModule()->QueuedCount() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(WaitPumping(signalled, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(late.load());
    EXPECT_EQ(WaitPumping(never, 20), WAIT_TIMEOUT);
    EXPECT_TRUE(late.load());
    ASSERT_TRUE(sender.Join(10000));
}

// Catches RunUntil missing a condition changed by another thread without a post,
// or not returning at its time-out.
TEST(MessageLoop, RunUntilSeesOutsideChangesAndTimesOut) {
    MessageLoop loop;
    std::atomic<bool> flag{false};
    Thread t;
    t.Start([&] {
        Sleep(20);
        flag = true;
    });
    EXPECT_TRUE(loop.RunUntil([&] { return flag.load(); }, 10000));
    ASSERT_TRUE(t.Join(10000));
    EXPECT_FALSE(loop.RunUntil([] { return false; }, 20));
}

} // namespace
} // namespace plat
