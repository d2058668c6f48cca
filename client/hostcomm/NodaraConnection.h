#pragma once

#include "client/hostcomm/NodaraManager.h"
#include "nodara/manager/ConnectionManager.h"
#include "nodara/types/Guid.h"
#include "nodara/types/IPEndPoint.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// What the rendezvous server is and how the program logs into it.
struct NodaraAccess {
    nodaralib::IPEndPoint checkpoint;
    nodaralib::Guid firstToken;
    nodaralib::Guid secondToken;
    std::string password;
};

// The transport's connection manager over NodaraLib's own: owns the library's
// manager and forwards its events to the transport on the library's threads.
//
// SetEvents(nullptr) returns once no event is being delivered any more, so the
// receiver may go right after it (it must not be called from an event). The
// library's delegates share a relay with this object, never a pointer to it; the
// destructor unhooks them, then disposes of the library's manager (which ends its
// threads); they are freed after the manager. The opening thread is joined after the manager
// is disposed of (which cuts its network waits short) and before the manager goes.
//
// Only tunnels this desk asked for reach the transport: incoming tunnel requests are refused,
// and a tunnel the library reports as incoming is closed here, never handed on.
class CNodaraConnection : public INodaraConnectionManager {
public:
    explicit CNodaraConnection(const NodaraAccess& access);
    ~CNodaraConnection() override;
    CNodaraConnection(const CNodaraConnection&) = delete;
    CNodaraConnection& operator=(const CNodaraConnection&) = delete;

    void SetEvents(INodaraEvents* events) override;
    int GetStatus() const override;
    // Returns at once: the session opens on a thread of its own (the library's opening waits on
    // the network). A session already opening (ours or the library's own re-authentication) is
    // left alone. While that thread has not yet started the library's opening, the status reads
    // as connecting.
    void Open() override;
    nodaralib::Peer& LocalPeer() override;
    // A query the library cannot send ends at once with no peers.
    void Query(const std::string& filter, int page, int pageLimit, QueryResult result) override;
    // Without a session the message is dropped.
    void SendInstantMessage(const nodaralib::Peer& to, std::span<const uint8_t> body, int kind) override;
    void Connect(const nodaralib::Peer& peer, int connectionType) override;

    struct Relay;

private:
    using SessionDownDelegate = nodaralib::Delegate<nodaralib::ConnectionManager*>;
    using InstantMessageDelegate =
        nodaralib::Delegate<nodaralib::Guid*, nodaralib::Guid*, nodaralib::Guid*, int, unsigned char*, int>;
    using TunnelDelegate = nodaralib::Delegate<nodaralib::Peer*, nodaralib::Guid*>;
    using ConnectFailedDelegate = nodaralib::Delegate<nodaralib::Guid*, nodaralib::Guid*, nodaralib::Guid*,
                                                      nodaralib::PeerConnectFailureReason>;

    // Declared before the manager: they outlive it.
    std::shared_ptr<Relay> m_relay;
    std::unique_ptr<nodaralib::OpenDelegate> m_openDone;
    std::unique_ptr<SessionDownDelegate> m_sessionDown;
    std::unique_ptr<InstantMessageDelegate> m_instantMessage;
    std::unique_ptr<TunnelDelegate> m_requestedTunnel;
    std::unique_ptr<TunnelDelegate> m_incomingTunnel;
    std::unique_ptr<ConnectFailedDelegate> m_connectFailed;
    // The desk only ever asks for tunnels: every incoming request is refused.
    std::unique_ptr<nodaralib::AcceptResolverDelegate> m_refuseIncoming;
    std::unique_ptr<nodaralib::ConnectionManager> m_manager;

    // Lock order: m_openLock, then the relay's lock (never taken together today).
    std::mutex m_openLock;
    std::thread m_opener;
    std::atomic<bool> m_opening{false};
};
