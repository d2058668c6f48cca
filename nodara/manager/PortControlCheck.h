#pragma once

#include "nodara/manager/ManagerSeams.h"

#include <atomic>
#include <ctime>
#include <functional>
#include <string>

namespace nodaralib {

// Mapping descriptions written by this library: the prefix, then yyMMddHHmm of creation.
inline constexpr const char* MappingDescriptionPrefix = "NODARA ";
inline constexpr const char* ProbeMappingDescription = "NODARA 990101000000000";

// True when the description carries our prefix and a creation time (local) more than
// expirationMinutes before now.
bool MappingIsStale(const std::string& description, std::time_t now, int expirationMinutes);

struct PortControlResult {
    bool upnp = false;
    bool natPmp = false;
};

// Looks for UPnP and NAT-PMP port control and clears our stale mappings. Without any mapping a
// probe mapping is added to prove that mappings can be made, and deleted again at once.
PortControlResult CheckPortControl(PortControlGateway& gateway, const IP4Address& localAddress,
                                   const IPEndPoint& probeInternal, int probeExternalPort, std::time_t now,
                                   const std::function<void(const std::string&)>& log);

} // namespace nodaralib
