#pragma once

#include "nodara/handshake/HandshakeHost.h"
#include "nodara/manager/ConnectionManager.h"

namespace nodaralib {

// The connection manager as its handshake clients see it: delayed calls on AUX_Worker, the
// own peer record, the STUN servers of the session, the shared core of emulated TCP tunnels
// and the gateway's port control.
class ConnectionManager::HandshakeLink final : public HandshakeHost {
public:
    explicit HandshakeLink(ConnectionManager& manager) : manager_(manager) {}
    void Delay(std::function<void()> call, int delayMs) override;
    Peer LocalPeer() override;
    std::vector<IPEndPoint> StunServers() override;
    TCPUDPEmulation::TCPUDPEmulationsCore* EmulationsCore() override;
    PortControlGateway* PortControl() override;

private:
    ConnectionManager& manager_;
};

} // namespace nodaralib
