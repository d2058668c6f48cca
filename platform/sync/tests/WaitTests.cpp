#include "platform/sync/Event.h"
#include "platform/sync/Semaphore.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Waitable.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <vector>

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

// Catches wait-any reporting some other signalled object than the lowest index
// (the "stop wins" priority callers rely on) or consuming objects it did not report.
TEST(WaitForMultiple, ReportsLowestSignalledIndexAndConsumesOnlyIt) {
    Event stop(false, false);
    Event work(false, false);
    Semaphore items(0, 10);
    std::array<Waitable*, 3> objects{&stop, &work, &items};

    work.Set();
    items.Release(2);
    stop.Set();
    EXPECT_EQ(WaitForMultiple(objects, false, 0), WAIT_OBJECT_0 + 0);
    EXPECT_FALSE(stop.IsSet());
    EXPECT_TRUE(work.IsSet());
    EXPECT_EQ(WaitForMultiple(objects, false, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultiple(objects, false, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultiple(objects, false, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultiple(objects, false, 0), WAIT_TIMEOUT);
}

// Catches a time-out that returns early, never returns, or reports success.
TEST(WaitForMultiple, TimesOutWhenNothingIsSignalled) {
    Event a(true, false);
    Event b(false, false);
    auto start = Clock::now();
    EXPECT_EQ(WaitForMultiple({&a, &b}, false, 30), WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
}

// Catches a waiter that misses a signal given while it sleeps.
TEST(WaitForMultiple, WakesWhenAnotherThreadSignals) {
    Event stop(true, false);
    Event work(false, false);
    std::array<Waitable*, 2> objects{&stop, &work};
    Thread t;
    t.Start([&] { work.Set(); });
    EXPECT_EQ(WaitForMultiple(objects, false, 10000), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(t.Join(10000));
}

// Catches wait-all taking part of the set while others are missing (it must take
// all at once or nothing).
TEST(WaitForMultiple, WaitAllTakesAllOrNothing) {
    Event a(false, true);
    Semaphore s(0, 1);
    std::array<Waitable*, 2> objects{&a, &s};
    EXPECT_EQ(WaitForMultiple(objects, true, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(a.IsSet());
    s.Release();
    EXPECT_EQ(WaitForMultiple(objects, true, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(a.IsSet());
    EXPECT_EQ(WaitForSingle(s, 0), WAIT_TIMEOUT);
}

// Catches bad argument lists being treated as waits.
TEST(WaitForMultiple, RejectsBadLists) {
    Event a;
    std::array<Waitable*, 2> twice{&a, &a};
    std::array<Waitable*, 1> null{nullptr};
    EXPECT_EQ(WaitForMultiple(std::span<Waitable* const>(), false, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultiple(null, false, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultiple(twice, true, 0), WAIT_FAILED);
}

// Catches an auto-reset event releasing several waiters (or none) for one Set.
TEST(Event, AutoResetReleasesExactlyOneWaiterPerSet) {
    constexpr int kWaiters = 4;
    Event ev(false, false);
    Event quit(true, false);
    std::atomic<int> woken{0};
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.push_back(std::make_unique<Thread>());
        threads.back()->Start([&] {
            std::array<Waitable*, 2> objects{&quit, &ev};
            while (WaitForMultiple(objects, false, INFINITE) == WAIT_OBJECT_0 + 1) {
                ++woken;
            }
        });
    }
    for (int round = 1; round <= 3; ++round) {
        ev.Set();
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (woken.load() < round && Clock::now() < deadline) {
            std::this_thread::yield();
        }
        // Let any wrongly released extra waiter show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(woken.load(), round);
        EXPECT_FALSE(ev.IsSet());
    }
    quit.Set();
    for (auto& t : threads) {
        EXPECT_TRUE(t->Join(10000));
    }
}

// Catches a manual-reset event that resets itself on a wait.
TEST(Event, ManualResetStaysSignalledUntilReset) {
    Event ev(true, true);
    EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
    ev.Reset();
    EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
}

// Catches releases beyond the maximum being accepted, or the previous count being
// misreported.
TEST(Semaphore, KeepsWithinItsMaximum) {
    Semaphore s(1, 3);
    int32_t previous = -1;
    EXPECT_TRUE(s.Release(2, &previous));
    EXPECT_EQ(previous, 1);
    EXPECT_FALSE(s.Release(1, &previous));
    EXPECT_FALSE(s.Release(0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.Wait(0), WAIT_OBJECT_0);
    }
    EXPECT_EQ(s.Wait(0), WAIT_TIMEOUT);
    EXPECT_TRUE(s.Release(3, &previous));
    EXPECT_EQ(previous, 0);
}

// Catches a thread handle that never signals, or Join reporting an unfinished
// thread as ended.
TEST(Thread, JoinReportsWhetherTheThreadEndedInTime) {
    Event release(true, false);
    Thread t;
    ASSERT_TRUE(t.Start([&] { release.Wait(INFINITE); }));
    EXPECT_FALSE(t.Start([] {}));
    EXPECT_FALSE(t.Join(20));
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(t.Wait(0), WAIT_TIMEOUT);
    release.Set();
    EXPECT_TRUE(t.Join(10000));
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.Wait(0), WAIT_OBJECT_0);
    EXPECT_NE(t.GetId(), CurrentThreadId());
}

} // namespace
} // namespace plat
