// Post-and-deliver throughput of target messages and loop tasks against a plain
// mutex + deque hand-off of the same messages between the same two threads.
// Both legs run in every iteration, so machine load affects them alike; the
// "ratio" counter is plain time over product time (1.0 = as fast as the plain
// hand-off).

#include "platform/messages/MessageLoop.h"
#include "platform/messages/MessageTarget.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// Producers must post exactly this many messages per batch, because each consumer signals only
// when its count reaches this number and then starts again from zero.
constexpr int kBatch = 10000;
constexpr plat::UINT kMessage = plat::WM_USER + 1;

// The anchor: one consumer thread draining a locked deque.
class PlainQueue {
public:
    PlainQueue() {
        // Started in the constructor body, when the lock, the condition variable and the queue
        // that Consume uses already exist.
        m_thread = std::thread([this] { Consume(); });
    }
    ~PlainQueue() {
        {
            // Setting the flag under the lock keeps the consumer from missing it between testing
            // its wait condition and going to sleep. The join must follow before the members are
            // destroyed.
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_cv.notify_one();
        m_thread.join();
    }
    void Push(const plat::Message& m) {
        bool wasEmpty = false;
        {
            std::lock_guard lock(m_lock);
            wasEmpty = m_queue.empty();
            m_queue.push_back(m);
        }
        // One wake per empty-to-filled change is enough, since the single consumer tests the queue
        // again before it sleeps. Notifying after the lock is released spares the woken thread a
        // wait for it.
        if (wasEmpty) {
            m_cv.notify_one();
        }
    }
    plat::Event batchDone{false, false};

private:
    void Consume() {
        int count = 0;
        std::unique_lock lock(m_lock);
        for (;;) {
            m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // Stop is tested before the queue, so messages still waiting at shutdown are dropped.
            if (m_stop) {
                return;
            }
            plat::Message m = m_queue.front();
            m_queue.pop_front();
            // The lock is released while the message is handled, so the producer can go on
            // pushing.
            lock.unlock();
            benchmark::DoNotOptimize(m);
            if (++count == kBatch) {
                count = 0;
                batchDone.Set();
            }
            lock.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<plat::Message> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

// Handles messages on the loop's thread alone, so the count needs no lock; the waiting benchmark
// thread touches only the event.
class Counter : public plat::MessageTarget {
public:
    plat::LRESULT OnMessage(plat::UINT, plat::WPARAM w, plat::LPARAM) override {
        benchmark::DoNotOptimize(w);
        if (++m_count == kBatch) {
            m_count = 0;
            batchDone.Set();
        }
        return 0;
    }
    plat::Event batchDone{false, false};

private:
    int m_count = 0;
};

// The product side: a loop thread that owns a target.
class LoopSide {
public:
    // The loop and its target live on the new thread's stack. The constructor waits until both
    // members are filled in, which also keeps the captured local event alive until it is
    // signalled.
    LoopSide() {
        plat::Event ready(true, false);
        m_thread.Start([this, &ready] {
            plat::MessageLoop loop;
            Counter target;
            m_loop = loop.Handle();
            m_target = &target;
            ready.Set();
            loop.Run();
        });
        ready.Wait(plat::INFINITE);
    }
    ~LoopSide() {
        // Quit is posted so that it runs on the loop's own thread, where Current() finds that
        // loop. After the join the target is gone and m_target must not be used.
        m_loop.Post([] { plat::MessageLoop::Current()->Quit(0); });
        m_thread.Join(plat::INFINITE);
    }
    plat::LoopHandle m_loop;
    Counter* m_target = nullptr;

private:
    plat::Thread m_thread;
};

double RunPlain(PlainQueue& plain) {
    auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
        plain.Push({kMessage, static_cast<plat::WPARAM>(i), 0});
    }
    // The time runs until the consumer has handled the last message, so it covers delivery as well
    // as pushing.
    plain.batchDone.Wait(plat::INFINITE);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(benchmark::State& state, double productSeconds, double plainSeconds) {
    // For example, 10 iterations make 100000 items; 0.05 s of product time gives 2000000 per
    // second, and 0.04 s of plain time gives a ratio of 0.8.
    const double items = static_cast<double>(kBatch) * static_cast<double>(state.iterations());
    state.counters["post_per_s"] = items / productSeconds;
    state.counters["plain_per_s"] = items / plainSeconds;
    state.counters["ratio"] = plainSeconds / productSeconds;
}

void BM_PostMessage(benchmark::State& state) {
    LoopSide side;
    PlainQueue plain;
    const plat::TargetId id = side.m_target->GetTargetId();
    double productSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            plat::PostMessage(id, kMessage, static_cast<plat::WPARAM>(i), 0);
        }
        side.m_target->batchDone.Wait(plat::INFINITE);
        // Taken before the plain leg runs, so the reported iteration time holds the product leg
        // only.
        const double product = std::chrono::duration<double>(Clock::now() - start).count();
        plainSeconds += RunPlain(plain);
        productSeconds += product;
        state.SetIterationTime(product);
    }
    Report(state, productSeconds, plainSeconds);
}
BENCHMARK(BM_PostMessage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoopHandlePost(benchmark::State& state) {
    LoopSide side;
    PlainQueue plain;
    std::atomic<int> count{0};
    plat::Event done(false, false);
    double productSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            side.m_loop.Post([&count, &done] {
                // fetch_add returns the old value, so the last task of a batch sees 9999 + 1. The
                // count is cleared before the event is set, because the next batch may be posted
                // as soon as the wait returns.
                if (count.fetch_add(1, std::memory_order_relaxed) + 1 == kBatch) {
                    count = 0;
                    done.Set();
                }
            });
        }
        done.Wait(plat::INFINITE);
        const double product = std::chrono::duration<double>(Clock::now() - start).count();
        plainSeconds += RunPlain(plain);
        productSeconds += product;
        state.SetIterationTime(product);
    }
    Report(state, productSeconds, plainSeconds);
}
BENCHMARK(BM_LoopHandlePost)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
