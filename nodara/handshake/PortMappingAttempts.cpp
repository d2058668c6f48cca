/*
 * Makes and removes one port mapping on a gateway, trying UPnP before NAT-PMP. CreatePortMapping
 * records in PortMapping which protocol succeeded and with which ports, and RemovePortMapping
 * relies on that record to choose the matching removal. Neither function keeps state between
 * calls.
 */
#include "nodara/handshake/PortMappingAttempts.h"

#include "nodara/base/TimeFunctions.h"

#include <exception>

namespace nodaralib {

namespace {

constexpr int kUpnpAttempts = 6;
constexpr size_t kDescriptionMax = 30;

void Log(const PortMappingRequest& request, const std::string& text) {
    if (request.log) {
        request.log(text);
    }
}

} // namespace

std::string PortMappingDescription(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[kDescriptionMax + 1] = {};
    // The text has 22 characters, seven for the prefix with its space, ten for the time and five
    // literal zeros, so it fits the limit of 30. strftime returns 0 for a text that does not fit,
    // which would give an empty description.
    const size_t length = std::strftime(text, sizeof(text), "NODARA %y%m%d%H%M00000", &local);
    return std::string(text, length);
}

uint16_t CreatePortMapping(PortControlGateway& gateway, const PortMappingRequest& request,
                           PortMapping& mapping) {
    // The record is reset first, so a failed request leaves Kind::None and port 0 whatever the
    // caller passed in.
    mapping = PortMapping{};
    mapping.protocol = request.protocol;
    mapping.internalPort = request.internal.GetPort();
    if (request.canUseUpnp) {
        Log(request, "Creating UPnP mapping");
        uint16_t port = request.internal.GetPort();
        const uint64_t start = MonotonicMilisec();
        for (int attempt = 0; attempt < kUpnpAttempts; ++attempt) {
            // The budget is checked between attempts only: the first attempt is made regardless,
            // and one that starts at 7900 ms of 8000 still runs to its end.
            if (attempt > 0 && request.upnpBudgetMs != 0 && MonotonicMilisec() >= start + request.upnpBudgetMs) {
                Log(request, "UPnP mapping attempts out of time");
                break;
            }
            try {
                gateway.AddLeasedMapping(port, PortMappingDescription(request.now), request.protocol,
                                         request.internal, request.upnpLeaseSeconds);
                mapping.kind = PortMapping::Kind::Upnp;
                mapping.mappedPort = port;
                Log(request, "UPnP mapping has been created");
                return port;
            } catch (const std::exception& e) {
                Log(request, std::string("UPnP mapping refused: ") + e.what());
                port = request.randomPort ? request.randomPort() : port;
            }
        }
    }
    if (request.canUseNatPmp) {
        Log(request, "Creating NAT PMP mapping");
        const int connectionType = request.protocol == "TCP" ? 1 : 0;
        // Reached when UPnP is not allowed or its attempts have failed. The bind port is asked for
        // as the external port, but the router may grant another, so the result goes into
        // mappedPort.
        mapping.mappedPort = gateway.NatPmpMap(connectionType, request.internal.GetPort(),
                                               request.internal.GetPort(), request.natPmpLifetimeSeconds);
        if (mapping.mappedPort != 0) {
            mapping.kind = PortMapping::Kind::NatPmp;
            Log(request, "NAT PMP mapping has been created");
        }
        return request.internal.GetPort();
    }
    return 0;
}

void RemovePortMapping(PortControlGateway& gateway, PortMapping& mapping,
                       const std::function<void(const std::string&)>& log) {
    // The caller's record is cleared before the gateway is asked, so it stays cleared even when
    // the removal throws. The copy supplies the ports for the request and the log.
    const PortMapping gone = mapping;
    mapping.kind = PortMapping::Kind::None;
    mapping.mappedPort = 0;
    try {
        if (gone.kind == PortMapping::Kind::Upnp) {
            gateway.RemoveLeasedMapping(gone.mappedPort, gone.protocol);
        } else if (gone.kind == PortMapping::Kind::NatPmp) {
            // In NAT-PMP a request with lifetime 0 and external port 0 deletes the mapping. It is
            // identified by its internal port, whereas UPnP goes by the external one.
            gateway.NatPmpMap(gone.protocol == "TCP" ? 1 : 0, gone.internalPort, 0, 0);
        } else {
            return;
        }
        if (log) {
            log("Port mapping removed: " + std::to_string(gone.mappedPort) + "/" + gone.protocol);
        }
    } catch (const std::exception& e) {
        if (log) {
            log(std::string("Port mapping could not be removed: ") + e.what());
        }
    }
}

} // namespace nodaralib
