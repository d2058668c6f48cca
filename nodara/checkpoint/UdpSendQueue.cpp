/*
 * Keeps unacknowledged datagrams in a map and decides, one cycle at a time, which to send, repeat
 * or give up. Put adds entries, TakeAcknowledged removes them, and clear requests wait in two
 * lists until Cycle applies them. Cycle then tries a first send, and after that walks the sent
 * entries for time-outs and a possible resend. A firstSendTime of 0 marks an entry as not yet
 * sent, and both Cycle and NextDue rely on that. Finished entries move into the result, so the
 * caller can report them after the cycle.
 */
#include "nodara/checkpoint/UdpSendQueue.h"

#include "nodara/checkpoint/CheckPointMessageType.h"
#include "nodara/checkpoint/MessageLogText.h"

#include <algorithm>

namespace nodaralib {

namespace {

constexpr int kAckType = static_cast<int>(CheckPointMessageType::ACK);

} // namespace

UdpSendQueue::~UdpSendQueue() {
    for (const auto& [id, entry] : entries_) {
        NodaraDelegateBase::ReleaseUncalled(entry.callback);
    }
}

void UdpSendQueue::Put(DispatcherMessageWrapper entry) {
    const Guid id = entry.message.messageId;
    const auto [it, inserted] = entries_.try_emplace(id);
    // When the same callback is queued again it must survive, because the new entry still points
    // to it.
    if (!inserted && it->second.callback != entry.callback) {
        NodaraDelegateBase::ReleaseUncalled(it->second.callback);
    }
    it->second = std::move(entry);
}

std::optional<DispatcherMessageWrapper> UdpSendQueue::TakeAcknowledged(const Guid& messageId) {
    const auto it = entries_.find(messageId);
    if (it == entries_.end()) {
        return std::nullopt;
    }
    // The entry is moved out before the erase destroys its node. Its callback is not released here
    // and goes to the caller with the entry.
    DispatcherMessageWrapper entry = std::move(it->second);
    entries_.erase(it);
    return entry;
}

bool UdpSendQueue::Contains(const Guid& messageId) const {
    return entries_.contains(messageId);
}

bool UdpSendQueue::ContainsTransaction(const Guid& transactionId) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& e) { return e.second.message.transactionId == transactionId; });
}

void UdpSendQueue::ApplyClearRequests() {
    if (clearTypes_.empty() && clearTransactions_.empty()) {
        return;
    }
    const auto cleared = [this](const DispatcherMessageWrapper& entry) {
        return std::find(clearTypes_.begin(), clearTypes_.end(), entry.message.messageType) != clearTypes_.end() ||
               std::find(clearTransactions_.begin(), clearTransactions_.end(), entry.message.transactionId) !=
                   clearTransactions_.end();
    };
    // The match runs over what is queued now, so an entry put after the clear request but before
    // this cycle is removed too.
    std::erase_if(entries_, [&](const auto& e) {
        if (!cleared(e.second)) {
            return false;
        }
        NodaraDelegateBase::ReleaseUncalled(e.second.callback);
        return true;
    });
    clearTypes_.clear();
    clearTransactions_.clear();
}

// The wait ends as soon as the awaited message is no longer queued, whether it was acknowledged,
// timed out or cleared.
bool UdpSendQueue::HeldBack(const DispatcherMessageWrapper& entry) const {
    const CheckPointMessage& m = entry.message;
    return m.waitForAck && m.waitForMessageId != Guid::Empty && entries_.contains(m.waitForMessageId);
}

bool UdpSendQueue::SendEntry(DispatcherMessageWrapper& entry, uint64_t now, const Transmit& transmit) {
    const bool written = transmit(entry);
    // The times move whatever the write did, so an entry whose writes keep failing still times out.
    const int64_t stamp = static_cast<int64_t>(now) + jitterMs_ - JitterSpreadMs;
    // Zero would mean "never sent", so the stamp is kept at 1 or above. With now = 50 and
    // jitterMs_ = 0 the stamp is -30 and becomes 1.
    const uint64_t sendTime = stamp > 0 ? static_cast<uint64_t>(stamp) : 1;
    entry.lastSendTime = sendTime;
    if (entry.firstSendTime == 0) {
        entry.firstSendTime = sendTime;
    }
    // Steps through 0, 20, up to 160 and back to 0. At now = 10000 the stamps therefore range from
    // 9920 to 10080.
    jitterMs_ = jitterMs_ >= JitterMaxMs ? 0 : jitterMs_ + JitterStepMs;
    return written;
}

uint64_t UdpSendQueue::NextDue(uint64_t messageTimeoutMs) const {
    if (!clearTypes_.empty() || !clearTransactions_.empty()) {
        return 1;
    }
    uint64_t next = 0;
    for (const auto& [id, entry] : entries_) {
        if (entry.firstSendTime == 0) {
            if (!HeldBack(entry)) {
                return 1;
            }
            // A held-back entry adds no time of its own; it can go only once the awaited entry has
            // left the queue.
            continue;
        }
        // The cycle acts once now is past these times.
        const uint64_t due =
            std::min(entry.firstSendTime + messageTimeoutMs, entry.lastSendTime + ResendIntervalMs) + 1;
        // Zero stands for "no time found yet". An entry first and last sent at 10000 with a 30000
        // ms time-out gives min(40000, 12100) + 1 = 12101.
        next = next == 0 ? due : std::min(next, due);
    }
    return next;
}

UdpSendQueue::CycleResult UdpSendQueue::Cycle(uint64_t now, uint64_t messageTimeoutMs,
                                              const Transmit& transmit, const NodaraBase& owner) {
    CycleResult result;
    ApplyClearRequests();

    bool sentThisCycle = false;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        DispatcherMessageWrapper& entry = it->second;
        if (entry.firstSendTime != 0 || HeldBack(entry)) {
            continue;
        }
        const bool written = SendEntry(entry, now, transmit);
        if (!written) {
            owner.WriteLogEntry("Dispatcher send - failed socket write, message:" +
                                entry.message.messageId.ToString());
        }
        // A failed write also uses up this cycle's single send.
        sentThisCycle = true;
        if (entry.noAck || entry.message.messageType == kAckType) {
            // Sent once and done. A write that failed is no success: it was not sent at all.
            // A lost ACK needs no report; the server sends its message again.
            if (written) {
                result.sent.push_back(std::move(entry));
            } else if (entry.message.messageType != kAckType) {
                result.timedOut.push_back(std::move(entry));
            }
            // The erase invalidates the iterator, which is harmless only because the break below
            // leaves the loop.
            entries_.erase(it);
        }
        break;
    }

    for (auto it = entries_.begin(); it != entries_.end();) {
        DispatcherMessageWrapper& entry = it->second;
        // The time-out runs from the first send, so waiting or held-back entries cannot expire.
        if (entry.firstSendTime == 0) {
            ++it;
            continue;
        }
        if (now > entry.firstSendTime + messageTimeoutMs) {
            owner.WriteLogEntry("Message timed out " + detail::MessageLogText(entry.message));
            result.timedOut.push_back(std::move(entry));
            it = entries_.erase(it);
            continue;
        }
        if (!sentThisCycle && now > entry.lastSendTime + ResendIntervalMs) {
            // The warning needs a due resend past half the time-out, for example 15000 of 30000
            // ms. The last report time is shared by all entries, which limits the warnings for the
            // whole queue.
            if (now > entry.firstSendTime + messageTimeoutMs / 2 &&
                (lastTooLongWaitReport_ == 0 || now > lastTooLongWaitReport_ + TooLongWaitReportMs)) {
                lastTooLongWaitReport_ = now;
                result.tooLongWait = true;
            }
            owner.WriteLogEntry("Dispatcher repeated sending of message " +
                                detail::MessageLogText(entry.message));
            if (!SendEntry(entry, now, transmit)) {
                owner.WriteLogEntry("Dispatcher re-send - failed socket write, message:" +
                                    entry.message.messageId.ToString());
            }
            // The loop goes on after the resend so that later entries are still checked for
            // time-outs.
            sentThisCycle = true;
        }
        ++it;
    }
    return result;
}

} // namespace nodaralib
