#pragma once

#include "nodara/net/Uninetwork.h"
#include "nodara/stun/STUN.h"
#include "nodara/types/Guid.h"
#include "nodara/types/IP4Address.h"
#include "nodara/types/IPEndPoint.h"
#include "nodara/types/Peer.h"
#include "nodara/upnp/UPnPMapping.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nodaralib {

// What the manager hands the handshake client when the server approves a tunnel.
struct HandshakeRequest {
    IPEndPoint handshakeEndPoint;
    Guid handshakeId;
    int sessionToken = 0;
    Guid transactionId;
    Peer remotePeer;
    int connectionType = 0;
    // 1 = requested by us, 2 = incoming.
    int role = 1;
    IPEndPoint requestedBind;
};

// Opens tunnels through the handshake server (the library's own is HandshakeWorker). `done`
// runs once, on a thread of the starter,
// with the remote peer whose socketHandle is the tunnel on success. The starter must have
// finished every call of `done` when it is destroyed.
class HandshakeStarter {
public:
    using Done = std::function<void(bool success, Peer remote)>;
    virtual ~HandshakeStarter() = default;
    virtual bool Exists(const Guid& handshakeId) = 0;
    // False when no client could be created; `done` is not called then.
    virtual bool Start(const HandshakeRequest& request, Done done) = 0;
};

// Classifies the NAT through one STUN server (may throw nodara_exception).
class StunProbe {
public:
    virtual ~StunProbe() = default;
    virtual StunResponse Query(SOCKET socket, const IP4Address& server, uint16_t port, uint16_t waitMs) = 0;
};

// The gateway's port control: UPnP and NAT-PMP. Calls may throw.
class PortControlGateway {
public:
    virtual ~PortControlGateway() = default;
    // Blocks until the search ends; true when a UPnP gateway was found.
    virtual bool Search(const IP4Address& bindAddress) = 0;
    // Makes a running Search return soon.
    virtual void Cancel() = 0;
    virtual std::vector<UPnPMapping> ReadMappings() = 0;
    virtual void DeleteMapping(const UPnPMapping& mapping) = 0;
    virtual void AddMapping(int externalPort, const std::string& description, const std::string& protocol,
                            const IPEndPoint& internal) = 0;
    virtual IP4Address NatPmpExternalAddress(const IP4Address& localAddress) = 0;

    // Mappings of the port-mapping tunnel method, with a finite lease. A gateway without UPnP
    // refuses (throws); one without NAT-PMP grants nothing (0).
    virtual void AddLeasedMapping(int externalPort, const std::string& description, const std::string& protocol,
                                  const IPEndPoint& internal, int leaseSeconds);
    virtual void RemoveLeasedMapping(int externalPort, const std::string& protocol);
    // The external port granted, or 0. connectionType 1 is TCP; a lifetime of 0 with external
    // port 0 removes the mapping of internalPort.
    virtual unsigned short NatPmpMap(int connectionType, unsigned short internalPort, unsigned short externalPort,
                                     unsigned lifetimeSeconds);
};

// The library's own forms: the STUN client and the UPnP/NAT-PMP client.
std::unique_ptr<StunProbe> MakeStunProbe();
std::unique_ptr<PortControlGateway> MakePortControlGateway();

} // namespace nodaralib
