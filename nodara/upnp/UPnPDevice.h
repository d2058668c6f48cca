#pragma once

#include "nodara/upnp/UPnPMapping.h"

#include <memory>
#include <string>
#include <vector>

namespace nodaralib {

// One device found by discovery, with the fields of its description document.
class UPnPDevice {
public:
    UPnPDevice() = default;
    // Downloads and reads the description at the location.
    explicit UPnPDevice(const std::string& location);
    UPnPDevice(const UPnPDevice& other);
    UPnPDevice& operator=(const UPnPDevice& other);
    ~UPnPDevice() = default;

    void Load(const std::string& location);
    void Init(const std::string& location);
    // Reads a description already downloaded from the location.
    void InitFromXml(const std::string& location, const std::string& xml);

    std::string urlBase;
    std::string deviceType;
    std::string friendlyName;
    std::string manufacturer;
    std::string manufacturerURL;
    std::string modelDescription;
    std::string modelName;
    std::string modelNumber;
    std::string modelURL;
    std::string serialNumber;
    std::string UDN;
    std::string presentationURL;
    std::string descriptionXml;
    // Read by UPnPNAT::ReadMappings; null until then.
    std::unique_ptr<std::vector<UPnPMapping>> mappings;

private:
    void Clear();
};

// The scheme, host and port of a URL: everything before the first '/' after "://".
std::string UrlBaseOf(const std::string& location);

} // namespace nodaralib
