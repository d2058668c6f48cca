#include "nodara/base/BusyLock.h"
#include "nodara/base/ThreadWrapper.h"
#include "nodara/base/TimeFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace nodaralib;

namespace {

struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> ran{false};

    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return open; });
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
};

void GatedBody(void* argument) {
    auto* gate = static_cast<Gate*>(argument);
    gate->Wait();
    gate->ran = true;
}

// Whether another thread can take the lock now (released again at once if so).
bool TryAcquireElsewhere(BusyLock& lock) {
    return std::async(std::launch::async,
                      [&lock] {
                          const bool got = lock.TryAcquire();
                          if (got) {
                              lock.Release();
                          }
                          return got;
                      })
        .get();
}

} // namespace

// Catches a wrapper that reads as finished while its function runs, or a Join that returns early.
TEST(ThreadWrapperTest, RunsUntilTheFunctionReturns) {
    Gate gate;
    ThreadWrapper wrapper;
    wrapper.Start(&GatedBody, &gate);
    EXPECT_TRUE(wrapper.IsRunning());
    EXPECT_NE(wrapper.ThreadId(), std::thread::id());
    gate.Open();
    wrapper.Join();
    EXPECT_TRUE(gate.ran);
    EXPECT_FALSE(wrapper.IsRunning());
}

// Catches Join blocking or crashing on a wrapper that never had a thread.
TEST(ThreadWrapperTest, JoinWithoutThreadReturnsAtOnce) {
    ThreadWrapper wrapper;
    EXPECT_FALSE(wrapper.IsRunning());
    wrapper.Join();
    wrapper.Join();
}

// Catches a detached worker that crashes when its wrapper is gone before it ends.
TEST(ThreadWrapperTest, DetachedWorkerOutlivesItsWrapper) {
    Gate gate;
    {
        ThreadWrapper wrapper;
        wrapper.Start(&GatedBody, &gate);
        wrapper.Detach();
        EXPECT_FALSE(wrapper.IsRunning());
    }
    gate.Open();
    for (int i = 0; i < 500 && !gate.ran; ++i) {
        SleepMs(10);
    }
    EXPECT_TRUE(gate.ran);
}

// Catches re-entry through the try form by the thread that holds the lock, and a try that
// succeeds while another thread holds it.
TEST(BusyLockTest, TryAcquireRefusals) {
    BusyLock lock;
    lock.Acquire();
    EXPECT_FALSE(lock.TryAcquire());
    auto other = std::async(std::launch::async, [&lock] { return lock.TryAcquire(); });
    EXPECT_FALSE(other.get());
    lock.Release();

    // A try-acquire holds the section without the busy flag: nested tries are allowed.
    ASSERT_TRUE(lock.TryAcquire());
    EXPECT_TRUE(lock.TryAcquire());
    lock.Release();
    lock.Release();
    EXPECT_TRUE(TryAcquireElsewhere(lock));
}

// Catches a patient acquire that goes on without the lock when the holder is slow, or that
// hangs when the caller itself is the holder.
TEST(BusyLockTest, PatientAcquireNeverProceedsUnlocked) {
    BusyLock lock;
    lock.Acquire();
    EXPECT_FALSE(lock.PatientAcquire(2, 1));
    lock.Release();

    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        lock.Acquire();
        held.set_value();
        release.get_future().wait();
        lock.Release();
    });
    held.get_future().wait();
    auto waiter = std::async(std::launch::async, [&lock] {
        const bool got = lock.PatientAcquire(1, 1);
        if (got) {
            lock.Release();
        }
        return got;
    });
    // Past its retries the waiter must still be waiting, not running unlocked.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(waiter.get());
    holder.join();
}

// Catches a guard that does not release, so that another thread stays locked out.
TEST(BusyLockTest, GuardReleases) {
    BusyLock lock;
    {
        lock.Acquire();
        BusyLockGuard guard(&lock);
    }
    EXPECT_TRUE(TryAcquireElsewhere(lock));
}

// Catches a wrong epoch or unit in the library's gettimeofday.
TEST(TimeFunctionsTest, GettimeofdayMatchesTheSystemClock) {
    struct timeval mine {};
    struct timezone zone {};
    EXPECT_EQ(nodaralib::gettimeofday(&mine, &zone), 0);
    struct timeval system {};
    ::gettimeofday(&system, nullptr);
    const long long diffUs = (static_cast<long long>(system.tv_sec) - mine.tv_sec) * 1000000LL +
                             (static_cast<long long>(system.tv_usec) - mine.tv_usec);
    EXPECT_GE(diffUs, 0);
    EXPECT_LT(diffUs, 5000000);
    EXPECT_GE(mine.tv_usec, 0);
    EXPECT_LT(mine.tv_usec, 1000000);
    EXPECT_EQ(zone.tz_minuteswest, static_cast<int>(::timezone / 60));
    EXPECT_EQ(nodaralib::gettimeofday(nullptr, nullptr), 0);
}

// Catches a patient acquire that reports failure (and so skips its step) when
// another thread released the lock between its last try and its final check.
// The moment is a race: rounds of two threads taking and releasing the lock at
// different paces make it come up many times.
TEST(BusyLockTest, PatientAcquireTakesALockReleasedAtItsLastTry) {
    int refused = 0;
    for (int round = 0; round < 30; ++round) {
        BusyLock lock;
        std::atomic<bool> stop{false};
        const int pace = round % 6;
        std::vector<std::thread> others;
        for (int t = 0; t < 2; ++t) {
            others.emplace_back([&] {
                volatile int work = 0;
                while (!stop) {
                    lock.Acquire();
                    for (int i = 0; i < pace; ++i) {
                        work = work + 1;
                    }
                    lock.Release();
                }
            });
        }
        for (int i = 0; i < 100000; ++i) {
            if (lock.PatientAcquire(0, 0)) {
                lock.Release();
            } else {
                ++refused;
            }
        }
        stop = true;
        for (auto& t : others) {
            t.join();
        }
    }
    EXPECT_EQ(refused, 0);
}
