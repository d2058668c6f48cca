#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace nodaralib {

// How long a thread may wait, in real milliseconds, for a deadline of the library's clock
// (MonotonicMilisec; 0 = no deadline): the time left, at most capMs, 0 once it has passed.
// Threads wait on the real clock; while a test holds the library's clock or moves it by hand,
// waits are cut into slices of a few milliseconds so that a moved clock is seen soon.
int WaitMsUntil(uint64_t deadline, int capMs);

// The deadlines of one background thread in one ordered queue, and that thread's wait for the
// earliest of them. Whoever creates something with a time limit (a request, a delayed call, a
// retired object) adds its deadline; a stale deadline costs one extra turn of the thread and
// nothing else, so entries are never withdrawn. Thread-safe; one thread waits.
class WakeQueue {
public:
    // Wakes the waiting thread at deadline (MonotonicMilisec); 0 or a time passed wakes it at once.
    void At(uint64_t deadline);
    void Now() { At(0); }
    // Every Wait from now on returns at once.
    void Stop();

    // Returns when the earliest deadline has come (the deadlines due leave the queue), when a
    // deadline was added, when stopped, or after capMs at the most. One return, one turn.
    void Wait(int capMs);

    // Turns of the waiting thread so far (the idle cost, for benches and tests).
    uint64_t Turns() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<uint64_t> deadlines_;
    uint64_t additions_ = 0;
    uint64_t turns_ = 0;
    bool stopped_ = false;
};

} // namespace nodaralib
