// SSDP answers arrive from any host on the local network.
#include "nodara/upnp/UPnP.h"

#include <cstdlib>

// Gives the whole input to the answer reader as one datagram, with two search targets and one
// location already accepted. A location it returns may not be longer than the datagram, nor repeat
// the accepted one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    static const std::vector<std::string> targets = {"upnp:rootdevice",
                                                     "urn:schemas-upnp-org:device:InternetGatewayDevice:1"};
    static const std::vector<std::string> accepted = {"http://10.0.0.1:5000/rootDesc.xml"};
    const auto location = nodaralib::UPnP::ReadAnswer(datagram, targets, accepted);
    if (location && (location->size() > size || *location == accepted[0])) {
        std::abort();
    }
    return 0;
}
