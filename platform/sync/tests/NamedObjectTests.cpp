#include "platform/sync/CriticalSection.h"
#include "platform/sync/Event.h"
#include "platform/sync/NamedMutex.h"
#include "platform/sync/NamedSemaphore.h"
#include "platform/sync/Thread.h"
#include "platform/sync/TimedMutex.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>

namespace plat {
namespace {

// Catches two objects of one name not sharing state, or different names sharing it.
TEST(NamedMutex, SameNameSharesOneMutex) {
    NamedMutex a("BmpLock-test-1");
    NamedMutex b("BmpLock-test-1");
    NamedMutex other("BmpLock-test-2");
    EXPECT_FALSE(a.AlreadyExisted());
    EXPECT_TRUE(b.AlreadyExisted());
    EXPECT_FALSE(other.AlreadyExisted());

    ASSERT_EQ(a.Wait(0), WAIT_OBJECT_0);
    Thread t;
    uint32_t viaB = 0;
    uint32_t viaOther = 0;
    t.Start([&] {
        viaB = b.Wait(0);
        viaOther = other.Wait(0);
        other.Release();
    });
    ASSERT_TRUE(t.Join(10000));
    EXPECT_EQ(viaB, WAIT_TIMEOUT);
    EXPECT_EQ(viaOther, WAIT_OBJECT_0);
    EXPECT_TRUE(a.Release());
}

// Catches a re-entrant lock that deadlocks its owner, or a release by a thread
// that does not own it being accepted.
TEST(NamedMutex, IsReentrantAndOnlyItsOwnerReleases) {
    NamedMutex m("reentrant-test");
    ASSERT_EQ(m.Wait(0), WAIT_OBJECT_0);
    ASSERT_EQ(m.Wait(0), WAIT_OBJECT_0);
    Thread t;
    bool strangerReleased = true;
    t.Start([&] { strangerReleased = m.Release(); });
    ASSERT_TRUE(t.Join(10000));
    EXPECT_FALSE(strangerReleased);
    EXPECT_TRUE(m.Release());
    EXPECT_TRUE(m.IsOwnedByCurrentThread());
    EXPECT_TRUE(m.Release());
    EXPECT_FALSE(m.IsOwnedByCurrentThread());
    EXPECT_FALSE(m.Release());
}

// Catches a mutex that stays locked forever when its owner thread ends, or a next
// owner that is not told it was abandoned (once only).
TEST(NamedMutex, OwnerThreadEndingAbandonsIt) {
    NamedMutex m("abandon-test");
    Thread t;
    t.Start([] {
        NamedMutex mine("abandon-test");
        mine.Wait(INFINITE);
        mine.Wait(INFINITE);
    });
    ASSERT_TRUE(t.Join(10000));
    Event other;
    std::array<Waitable*, 2> objects{&other, &m};
    EXPECT_EQ(WaitForMultiple(objects, false, 1000), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(m.IsOwnedByCurrentThread());
    EXPECT_TRUE(m.Release());
    EXPECT_FALSE(m.Release());
    EXPECT_EQ(m.Wait(0), WAIT_OBJECT_0);
    m.Release();
}

// Catches abandonment missed for threads not started through plat::Thread.
TEST(NamedMutex, PlainStdThreadEndingAlsoAbandonsIt) {
    NamedMutex m("abandon-std-test");
    std::thread([] {
        NamedMutex mine("abandon-std-test");
        mine.Wait(INFINITE);
    }).join();
    EXPECT_EQ(m.Wait(1000), WAIT_ABANDONED_0);
    m.Release();
}

// Catches initial ownership granted although the mutex already existed (the
// single-instance check depends on it), and waiters not woken by the release.
TEST(NamedMutex, InitialOwnershipOnlyWhenCreatedAndWaitersWake) {
    NamedMutex first("KXMonitoring-test", true);
    EXPECT_TRUE(first.IsOwnedByCurrentThread());
    Thread t;
    bool secondExisted = false;
    bool secondOwned = true;
    uint32_t waited = 0;
    t.Start([&] {
        NamedMutex second("KXMonitoring-test", true);
        secondExisted = second.AlreadyExisted();
        secondOwned = second.IsOwnedByCurrentThread();
        waited = second.Wait(10000);
        second.Release();
    });
    Sleep(20);
    first.Release();
    ASSERT_TRUE(t.Join(10000));
    EXPECT_TRUE(secondExisted);
    EXPECT_FALSE(secondOwned);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
}

// Catches a name that keeps its old state after every object naming it is gone.
TEST(NamedMutex, NameIsFreshAfterLastObjectCloses) {
    {
        NamedMutex m("transient-test", true);
        EXPECT_FALSE(m.AlreadyExisted());
    }
    NamedMutex again("transient-test");
    EXPECT_FALSE(again.AlreadyExisted());
    EXPECT_EQ(again.Wait(0), WAIT_OBJECT_0);
    again.Release();
}

// Catches the named semaphore not sharing its count, or later creators resetting it.
TEST(NamedSemaphore, SharesCountByName) {
    NamedSemaphore a("Audio Callback-test", 1, 1);
    NamedSemaphore b("Audio Callback-test", 0, 5);
    EXPECT_TRUE(b.AlreadyExisted());
    EXPECT_EQ(b.Maximum(), 1);
    EXPECT_EQ(a.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(b.Wait(0), WAIT_TIMEOUT);
    EXPECT_TRUE(b.Release());
    EXPECT_FALSE(a.Release());
    EXPECT_EQ(b.Wait(0), WAIT_OBJECT_0);
}

// Catches the std-style names missing (lock_guard use) or a timed try that blocks
// for ever on a lock held by another thread.
TEST(Locks, CriticalSectionAndTimedMutexWorkWithStdGuards) {
    CriticalSection cs;
    {
        std::lock_guard outer(cs);
        std::lock_guard inner(cs);
    }
    TimedMutex tm;
    std::lock_guard held(tm);
    EXPECT_TRUE(tm.TryLockFor(0)); // re-entrant for the owner
    tm.Unlock();
    Thread t;
    bool got = true;
    t.Start([&] { got = tm.TryLockFor(20); });
    ASSERT_TRUE(t.Join(10000));
    EXPECT_FALSE(got);
}

} // namespace
} // namespace plat
