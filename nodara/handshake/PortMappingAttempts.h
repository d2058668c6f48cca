#pragma once

#include "nodara/manager/ManagerSeams.h"
#include "nodara/types/IPEndPoint.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace nodaralib {

// The description of a mapping made at `when` (local time): "NODARA yyMMddHHmm00000". The
// manager's clean-up reads the prefix and the time back to remove stale mappings.
std::string PortMappingDescription(std::time_t when);

// A mapping that the port-mapping method made, so that it can be removed again.
struct PortMapping {
    enum class Kind { None, Upnp, NatPmp };
    Kind kind = Kind::None;
    // The public port the router forwards (0: none).
    uint16_t mappedPort = 0;
    uint16_t internalPort = 0;
    // "UDP" or "TCP".
    std::string protocol;
};

struct PortMappingRequest {
    std::string protocol;
    // The operating socket's bind point; its port is also the first external port asked for.
    IPEndPoint internal;
    bool canUseUpnp = false;
    bool canUseNatPmp = false;
    int upnpLeaseSeconds = 0;
    unsigned natPmpLifetimeSeconds = 0;
    std::time_t now = 0;
    // Milliseconds (on the library's clock) after which no further UPnP attempt is made; 0: no
    // limit.
    uint64_t upnpBudgetMs = 0;
    // The external port of a retry after a refusal.
    std::function<uint16_t()> randomPort;
    std::function<void(const std::string&)> log;
};

// Asks the gateway for a mapping: UPnP up to six times (a refused port is replaced by a random
// one; every attempt carries the finite lease, never 0, which would open the port for good),
// else NAT-PMP. Returns the port the strategy works with: the UPnP port, the bind port after a
// NAT-PMP request (mapping.mappedPort is 0 when it was refused), or 0 when neither may be used.
uint16_t CreatePortMapping(PortControlGateway& gateway, const PortMappingRequest& request,
                           PortMapping& mapping);

// Removes the mapping (nothing for Kind::None) and clears it; a gateway's refusal is logged only.
void RemovePortMapping(PortControlGateway& gateway, PortMapping& mapping,
                       const std::function<void(const std::string&)>& log);

} // namespace nodaralib
