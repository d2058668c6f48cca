/*
 * Keeps the retry state in the host entry and only a clock in the rule: Schedule writes bReconnect
 * and NextRetryTick, and IsDue reads them.
 */
#include "client/view/ReconnectRule.h"

#include "client/directory/HostEntry.h"
#include "platform/time/Tick.h"

CReconnectRule::CReconnectRule(Clock clock) : m_clock(std::move(clock)) {}

uint64_t CReconnectRule::Now() const {
    return m_clock ? m_clock() : plat::MonotonicMs();
}

void CReconnectRule::Schedule(tagHOSTENTRY& entry, bool force, bool immediately, uint32_t retry,
                              uint32_t reconnectSeconds) const {
    // With retry 3 and RetryCount 0, three unforced calls set an attempt and the fourth clears
    // bReconnect.
    if (force || entry.RetryCount < retry) {
        entry.bReconnect = 1;
        // Widened before multiplying: 5,000,000 seconds times 1000 would not fit in 32 bits.
        entry.NextRetryTick = immediately ? Now() : Now() + uint64_t{reconnectSeconds} * 1000;
    } else {
        entry.bReconnect = 0;
    }
    entry.RetryCount += 1;
}

bool CReconnectRule::IsDue(const tagHOSTENTRY& entry) const {
    return entry.bReconnect != 0 && Now() >= entry.NextRetryTick;
}

CReconnectRule::AfterLoss CReconnectRule::Decide(bool exiting, bool noReconnect, bool groupConnected,
                                                 uint32_t retry) {
    // The order matters: closing wins over noReconnect, and both win over the retry count.
    if (exiting) {
        return AfterLoss::PostClose;
    }
    if (noReconnect) {
        return AfterLoss::Nothing;
    }
    if (retry > 0) {
        return AfterLoss::Schedule;
    }
    return groupConnected ? AfterLoss::Nothing : AfterLoss::Ask;
}
