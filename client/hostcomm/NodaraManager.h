#pragma once

#include "nodara/types/Peer.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Events of the peer-to-peer library's connection manager, raised on the
// library's own threads.
class INodaraEvents {
public:
    virtual ~INodaraEvents() = default;
    virtual void OnSessionDown() = 0;
    virtual void OnInstantMessage(int kind, std::span<const uint8_t> body) = 0;
    // A tunnel to `peer` stands; its socket is in peer.socketHandle.
    virtual void OnPeerConnected(const nodaralib::Peer& peer) = 0;
    virtual void OnConnectFailure(const nodaralib::Peer& peer) = 0;
};

// What the peer-to-peer transport uses of the library's connection manager:
// the rendezvous session, peer queries, instant messages and tunnels.
class INodaraConnectionManager {
public:
    // Rendezvous session states.
    static constexpr int kStatusNone = 0;
    static constexpr int kStatusConnecting = 1;
    static constexpr int kStatusConnected = 2;
    static constexpr int kStatusDown = 3;
    // The tunnel kind the transport asks for.
    static constexpr int kConnectionTypeTcp = 1;

    using QueryResult = std::function<void(const std::vector<nodaralib::Peer>& peers, bool complete)>;

    virtual ~INodaraConnectionManager() = default;
    virtual void SetEvents(INodaraEvents* events) = 0;
    virtual int GetStatus() const = 0;
    virtual void Open() = 0;
    // The local peer; its properties travel with it.
    virtual nodaralib::Peer& LocalPeer() = 0;
    virtual void Query(const std::string& filter, int page, int pageLimit, QueryResult result) = 0;
    virtual void SendInstantMessage(const nodaralib::Peer& to, std::span<const uint8_t> body, int kind) = 0;
    virtual void Connect(const nodaralib::Peer& peer, int connectionType) = 0;
};
