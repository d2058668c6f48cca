/*
 * Lets one background thread sleep until its earliest deadline, a new deadline, a stop or a cap.
 * At and Stop change the state under the mutex and then notify; Wait drops the due deadlines, asks
 * WaitMsUntil for the time left and sleeps on the condition variable.
 */
#include "nodara/base/WakeQueue.h"

#include "nodara/base/TimeFunctions.h"

#include <algorithm>
#include <chrono>

namespace nodaralib {

namespace {

// The slice of a wait while the library's clock is not the real one.
constexpr int kHeldClockSliceMs = 5;

// Adds 1 as MonotonicMilisec does, so that the two clocks can be compared directly.
uint64_t RealMilisec() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count()) +
           1;
}

} // namespace

int WaitMsUntil(uint64_t deadline, int capMs) {
    const uint64_t now = MonotonicMilisec();
    const uint64_t real = RealMilisec();
    const uint64_t drift = now > real ? now - real : real - now;
    // The clocks are read one after the other, so a difference of up to 2 ms still counts as
    // equal.
    if (drift > 2) {
        capMs = std::min(capMs, kHeldClockSliceMs);
    }
    if (deadline == 0) {
        return std::max(capMs, 0);
    }
    if (deadline <= now) {
        return 0;
    }
    // With 300 ms left, a cap of 1000 gives 300 and a cap of 100 gives 100.
    return static_cast<int>(std::clamp<uint64_t>(deadline - now, 0, static_cast<uint64_t>(std::max(capMs, 0))));
}

void WakeQueue::At(uint64_t deadline) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deadlines_.insert(deadline);
        // Counted apart from the set, which ignores a deadline it already holds; the waiting
        // thread must still wake.
        ++additions_;
    }
    changed_.notify_all();
}

void WakeQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

uint64_t WakeQueue::Turns() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return turns_;
}

void WakeQueue::Wait(int capMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto popDue = [this] {
        const uint64_t now = MonotonicMilisec();
        bool due = false;
        while (!deadlines_.empty() && *deadlines_.begin() <= now) {
            deadlines_.erase(deadlines_.begin());
            due = true;
        }
        return due;
    };
    if (!stopped_ && !popDue()) {
        const uint64_t seen = additions_;
        const int waitMs = WaitMsUntil(deadlines_.empty() ? 0 : *deadlines_.begin(), capMs);
        changed_.wait_for(lock, std::chrono::milliseconds(waitMs),
                          [&] { return stopped_ || additions_ != seen; });
        // Drops what came due during the sleep, so that the next Wait does not return at once for
        // it.
        popDue();
    }
    ++turns_;
}

} // namespace nodaralib
