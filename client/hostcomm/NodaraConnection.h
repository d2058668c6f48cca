#pragma once

#include "client/hostcomm/NodaraManager.h"
#include "nodara/manager/ConnectionManager.h"
#include "nodara/types/Guid.h"
#include "nodara/types/IPEndPoint.h"

#include <memory>
#include <string>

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
// threads); they are freed after the manager.
class CNodaraConnection : public INodaraConnectionManager {
public:
    explicit CNodaraConnection(const NodaraAccess& access);
    ~CNodaraConnection() override;
    CNodaraConnection(const CNodaraConnection&) = delete;
    CNodaraConnection& operator=(const CNodaraConnection&) = delete;

    void SetEvents(INodaraEvents* events) override;
    int GetStatus() const override;
    // A session already opening (the library's own re-authentication) is left alone.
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
    std::unique_ptr<nodaralib::ConnectionManager> m_manager;
};
