#pragma once

#include "nodara/base/BusyLock.h"
#include "nodara/base/ThreadWrapper.h"
#include "nodara/checkpoint/CheckPointMessageType.h"
#include "nodara/checkpoint/DispatcherBase.h"
#include "nodara/checkpoint/DispatcherSocket.h"
#include "nodara/checkpoint/SourceRule.h"
#include "nodara/checkpoint/UdpSendQueue.h"
#include "nodara/types/IP4Address.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace nodaralib {

// Rendezvous messages over UDP with a reliable request layer: every message waits in the send
// queue until the server acknowledges it (type 255) or its time-out runs out, with timed resends;
// every message received is acknowledged and duplicates are delivered only once.
//
// Threads: Sender (sends, resends, time-outs) and Receiver (datagrams, acknowledgements), both
// started by the constructor and joined by the destructor. The Sender sleeps until the queue's
// next resend or time-out, or until new work is queued; the Receiver until a datagram arrives.
// Lock order: recovery_ -> socket_ (its own mutex) -> queueLock_ -> socket_ for one send;
// senderWakeMutex_ is a leaf.
// No lock is held while events or callbacks run, so handlers may call back in.
class UDPCPMessageDispatcher : public DispatcherBase {
public:
    static constexpr int MaxDatagramsPerWake = 1024;
    static constexpr int ResendIntervalMs = static_cast<int>(UdpSendQueue::ResendIntervalMs);
    static constexpr int ReceivedIdCapacity = 400;
    static constexpr int DefaultMessageTimeoutMs = 15000;
    // Socket failures lead to at most one recovery in this time.
    static constexpr uint64_t RecoveryIntervalMs = 4000;

    // A buffer size below 1 throws nodara_exception 7827. A null buffer is allocated here. A
    // time-to-live of 0 or less means 255. A socket that cannot be prepared is logged and
    // recovered later.
    UDPCPMessageDispatcher(const IPEndPoint& bindPoint, short timeToLive, uint8_t* buffer, int bufferSize);
    ~UDPCPMessageDispatcher() override;

    std::string ObjectClassName() const override { return "UDPCPMessageDispatcher"; }
    DispatcherType getTypeOfDispatcher() const override { return DispatcherType::UDP; }
    // The address and port the socket is bound to.
    IPEndPoint getBindPoint() const override;

    // Queues the message for destination with the given header word; the callback (may be null)
    // gets the outcome. False when disposed, or when the socket is down and cannot be recovered
    // (then onMessageTimeout and the callback have already run on this thread). The
    // time-to-live argument is kept with the entry and has no effect.
    bool SendTo(CheckPointMessage& message, const IPEndPoint& destination, int header,
                DispatcherCallback* callback, short timeToLive, bool leaveLastSendTimeUnchanged = false);

    // The matching queued messages are dropped at the Sender's next cycle, without any report.
    void ClearTransactionFromSendQueue(const Guid& transactionId);
    void ClearMessageTypeFromSendQueue(CheckPointMessageType messageType);
    bool IsPendingInSendQueue(const Guid& messageId);
    bool TransactionIsInSendQueue(const Guid& transactionId);

    // Re-creates the socket, on newBindAddress unless it is 0.0.0.0. True when the socket is
    // usable again.
    bool Recover(const IP4Address& newBindAddress);
    // Binds to 0.0.0.0 from now on and marks the socket failed, so that it is made again.
    void SetBindAddressNoN();
    void CloseSocket();

    void SetMessageTimeout(int milliseconds) {
        messageTimeoutMs_ = milliseconds;
        WakeSender();
    }
    int GetMessageTimeout() const { return messageTimeoutMs_; }

    // Turns of the Sender so far: each turn looks at the queue at the time it reads, and a turn
    // that began after a change of the clock has acted on it once the count moved on by two.
    uint64_t SenderTurns() const { return senderTurns_.load(); }

    // Whose datagrams are heard; the others are dropped before they are read, acknowledged or
    // delivered. By default everyone's.
    void AcceptFromAnySource() { sources_.AcceptAny(); }
    void AcceptOnlyFrom(const IP4Address& address) { sources_.AcceptAddress(address); }
    void AcceptOnlyFrom(const IPEndPoint& endPoint) { sources_.AcceptEndPoint(endPoint); }

    // A message has waited for its acknowledgement more than half its time-out (at most every
    // 4000 ms).
    Event<DispatcherBase*> onTooLongWaitReceive;
    Event<DispatcherBase*, IP4Address> onBindAddressChanged;

private:
    static void SenderMain(void* self);
    static void ReceiverMain(void* self);
    struct LoopSettings {
        std::atomic<bool>& running;
        const char* exitText;
        short events;
        int waitMs;
        const char* waitErrorText;
        const char* invalidSocketText;
    };

    void SenderLoop();
    // Something may have become due for the Sender: it looks at the queue again.
    void WakeSender();
    // Waits up to waitMs unless something changed since seen.
    void SenderWait(uint64_t seen, int waitMs);
    uint64_t SenderChanges();
    // The earliest time the Sender has something to do (0: nothing queued).
    uint64_t SenderDue();
    void ReceiverLoop();
    // Each cycle: exit when told, pause while the socket is failed, otherwise wait for the
    // events and hand a ready socket on; a failed wait leads to a recovery when one is due.
    void RunLoop(const LoopSettings& settings,
                 const std::function<void(const detail::DispatcherSocket::Snapshot&)>& ready);
    void SenderCycle();
    // Reads every datagram waiting (at most MaxDatagramsPerWake).
    void ReceiveOne(const detail::DispatcherSocket::Snapshot& snapshot);
    // One datagram; false when none was waiting or the socket is gone.
    bool ReceiveDatagram(const detail::DispatcherSocket::Snapshot& snapshot);
    void HandleDatagram(const uint8_t* bytes, int length, const IPEndPoint& sender);
    void HandleAcknowledgement(const CheckPointMessage& ack);

    // Throws 7726, 7727 or 7728; the socket stays closed then.
    void PrepareSocket();
    bool RecoverLocked(const IP4Address& newBindAddress);
    // After a failed wait on the failed socket: one recovery when the last is long enough ago and
    // the socket is still the one that failed; the socket is marked failed when that recovery fails.
    void RecoverAfterFailure(const detail::DispatcherSocket::Snapshot& failed, const char* logText, int errorCode);
    bool Transmit(const DispatcherMessageWrapper& entry);
    void ReportTimeout(DispatcherMessageWrapper& entry);

    std::unique_ptr<uint8_t[]> ownedBuffer_;
    uint8_t* buffer_ = nullptr;
    int bufferSize_ = 0;
    short timeToLive_ = 255;

    std::mutex recovery_;
    detail::DispatcherSocket socket_;
    std::atomic<bool> socketFailed_{false};
    mutable std::mutex bindPointMutex_;
    IPEndPoint bindPoint_;

    BusyLock queueLock_;
    UdpSendQueue queue_;
    // Touched by the Receiver only.
    std::deque<Guid> receivedIds_;
    detail::SourceRule sources_;

    std::mutex senderWakeMutex_;
    std::condition_variable senderWake_;
    uint64_t senderChanges_ = 0;
    std::atomic<uint64_t> senderTurns_{0};

    std::atomic<bool> senderRunning_{false};
    std::atomic<bool> receiverRunning_{false};
    ThreadWrapper sender_;
    ThreadWrapper receiver_;
};

} // namespace nodaralib
