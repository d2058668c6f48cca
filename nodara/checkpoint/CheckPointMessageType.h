#pragma once

namespace nodaralib {

// Kinds of rendezvous message (one byte on the wire, attribute 15).
enum class CheckPointMessageType : int {
    AuthenticateRequest = 120,
    AuthenticateResponse = 121,
    RedirectCheckPoint = 122,
    QueryPeersRequest = 123,
    QueryPeersResponse = 124,
    PeerConnectRequest = 125,
    PeerConnectResponse = 126,
    PeerAcceptRequest = 127,
    PeerAcceptResponse = 128,
    PeerStateChanged = 129,
    RegisterPeerStateTrack = 130,
    UnregisterPeerStateTrack = 131,
    KeepAlive = 132,
    NotFound = 133,
    InstantMessage = 134,
    CheckPointDown = 135,
    // Default type of a new message; never sent by this library.
    NATMaintain = 155,
    // UDP port probe.
    Echo = 254,
    ACK = 255,
};

} // namespace nodaralib
