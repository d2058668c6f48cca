#pragma once

#include "nodara/types/IP4Address.h"
#include "nodara/upnp/UPnPDevice.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nodaralib {

using UPnPDeviceList = std::vector<std::unique_ptr<UPnPDevice>>;

// SSDP discovery of gateways on the local network.
class UPnP {
public:
    // Discovery with the first announcement sent to 255.255.255.255. Never throws: a failure
    // is logged (source "UPnP") and gives null.
    static std::unique_ptr<UPnPDeviceList> new_Search(const IP4Address& localAddress,
                                                      const std::vector<std::string>& targets, int waitMs);
    // The same with the first destination given (null: broadcast). Throws nodara_exception
    // 8840, 8841 or 8844. Null when no device answered.
    static std::unique_ptr<UPnPDeviceList> new_Search(const IP4Address& localAddress,
                                                      const IP4Address* firstDestination,
                                                      const std::vector<std::string>& targets, int waitMs);

    // The M-SEARCH text for one search target.
    static std::string getSearchString(const std::string& target);

    // Reads one SSDP answer: the location when the answer names one that is not yet in
    // `accepted` and a search target that was asked for.
    static std::optional<std::string> ReadAnswer(std::string_view datagram, const std::vector<std::string>& targets,
                                                 const std::vector<std::string>& accepted);
};

} // namespace nodaralib
