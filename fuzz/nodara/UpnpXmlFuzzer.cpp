// Device descriptions, SOAP faults and mapping entries come from devices on the local network.
#include "nodara/upnp/UPnPDevice.h"
#include "nodara/upnp/UPnPException.h"
#include "nodara/upnp/UPnPNAT.h"

#include <cstdlib>

// Turns everything after the first byte into text and hands it to one of four readers, chosen by
// that byte modulo 4. Only the device description has its result checked: whatever the XML holds,
// the base address may not end up empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: {
        nodaralib::UPnPDevice device;
        device.InitFromXml("http://10.0.0.1:5000/rootDesc.xml", text);
        if (device.urlBase.empty()) {
            std::abort();
        }
        break;
    }
    case 1: {
        const nodaralib::UPnPException fault(text);
        (void)fault.what();
        break;
    }
    case 2: {
        nodaralib::UPnPMapping mapping;
        // The result is not looked at; reading arbitrary text to the end is the test.
        nodaralib::UPnPNAT::ParseMappingEntry(text, mapping);
        break;
    }
    default: {
        std::string type;
        std::string control;
        nodaralib::UPnPNAT::FindConnectionService(text, type, control);
        break;
    }
    }
    return 0;
}
