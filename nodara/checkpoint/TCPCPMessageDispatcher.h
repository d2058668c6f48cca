#pragma once

#include "nodara/base/ThreadWrapper.h"
#include "nodara/checkpoint/DispatcherBase.h"
#include "nodara/checkpoint/DispatcherMessageWrapper.h"
#include "nodara/checkpoint/DispatcherSocket.h"
#include "nodara/checkpoint/TcpFrameReader.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace nodaralib {

// Rendezvous messages over one TCP connection, each behind a u32 length. Keeps the connection
// alive (a length of 0 after 5500 ms without a send), declares it lost after 18000 ms without a
// byte from the server, and re-establishes it on request with the session token.
//
// Threads: the Worker (receive, keep-alive, loss, scheduled recovery); Send and Recover run on
// the caller's thread. Lock order: endPoints_ and schedule_ are leaves; socket_ (its own mutex)
// is taken alone. No lock is held while events or callbacks run.
class TCPCPMessageDispatcher : public DispatcherBase {
public:
    static constexpr int DefaultMessageTimeoutMs = 20000;
    static constexpr uint64_t KeepAliveAfterMs = 5500;
    static constexpr uint64_t ReceiveIdleLimitMs = 18000;
    // Asks the server for a new session when there is no token to resume.
    static constexpr uint32_t NewSessionWord = 0xDDDDDDDDu;

    // Takes over a connected socket and starts the Worker.
    TCPCPMessageDispatcher(SOCKET connectedSocket, int sessionToken);
    ~TCPCPMessageDispatcher() override;

    std::string ObjectClassName() const override { return "TCPCPMessageDispatcher"; }
    DispatcherType getTypeOfDispatcher() const override { return DispatcherType::TCP; }
    IPEndPoint getBindPoint() const override;
    IPEndPoint RemoteEndPoint() const;
    int SessionToken() const { return sessionToken_; }

    // Writes the message with its length in one send; the callback (may be null) gets the result
    // at once. A failed write loses the connection (onTcpDispatcherConnectionLost).
    bool Send(CheckPointMessage& message, DispatcherCallback* callback);

    // With a delay above 0 the recovery is scheduled on the Worker and false is returned.
    // Otherwise connects to checkPoint, asks to resume the session of token (or for a new one)
    // and waits up to 20000 ms for the new token. True when recovered; either way the matching
    // event has been raised.
    bool Recover(const IPEndPoint& checkPoint, int token, int delayMs);
    void CloseSocket();

    // Set when the server announced that it goes down.
    void SetSlowRecovery(bool slow) { slowRecovery_ = slow; }
    bool SlowRecovery() const { return slowRecovery_; }

    // Turns of the Worker so far: each turn checks the connection at the time it reads, and a
    // turn that began after a change of the clock has acted on it once the count moved on by two.
    uint64_t WorkerTurns() const { return workerTurns_.load(); }

    Event<DispatcherBase*> onTcpDispatcherRecovered;
    Event<DispatcherBase*> onTcpDispatcherRecoveryFailed;
    Event<DispatcherBase*> onTcpDispatcherConnectionLost;

private:
    static void WorkerMain(void* self);
    void WorkerLoop();
    void ConnectionCheck();
    void RunScheduledRecovery();
    void ReadAvailable(const detail::DispatcherSocket::Snapshot& snapshot);
    void Deliver(std::span<const uint8_t> frame);
    // The earliest time the Worker has something to do without data (0: none).
    uint64_t NextDeadline();
    void MarkLost(const std::string& logText);
    // Bytes written, or -1.
    ssize_t SendRaw(const uint8_t* data, size_t length, int* errorCode);
    // The exchange on a fresh connection: nothing on success, else the failure's log text (empty
    // when the answer did not come in time).
    std::optional<std::string> RunRecovery(const IPEndPoint& checkPoint, int token, SOCKET* connected);

    detail::DispatcherSocket socket_;
    std::atomic<int> sessionToken_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> recovering_{false};
    std::atomic<bool> lost_{false};
    std::atomic<bool> slowRecovery_{false};
    std::atomic<uint64_t> workerTurns_{0};

    mutable std::mutex endPoints_;
    IPEndPoint remote_;
    IPEndPoint bindPoint_;

    std::mutex schedule_;
    uint64_t scheduledTime_ = 0;
    int scheduledToken_ = 0;
    IPEndPoint scheduledEndPoint_;

    // Worker only.
    TcpFrameReader reader_;
    uint64_t readerGeneration_ = 0;

    ThreadWrapper worker_;
};

} // namespace nodaralib
