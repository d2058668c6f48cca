#pragma once

#include <cstdint>
#include <functional>

struct tagHOSTENTRY;

// When and how often a lost host is connected again. Due times are
// milliseconds of the 64-bit monotonic clock (plat::MonotonicMs), so no
// comparison wraps; tests give their own clock.
class CReconnectRule {
public:
    using Clock = std::function<uint64_t()>;

    // Without a clock, plat::MonotonicMs.
    explicit CReconnectRule(Clock clock = {});

    uint64_t Now() const;

    // Schedules the next attempt of the entry, or gives up on it: an attempt
    // is set when forced or while RetryCount is below `retry`, due now or
    // `reconnectSeconds` later; RetryCount counts up either way.
    void Schedule(tagHOSTENTRY& entry, bool force, bool immediately, uint32_t retry,
                  uint32_t reconnectSeconds) const;
    // The entry has an attempt pending whose time has come.
    bool IsDue(const tagHOSTENTRY& entry) const;

    // What the view does after a session was lost.
    enum class AfterLoss {
        PostClose, // the program is closing: let the close go on
        Nothing,   // the operator disconnected, or a group with Retry 0
        Schedule,  // Schedule(force false, immediately false)
        Ask,       // single host with Retry 0: ask the operator
    };
    static AfterLoss Decide(bool exiting, bool noReconnect, bool groupConnected, uint32_t retry);

private:
    Clock m_clock;
};
