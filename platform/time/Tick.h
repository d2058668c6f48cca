#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

// Milliseconds from a monotonic clock (not the wall clock), 64-bit.
uint64_t MonotonicMs();

// The 32-bit millisecond tick count the product keeps for time-outs; it wraps
// after about 49.7 days, so compare ticks only through TickElapsed / TickAfter.
uint32_t GetTickCount();

// Milliseconds from since to now, correct across one wrap of the counter.
inline uint32_t TickElapsed(uint32_t since, uint32_t now) {
    return now - since;
}

// True when tick a lies after tick b (within half the counter range).
inline bool TickAfter(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}

// Tests replace the clock behind MonotonicMs and GetTickCount for a scope.
// The source returns monotonic milliseconds. Waits with time-outs (events, message
// loops) keep using the real clock.
using TickSource = std::function<uint64_t()>;

class ScopedTickOverride {
public:
    // A clock the test moves by hand, starting at startMs.
    explicit ScopedTickOverride(uint64_t startMs);
    // Any source; it may be called from every thread while the override lives.
    explicit ScopedTickOverride(TickSource source);
    ~ScopedTickOverride();
    ScopedTickOverride(const ScopedTickOverride&) = delete;
    ScopedTickOverride& operator=(const ScopedTickOverride&) = delete;

    // For the hand-moved form only.
    void Advance(uint64_t ms);
    void Set(uint64_t ms);

    struct State; // the module's own

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<State> m_previous;
};

} // namespace plat
