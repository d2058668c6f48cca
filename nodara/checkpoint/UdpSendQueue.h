#pragma once

#include "nodara/base/NodaraBase.h"
#include "nodara/checkpoint/DispatcherMessageWrapper.h"
#include "nodara/types/Guid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace nodaralib {

// The UDP dispatcher's send queue and its timing rules, without sockets or locks (the
// dispatcher holds its queue lock around every call).
//
// Entries are kept by message id, so new messages go out in id order, not in the order they
// were queued. Each Cycle sends at most one datagram: the first entry never sent and not held
// back, or else the oldest due resend.
class UdpSendQueue {
public:
    static constexpr uint64_t ResendIntervalMs = 2100;
    static constexpr uint64_t TooLongWaitReportMs = 4000;
    // Resend times spread over -80 .. +80 ms in steps of 20.
    static constexpr int JitterSpreadMs = 80;
    static constexpr int JitterStepMs = 20;
    static constexpr int JitterMaxMs = 160;

    // Sends one datagram; false when the write failed.
    using Transmit = std::function<bool(const DispatcherMessageWrapper& entry)>;

    // What one cycle leaves the dispatcher to report once its lock is released.
    struct CycleResult {
        std::vector<DispatcherMessageWrapper> sent;      // no-ack messages and ACKs, sent once
        std::vector<DispatcherMessageWrapper> timedOut;  // unacknowledged, or a no-ack write failed
        bool tooLongWait = false;
    };

    UdpSendQueue() = default;
    UdpSendQueue(const UdpSendQueue&) = delete;
    UdpSendQueue& operator=(const UdpSendQueue&) = delete;
    // Entries still queued are dropped uncalled; their auto-delete callbacks are freed.
    ~UdpSendQueue();

    // An entry with the same message id is replaced (its callback dropped uncalled).
    void Put(DispatcherMessageWrapper entry);
    // Removes and returns the entry an acknowledgement names.
    std::optional<DispatcherMessageWrapper> TakeAcknowledged(const Guid& messageId);
    bool Contains(const Guid& messageId) const;
    bool ContainsTransaction(const Guid& transactionId) const;
    bool Empty() const { return entries_.empty(); }

    // Recorded now, applied at the start of the next cycle: the entries go without any report,
    // their auto-delete callbacks freed uncalled.
    void ClearTransaction(const Guid& transactionId) { clearTransactions_.push_back(transactionId); }
    void ClearMessageType(int messageType) { clearTypes_.push_back(messageType); }

    // When the next cycle has something to do: 1 when a message waits for its first send or a
    // clear request for the cycle, else the earliest resend or time-out; 0 when nothing is queued.
    uint64_t NextDue(uint64_t messageTimeoutMs) const;

    // One sender cycle at monotonic time now, logging under owner's name.
    CycleResult Cycle(uint64_t now, uint64_t messageTimeoutMs, const Transmit& transmit,
                      const NodaraBase& owner);

private:
    void ApplyClearRequests();
    bool HeldBack(const DispatcherMessageWrapper& entry) const;
    // Sends the entry and stamps its send times with the next jitter step.
    bool SendEntry(DispatcherMessageWrapper& entry, uint64_t now, const Transmit& transmit);

    std::map<Guid, DispatcherMessageWrapper> entries_;
    std::vector<Guid> clearTransactions_;
    std::vector<int> clearTypes_;
    int jitterMs_ = 0;
    // 0 = never reported.
    uint64_t lastTooLongWaitReport_ = 0;
};

} // namespace nodaralib
