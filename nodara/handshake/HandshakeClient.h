#pragma once

#include "nodara/base/NodaraBase.h"
#include "nodara/handshake/HandshakeHost.h"
#include "nodara/handshake/HandshakeMessage.h"
#include "nodara/handshake/HandshakeStream.h"
#include "nodara/manager/ManagerSeams.h"
#include "nodara/manager/ManagerTypes.h"
#include "nodara/net/Uninetwork.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace nodaralib {

class TunnelClient;
class HandshakeCompletions;
class AsideJobs;

// One tunnel attempt: talks to the handshake server over TCP, reports the network environment,
// carries out each instruction with a strategy (TunnelClient) and, when a strategy reports a
// tunnel, checks the socket, derives the session key and delivers the remote peer.
//
// Threads: the handshake worker runs InitCom, the socket handlers and the deadlines; delayed
// steps run on the host's delay thread. Both hold Lock() while they touch the client or its
// strategy. Lock order: Lock(), then a strategy's send lock; the worker's table lock is
// never held together with Lock().
// The result goes out once, through the worker's completion queue (never under Lock()).
class HandshakeClient : public NodaraBase, public std::enable_shared_from_this<HandshakeClient> {
public:
    static constexpr uint64_t RemovalDelayMs = 5000;
    // A delayed step that finds the client busy runs again this much later.
    static constexpr int RetryDelayMs = 10;
    // Tries of the connection to the handshake server, each on a fresh socket and within
    // ConnectTimeoutMs; the whole attempt ends unsuccessfully after HandshakeDeadlineMs.
    static constexpr int ConnectAttempts = 2;
    static constexpr uint64_t ConnectTimeoutMs = 5000;
    static constexpr uint64_t HandshakeDeadlineMs = 30000;
    // How long a TCP tunnel's peer has to send the magic value back (20 rounds of 500 ms).
    static constexpr uint64_t MagicWaitMs = 10000;

    HandshakeClient(HandshakeHost& host, std::shared_ptr<HandshakeCompletions> completions,
                    const HandshakeRequest& request, HandshakeStarter::Done done);
    ~HandshakeClient() override;
    HandshakeClient(const HandshakeClient&) = delete;
    HandshakeClient& operator=(const HandshakeClient&) = delete;

    std::string ObjectClassName() const override { return "HandshakeClient"; }

    std::recursive_mutex& Lock() { return mutex_; }

    // --- For the worker (under Lock()). ---
    // Starts connecting to the handshake server without waiting; once connected (FinishConnect
    // after the socket became writable) sends the ticket and the introduction. A failed or late
    // try is made once more on a fresh socket; then the attempt terminates.
    void InitCom();
    bool CommunicationStarted() const { return communicationStarted_; }
    bool Connecting() const { return connecting_; }
    void FinishConnect();
    void CheckConnectDeadline(uint64_t now);
    // Terminates an attempt that has not completed within HandshakeDeadlineMs.
    void CheckOverallDeadline(uint64_t now);
    // A TCP tunnel waiting for its peer's magic value: the worker polls MagicSocket for reading
    // and calls ReadMagic, and CheckMagicDeadline each pass.
    bool CheckingMagic() const { return magic_.active; }
    SOCKET MagicSocket() const { return magic_.socket; }
    void ReadMagic();
    void CheckMagicDeadline(uint64_t now);
    // Reads what the handshake socket has and handles every complete message.
    void ReadHandshakeSocket();
    // Ends the attempt once: closes the handshake socket and delivers an unsuccessful result
    // when none was delivered.
    void TerminateHC();
    bool Terminated() const { return terminated_; }
    bool Completed() const { return completed_; }
    bool Introduced() const { return introduced_; }
    uint64_t RemovalTime() const { return removalTime_; }
    SOCKET HandshakeSocket() const { return handshakeSocket_; }
    // Parses and handles one message's bytes.
    void onReceiveMessage(const uint8_t* data, int length);
    void HandleMessage(HandshakeMessage& message);

    // --- For the strategies (under Lock()). ---
    const Guid& HandshakeId() const { return handshakeId_; }
    ConnectionType GetConnectionType() const { return connectionType_; }
    int Role() const { return role_; }
    HandshakeHost& Host() { return host_; }
    // Runs job beside the worker (inline when the client has no aside thread), then `then` (may
    // be empty) on the worker under Lock() unless the client has ended meanwhile.
    void RunAside(std::function<void()> job, std::function<void()> then);
    // The worker's thread for waiting requests; set once, before the client starts.
    void SetAsideJobs(std::shared_ptr<AsideJobs> aside) { aside_ = std::move(aside); }
    std::shared_ptr<TunnelClient> CurrentStrategy() const { return strategy_; }
    bool IsCurrent(const TunnelClient* strategy) const { return strategy_.get() == strategy; }
    int CurrentStep() const { return currentStep_; }
    void SetCurrentStep(int step) { currentStep_ = step; }
    int CurrentRepeat() const { return currentRepeat_; }
    SOCKET OperatingSocket() const { return operatingSocket_; }
    // The socket handed over becomes the operating socket; the caller gives up its ownership.
    void SetOperatingSocket(SOCKET socket) { operatingSocket_ = socket; }
    const IPEndPoint& OperatingBindPoint() const { return operatingBindPoint_; }
    const std::vector<uint16_t>& EnvironmentPorts() const { return environmentPorts_; }

    bool send_hmessage(HandshakeMessage message);
    IP4Address GetBestBindAddress();
    int GetGoodBindPort();
    IPEndPoint GetOperatingSocketBindEP() const;
    IP4Address OwnPublicAddress();
    // Port query through the host's STUN servers: six entries (see NatQueryResult).
    std::vector<uint16_t> natQuery();
    bool RecreateTCPSocket(const IPEndPoint& bind, bool keepOld);
    bool RecreateUDPSocket(const IPEndPoint& bind, bool keepOld);
    // Runs `call` after delayMs on the delay thread under Lock(), while this client lives; when
    // the worker holds the client then, the call is tried again RetryDelayMs later.
    void Delay(std::function<void()> call, int delayMs);

    // --- Pure parts, shared with the tests. ---
    // (local port, 4th, 3rd, 2nd smallest, smallest observed, predicted next or 0).
    static std::vector<uint16_t> NatQueryResult(uint16_t localPort, const std::set<uint16_t>& observed);
    // 15000..64999 from three signed 32-bit numbers and the milliseconds, summed in 64 bits.
    static int GoodBindPort(int32_t ownIdPart, uint64_t nowMs, int32_t randomPart);
    // The value sent in the introduction: R plus the handshake id mixed with the constant.
    static std::array<uint8_t, 16> ExchangeValue(const Guid& handshakeId, const std::array<uint8_t, 16>& own);
    // Keeps bytes 0 and 8 of fresh random bytes below the small modulus.
    static std::array<uint8_t, 16> OwnExchangePart(std::array<uint8_t, 16> random);
    static std::array<uint8_t, 32> SessionKey(const Guid& handshakeId, const std::array<uint8_t, 16>& server,
                                              const std::array<uint8_t, 16>& own);
    // Sends the configured 4-byte magic value and waits (20 x 500 ms) for the same back.
    static bool ExchangeMagicValue(SOCKET socket, int rounds = 20, int waitMs = 500);
    // Drops up to 5 stray short datagrams (probes) waiting on a fresh UDP tunnel.
    static void cleanSocket(SOCKET socket);

private:
    void StartConnect();
    void ConnectFailed();
    void Connected();
    void ReportEnvironment(const HandshakeMessage& message);
    void accuireBindPoint();
    // With `error`, a failure is only reported there (the caller retries); without, it terminates.
    bool recreateSocket(int protocol, const IPEndPoint& bind, bool keepOld, int* error);
    void CreateClient(const HandshakeMessage& instruction);
    void TunnelClient_onComplete(TunnelClient* strategy, unsigned socket, IPEndPoint remote, bool success);
    void StartMagicCheck(SOCKET socket, const IPEndPoint& remote, int externalPort);
    // Hands the tunnel out (clean) or closes it and ends the attempt.
    void FinishTunnel(SOCKET socket, const IPEndPoint& remote, int externalPort, bool clean);
    void RaiseComplete();
    static void RunDelayed(const std::weak_ptr<HandshakeClient>& self, const std::function<void()>& call);
    void Deliver(bool success);
    void CloseHandshakeSocket();

    HandshakeHost& host_;
    std::shared_ptr<HandshakeCompletions> completions_;
    std::shared_ptr<AsideJobs> aside_;
    HandshakeStarter::Done done_;
    std::recursive_mutex mutex_;

    SOCKET handshakeSocket_ = 0;
    SOCKET operatingSocket_ = 0;
    IPEndPoint requestedBind_;
    Guid connectionId_;
    Guid handshakeId_;
    Peer remotePeer_;
    IPEndPoint operatingBindPoint_;
    bool completed_ = false;
    bool success_ = false;
    bool resultDelivered_ = false;
    bool disposed_ = false;
    bool terminated_ = false;
    bool introduced_ = false;
    bool communicationStarted_ = false;
    bool connecting_ = false;
    int connectAttempts_ = 0;
    uint64_t connectDeadline_ = 0;
    struct MagicCheck {
        bool active = false;
        SOCKET socket = 0;
        IPEndPoint remote;
        int externalPort = 0;
        uint64_t deadline = 0;
        std::array<uint8_t, 4> answer{};
        size_t got = 0;
    };
    MagicCheck magic_;
    bool deferredPending_ = false;
    ConnectionType connectionType_ = ConnectionType::UDP;
    int role_ = 1;
    uint64_t startTime_ = 0;
    std::array<uint8_t, 16> ownExchange_{};
    std::array<uint8_t, 16> serverExchange_{};
    IPEndPoint serverEndPoint_;
    int32_t ticket_ = 0;
    int currentStep_ = -1;
    int currentRepeat_ = -1;
    std::shared_ptr<TunnelClient> strategy_;
    std::vector<uint16_t> environmentPorts_;
    HandshakeMessage deferred_;
    uint64_t removalTime_ = 0;
    HandshakeStreamReader reader_;
    std::vector<SOCKET> heldSockets_;
};

} // namespace nodaralib
