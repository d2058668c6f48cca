#pragma once

#include "nodara/manager/ManagerSeams.h"
#include "nodara/tcpudp/TCPUDPEmulation.h"
#include "nodara/types/IPEndPoint.h"
#include "nodara/types/Peer.h"

#include <functional>
#include <vector>

namespace nodaralib {

// What the handshake clients need of their connection manager. The host outlives the
// handshake worker that uses it; Delay may be called from the delay thread itself.
class HandshakeHost {
public:
    virtual ~HandshakeHost() = default;
    // Runs `call` on the host's delay thread once delayMs have passed; a call still pending
    // when the host ends is dropped.
    virtual void Delay(std::function<void()> call, int delayMs) = 0;
    // A copy of the manager's own peer record.
    virtual Peer LocalPeer() = 0;
    // The STUN servers to ask for port queries, in order.
    virtual std::vector<IPEndPoint> StunServers() = 0;
    // The shared core of emulated TCP tunnels; null when the host has none.
    virtual TCPUDPEmulation::TCPUDPEmulationsCore* EmulationsCore() { return nullptr; }
    // The gateway's port control (UPnP, NAT-PMP) for the port-mapping method; null when none.
    virtual PortControlGateway* PortControl() { return nullptr; }
};

} // namespace nodaralib
