#pragma once

#include "nodara/base/Event.h"
#include "nodara/base/NodaraBase.h"
#include "nodara/base/ThreadWrapper.h"
#include "nodara/base/WakeQueue.h"
#include "nodara/checkpoint/CheckPointMessage.h"
#include "nodara/checkpoint/DispatcherBase.h"
#include "nodara/checkpoint/DispatcherMessageWrapper.h"
#include "nodara/manager/ManagerSeams.h"
#include "nodara/manager/ManagerTypes.h"
#include "nodara/manager/MessageReassembly.h"
#include "nodara/tcpudp/TCPUDPEmulation.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace nodaralib {

class VNManager;

// The library's front object: opens the session with the checkpoint (rendezvous) server, finds
// peers, asks for and accepts tunnels, and carries instant messages. Every result leaves through
// the events below or a delegate handed to an operation, on the library's threads (the dispatcher
// threads, Worker, AUX_Worker, the handshake threads); Open reports preparation failures on the
// caller's thread.
//
// Threads: Worker (expiries, retired dispatchers) and AUX_Worker (delayed calls, keep-alive,
// STUN, port control), from construction to TerminateCM.
// Locks: dispatcherMutex_, checkpointMutex_ and delayMutex_ are leaves. The table locks
// (outgoingMutex_, reassemblyMutex_, connectMutex_, queryMutex_) are never nested; events and
// delegates of a table run while its lock is held, so a delegate must not call an operation of
// the same table (Query from a query delegate, Connect from a connect delegate, ...).
class ConnectionManager : public NodaraBase {
public:
    static constexpr int RCVBUFF_LEN = 65507;
    static constexpr uint64_t UDP_RESULT_REQUEST_TIMEOUT = 16500;
    static constexpr int TCP_DISPATCHER_RECOVER_DELAY = 6000;
    static constexpr int UDP_KEEP_ALIVE_SEC = 20;
    static constexpr int RequestTimeoutMs = 12000;
    static constexpr int MaxInstantMessageLength = 85196800;
    static constexpr int InstantMessageFragment = MessageReassembly::FragmentSize;
    static constexpr int MaxUnackedFragments = 7;
    static constexpr uint32_t UdpRequestWord = 0xCCCCCCCCu;
    static constexpr uint32_t TcpNewSessionWord = 0xDDDDDDDDu;

    // Each service defaults to the library's own: the handshake client, the STUN client and the
    // UPnP/NAT-PMP client.
    struct Services {
        std::unique_ptr<HandshakeStarter> handshake;
        std::unique_ptr<StunProbe> stun;
        std::unique_ptr<PortControlGateway> portControl;
    };

    explicit ConnectionManager(const IPEndPoint& checkpoint);
    ConnectionManager(const IPEndPoint& checkpoint, const IPEndPoint& second);
    ConnectionManager(const IPEndPoint& checkpoint, Services services);
    ~ConnectionManager() override;
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    std::string ObjectClassName() const override { return "ConnectionManager"; }

    Event<ConnectionManager*, ConnectionManagerStatus> onStatusChanged;
    Event<ConnectionManager*> onSessionOpened;
    Event<ConnectionManager*, SessionFailReason> onSessionOpenFailed;
    Event<ConnectionManager*> onSessionDown;
    Event<Peer*, Guid*> onRequestedTunnelCreated;
    Event<Peer*, int, bool, Guid*, int, int, int> onQueryResult;
    Event<Peer*, unsigned> onPeerStateChanged;
    Event<Guid*, Guid*, Guid*, int, unsigned char*, int> onInstantMessage;
    Event<Peer*, Guid*> onIncomingTunnelCreated;
    Event<Guid*, Guid*, Guid*, PeerConnectFailureReason> onIncomingConnectFailed;
    Event<Guid*, Guid*, Guid*, PeerConnectFailureReason> onRequestedConnectFailed;
    Event<Guid*, bool> onInstantMessageSent;
    Event<Guid*> onRequestNotSent;
    Event<ConnectionManager*, IP4Address*> onBindAddressChanged;

    // Set its properties before Open; the library fills the other fields during authentication.
    Peer localPeer;

    static std::atomic<bool> _CanUseUPNP;
    static std::atomic<bool> _CanUseNATPNP;

    // The caller's secrets: kept in memory for authentication, never logged.
    void setAccessTokens(const Guid& first, const Guid& second, const std::string& password);
    void setCheckpointCommunicationType(ConnectionType type);
    ConnectionType getCheckpointCommunicationType() const;
    void SetAcceptPeerConnectionResolver(AcceptResolverDelegate* resolver);

    // Synchronous preparation (connect, request word, reply); the outcome of authentication comes
    // later through whenDone (not owned, called once).
    void Open(OpenDelegate* whenDone);
    ConnectionManagerStatus GetStatus() const;
    void Close();
    void Dispose();
    bool ___crssthread_is_disposed() const;
    void join_primary_thread();
    VNManager* VNIndexManager();
    IPEndPoint CurrentCheckpoint() const;

    // The delegate runs on AUX_Worker once delayMs have passed; it may call Delay. An auto-delete
    // delegate frees itself after its call, or is freed with the manager when it never ran.
    void Delay(DelayedCall* call, int delayMs);

    // Turns of the two background threads so far: they wake for their deadlines only.
    uint64_t BackgroundTurns() const { return workerWakes_.Turns() + auxWakes_.Turns(); }

    Guid Query(const std::string& filter, QueryResultDelegate* whenDone, int page, int pageLimit);
    Guid Query(const Guid& peerId, QueryResultDelegate* whenDone);
    Guid Connect(Peer& peer, ConnectionType type, const IPEndPoint& local, ConnectResultDelegate* whenDone);
    Guid Connect(Peer& peer, ConnectionType type, const Guid& transactionId, const IPEndPoint& local,
                 ConnectResultDelegate* whenDone);
    Guid Connect(const Guid& secondaryId, const Guid& id, ConnectionType type, const IPEndPoint& local,
                 ConnectResultDelegate* whenDone);
    Guid Connect(const Guid& secondaryId, const Guid& id, ConnectionType type, const Guid& transactionId,
                 const IPEndPoint& local, ConnectResultDelegate* whenDone);
    Guid SendInstantMessage(Peer& peer, const unsigned char* data, int length, int kind,
                            InstantMessageResultDelegate* whenDone);
    Guid SendInstantMessage(Peer& peer, const std::string& text, int kind, InstantMessageResultDelegate* whenDone);
    Guid SendInstantMessage(const Guid& secondaryId, const Guid& id, const unsigned char* data, int length, int kind,
                            InstantMessageResultDelegate* whenDone);
    Guid SendInstantMessage(const Guid& secondaryId, const Guid& id, const std::string& text, int kind,
                            InstantMessageResultDelegate* whenDone);
    Guid RegisterStateTracking(const Guid& peerId);
    Guid RegisterStateTracking(const std::vector<Guid>* peerIds);
    Guid UnregisterStateTracking(const Guid& peerId);
    Guid UnregisterStateTracking(const std::vector<Guid>* peerIds);
    Guid BrodcastStateChange();

private:
    friend class ConnectionManagerTestAccess;
    class HandshakeLink;

    struct PendingQuery {
        uint64_t lastResponse = 0;
        uint64_t created = 0;
        Guid queryId;
        QueryResultDelegate* whenDone = nullptr;
        std::vector<Peer> results;
        int capacity = -1;
        int page = 0;
        int pageLimit = 0;
        int total = 0;
    };
    struct PendingConnect {
        uint64_t created = 0;
        CheckPointMessage request;
        IPEndPoint local;
        ConnectResultDelegate* whenDone = nullptr;
    };
    struct OutgoingMessage {
        int fragments = 0;
        int acknowledged = 0;
        InstantMessageResultDelegate* whenDone = nullptr;
    };
    struct DelayCarrier {
        int delayMs = 0;
        uint64_t created = 0;
        DelayedCall* call = nullptr;
    };

    void Init(const IPEndPoint& checkpoint, const IPEndPoint& second, Services services);
    void CheckNotDisposed() const;
    std::shared_ptr<DispatcherBase> CurrentDispatcher() const;
    bool IsCurrent(const DispatcherBase* dispatcher) const;
    void SetCurrentCheckpoint(const IPEndPoint& endPoint);
    void SetStatus(ConnectionManagerStatus status);
    void RetireDispatcher(uint64_t delayMs);
    bool SendRequest(CheckPointMessage& message, DispatcherCallback* callback = nullptr);

    // Session.
    void StartAuth(int token);
    // StartAuth without the check for an authentication already running.
    void RestartAuth(int token);
    void PrepareForSession(int token, bool forceUdp);
    void EstablishTCPComm(SOCKET socket);
    void EstablishUDPComm(const std::string& reply);
    void EchoDone(CheckPointMessage& message, bool acknowledged);
    void doAuth();
    void FailOpen(SessionFailReason reason);
    void HandleAuthenticateResponse(CheckPointMessage& message, const IPEndPoint& from);
    void HandleNotFound(CheckPointMessage& message);
    void HandleCheckPointDown(CheckPointMessage& message);
    void KeepAlive();
    void PrepareKeepAlive();
    // Sends the keep-alive at the next turn of AUX_Worker.
    void KeepAliveSoon();
    // Wakes AUX_Worker when the keep-alive will be due (over UDP, with a keep-alive prepared).
    void ScheduleKeepAlive();
    void CheckPointAudit(CheckPointMessage& message, bool acknowledged);
    void CloseSession();
    void Brodcast_close_then_close(bool terminate);
    void TerminateCM();
    void ScheduleTcpRecovery(int delayMs);
    void Listen(DispatcherBase& dispatcher);

    // Dispatcher events.
    void Dispatcher_onReceiveMessage(DispatcherBase* dispatcher, CheckPointMessage& message, IPEndPoint from);
    void Dispatcher_onMessageTimeout(DispatcherBase* dispatcher, CheckPointMessage& message);
    void Dispatcher_onMessageSentSuccess(CheckPointMessage& message);
    void Dispatcher_onDispatcherSocketError(DispatcherBase* dispatcher);
    void Dispatcher_onTcpDispatcherRecovered(DispatcherBase* dispatcher);
    void Dispatcher_onTcpDispatcherRecoveryFailed(DispatcherBase* dispatcher);
    void Dispatcher_onTcpDispatcherConnectionLost(DispatcherBase* dispatcher);

    // Peers.
    Guid SendQuery(const std::string& filter, QueryResultDelegate* whenDone, int page, int pageLimit);
    void HandleQueryResponse(CheckPointMessage& message);
    void HandleConnectResponse(CheckPointMessage& message);
    void HandleAcceptRequest(CheckPointMessage& message);
    void HandleInstantMessage(CheckPointMessage& message);
    bool HandleConnectNotFound(CheckPointMessage& message);
    void OnHandshakeComplete(bool success, Peer remote, Guid transactionId, int role,
                             ConnectResultDelegate* whenDone);
    bool StartHandshake(const CheckPointMessage& message, int role, const IPEndPoint& bind,
                        ConnectResultDelegate* whenDone);
    Guid SendStateRequest(CheckPointMessageType type, const std::vector<Guid>& ids);
    void FailConnect(PendingConnect& pending, const Guid& transactionId, PeerConnectFailureReason reason);
    void ExpireConnects(uint64_t now);
    void ExpireQueries(uint64_t now);
    void ExpireReassembly(uint64_t now);
    // Makes the dispatcher the current one; false (and it stays unused) once terminating.
    bool AdoptDispatcher(const std::shared_ptr<DispatcherBase>& dispatcher);
    void FinishQuery(std::map<Guid, PendingQuery>::iterator it, bool success, int total);

    // Background.
    static void Worker(void* self);
    static void AUX_Worker(void* self);
    void RunDueDelays();
    void RunStunQuery();
    void CheckForExternalPortControl();

    // The live managers. Never destroyed: a manager's threads may outlive static destruction
    // when the process ends with the manager still open.
    static std::mutex& PollMutex();
    static std::set<const ConnectionManager*>& CM_POLL();

    Guid token1_;
    Guid token2_;
    std::string password_;
    std::atomic<int> sessionToken_{0};
    std::atomic<bool> closing_{false};
    std::atomic<ConnectionManagerStatus> status_{ConnectionManagerStatus::None};
    std::atomic<int> communicationType_{static_cast<int>(DispatcherType::TCP)};
    std::atomic<bool> disposed_{false};
    std::atomic<bool> terminating_{false};
    std::atomic<bool> stunPending_{false};
    std::atomic<bool> portControlPending_{false};
    std::atomic<bool> keepAliveNow_{false};
    std::atomic<bool> serverGoingDown_{false};
    // Our last request over UDP: the keep-alive goes out after this much silence.
    std::atomic<uint64_t> lastUdpSend_{0};
    const bool autoReauth_ = true;

    mutable std::mutex sessionMutex_;
    Guid pendingAuth_;
    std::vector<uint16_t> udpPorts_;
    int echoFailures_ = 0;
    std::map<std::string, int32_t> indexServers_;
    std::vector<IPEndPoint> stunServers_;
    std::unique_ptr<CheckPointMessage> keepAlive_;
    OpenDelegate* whenOpened_ = nullptr;

    mutable std::mutex checkpointMutex_;
    IPEndPoint currentCheckpoint_;
    IPEndPoint primaryCheckpoint_;
    IPEndPoint secondCheckpoint_;
    IP4Address localAddress_;

    mutable std::mutex dispatcherMutex_;
    std::shared_ptr<DispatcherBase> dispatcher_;
    std::vector<std::pair<uint64_t, std::shared_ptr<DispatcherBase>>> retired_;

    std::unique_ptr<VNManager> indexManager_;
    std::unique_ptr<AcceptResolverDelegate> builtInResolver_;
    std::atomic<AcceptResolverDelegate*> resolver_{nullptr};
    std::vector<uint8_t> receiveBuffer_;
    std::unique_ptr<DispatcherCallback> echoCallback_;
    std::unique_ptr<DispatcherCallback> auditCallback_;

    std::mutex outgoingMutex_;
    std::map<Guid, OutgoingMessage> outgoing_;
    std::mutex reassemblyMutex_;
    MessageReassembly reassembly_;
    std::mutex connectMutex_;
    std::map<Guid, PendingConnect> connects_;
    std::mutex queryMutex_;
    std::map<Guid, PendingQuery> queries_;
    std::mutex delayMutex_;
    std::list<DelayCarrier> delays_;

    // Outlive the handshake worker in services_, which uses them; the core also outlives every
    // emulated tunnel it keeps.
    std::mutex emulationsMutex_;
    std::unique_ptr<TCPUDPEmulation::TCPUDPEmulationsCore> emulationsCore_;
    std::unique_ptr<HandshakeLink> handshakeLink_;
    Services services_;
    std::mutex terminateMutex_;
    // What Worker and AUX_Worker wait for. Worker: retired dispatchers, instant-message fragments,
    // pending connects and queries. AUX_Worker: delayed calls, the UDP keep-alive, the STUN and
    // port-control checks, the emulations core.
    WakeQueue workerWakes_;
    WakeQueue auxWakes_;
    ThreadWrapper worker_;
    ThreadWrapper auxWorker_;
    ThreadWrapper portControlThread_;
};

} // namespace nodaralib
