#pragma once

#include "nodara/base/Delegate.h"
#include "nodara/base/ThreadWrapper.h"
#include "nodara/types/IP4Address.h"
#include "nodara/types/IPEndPoint.h"
#include "nodara/upnp/UPnP.h"
#include "nodara/upnp/UPnPDevice.h"
#include "nodara/upnp/UPnPMapping.h"

#include <atomic>
#include <memory>
#include <string>

namespace nodaralib {

// The gateway service chosen by discovery (WAN IP or WAN PPP connection) and its SOAP actions.
// The connection manager keeps one for the process. Discover runs on the discovery thread; the
// other operations are used after its completion, from one thread at a time.
class UPnPNAT {
public:
    UPnPNAT() = default;
    ~UPnPNAT();
    UPnPNAT(const UPnPNAT&) = delete;
    UPnPNAT& operator=(const UPnPNAT&) = delete;

    // Drops the devices of the last discovery, waits for its thread, clears the completion
    // delegate and sets found to 0.
    void Reset();
    // Runs Discover on the discovery thread.
    void StartDiscover();
    // Searches for gateways and picks the first with a WAN connection service, then calls
    // onSearchCompleted (unless cancelled).
    void Discover();

    // The gateway's mapping table into device->mappings; stops at the end of the table
    // (fault 713 or an HTTP 500) or after 1000 entries; other failures throw 9939.
    void ReadMappings();
    void AddPortMapping(int externalPort, const std::string& description, const std::string& protocol,
                        const std::string& remoteHost, const IPEndPoint* internal, int leaseSeconds);
    void DeletePortMapping(int externalPort, const std::string& protocol, const std::string& remoteHost);
    void DeleteMapping(const UPnPMapping* mapping);
    // One action over HTTP: the answer's body. A refused action throws the gateway's
    // UPnPException, or nodara_exception 5540 when its fault cannot be read; a gateway that cannot
    // be reached, or whose whole answer has not come 8 s (library clock) after the action began,
    // throws nodara_exception.
    std::string SoapRequest(const std::string& action, const std::string& body);

    // The SOAP envelope of one action; the argument values are escaped.
    static std::string BuildSoapBody(const std::string& serviceType, const std::string& action,
                                     const std::vector<std::pair<std::string, std::string>>& arguments);
    // The first WAN IP or WAN PPP connection service of a description and its control URL;
    // false when the description has none.
    static bool FindConnectionService(const std::string& descriptionXml, std::string& type, std::string& control);
    // Reads one GetGenericPortMappingEntry answer; false when it is not one.
    static bool ParseMappingEntry(const std::string& body, UPnPMapping& mapping);
    // Text that goes into the request line or a header: no blanks, line breaks or control bytes.
    static bool IsSafeHeaderText(const std::string& text);

    int found = 0;
    std::unique_ptr<UPnPDeviceList> devices;
    UPnPDevice* device = nullptr;
    std::atomic<bool> cancel{false};
    IP4Address bindAddress;
    Delegate<UPnPNAT*>* onSearchCompleted = nullptr;
    std::string urlBase;
    std::string serviceType;
    std::string controlUrl;
    ThreadWrapper discoveryThread;

private:
    static void DiscoveryThreadMain(void* self);
    void Complete();
};

} // namespace nodaralib
