/*
 * Plain record that UPnPNAT::ParseMappingEntry fills from a gateway's answer, and whose external
 * port, protocol and remote host UPnPNAT::DeleteMapping uses to name the entry to remove.
 */
#pragma once

#include <string>

namespace nodaralib {

// One entry of a gateway's port-mapping table.
class UPnPMapping {
public:
    UPnPMapping() = default;
    // Strings come by value and are moved in, so temporaries are not copied.
    UPnPMapping(bool enabled, std::string protocol, std::string remoteHost, int externalPort,
                std::string internalClient, int internalPort, std::string description, int leaseDuration)
        : enabled(enabled), protocol(std::move(protocol)), remoteHost(std::move(remoteHost)),
          externalPort(externalPort), internalClient(std::move(internalClient)), internalPort(internalPort),
          description(std::move(description)), leaseDuration(leaseDuration) {}

    bool enabled = false;
    std::string protocol;
    std::string remoteHost;
    int externalPort = 0;
    std::string internalClient;
    int internalPort = 0;
    std::string description;
    int leaseDuration = 0; // seconds
};

} // namespace nodaralib
