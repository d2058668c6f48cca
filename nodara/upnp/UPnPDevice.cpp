/*
 * Fills a device record from its XML description. Load and Init download the document and
 * InitFromXml reads it; the text fields are cleared first, so nothing of an earlier description
 * remains in them. Element names are matched in lower case and by containment, so a name with a
 * prefix fits too. The base URL comes from the document when it names one, otherwise from the
 * location.
 */
#include "nodara/upnp/UPnPDevice.h"

#include "nodara/net/UTIL.h"
#include "nodara/upnp/UPnPXml.h"

#include <sstream>
#include <tinyxml2.h>

namespace nodaralib {

UPnPDevice::UPnPDevice(const std::string& location) {
    Load(location);
}

UPnPDevice::UPnPDevice(const UPnPDevice& other) {
    *this = other;
}

// Written by hand because mappings is a unique_ptr, which cannot be copied. A new field must be
// added here and, when it is a text, in Clear.
UPnPDevice& UPnPDevice::operator=(const UPnPDevice& other) {
    if (this == &other) {
        return *this;
    }
    urlBase = other.urlBase;
    deviceType = other.deviceType;
    friendlyName = other.friendlyName;
    manufacturer = other.manufacturer;
    manufacturerURL = other.manufacturerURL;
    modelDescription = other.modelDescription;
    modelName = other.modelName;
    modelNumber = other.modelNumber;
    modelURL = other.modelURL;
    serialNumber = other.serialNumber;
    UDN = other.UDN;
    presentationURL = other.presentationURL;
    descriptionXml = other.descriptionXml;
    // A deep copy: each device owns its own list, and null stays null.
    mappings = other.mappings ? std::make_unique<std::vector<UPnPMapping>>(*other.mappings) : nullptr;
    return *this;
}

void UPnPDevice::Load(const std::string& location) {
    Init(location);
}

void UPnPDevice::Clear() {
    for (std::string* field : {&urlBase, &deviceType, &friendlyName, &manufacturer, &manufacturerURL,
                               &modelDescription, &modelName, &modelNumber, &modelURL, &serialNumber, &UDN,
                               &presentationURL, &descriptionXml}) {
        field->clear();
    }
}

void UPnPDevice::Init(const std::string& location) {
    Clear();
    std::ostringstream text;
    // A result of 0 means that nothing was read: the fields stay empty, and UPnP::new_Search drops
    // a device with an empty urlBase.
    if (UTIL::DownloadURL(location.c_str(), text) == 0) {
        return;
    }
    InitFromXml(location, text.str());
}

// XML that does not parse is no failure here: descriptionXml keeps it and urlBase still falls back
// to the location.
void UPnPDevice::InitFromXml(const std::string& location, const std::string& xml) {
    Clear();
    descriptionXml = xml;
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.c_str(), xml.size()) == tinyxml2::XML_SUCCESS && document.RootElement() != nullptr) {
        const tinyxml2::XMLElement* deviceElement = nullptr;
        for (auto* e = document.RootElement()->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
            const std::string name = upnpxml::LowerName(e);
            if (name.find("device") != std::string::npos) {
                // The first matching child wins, while a repeated URL base overwrites the earlier
                // one. Only direct children of the root are looked at.
                if (deviceElement == nullptr) {
                    deviceElement = e;
                }
            } else if (name.find("urlbase") != std::string::npos) {
                urlBase = upnpxml::Text(e);
            }
        }
        // The first name that the element's lower-cased name contains decides the field, so
        // "manufacturerurl" is tested before "manufacturer".
        const std::pair<const char*, std::string*> fields[] = {
            {"devicetype", &deviceType},         {"friendlyname", &friendlyName},
            {"manufacturerurl", &manufacturerURL}, {"manufacturer", &manufacturer},
            {"modeldescription", &modelDescription}, {"modelname", &modelName},
            {"modelnumber", &modelNumber},       {"modelurl", &modelURL},
            {"serialnumber", &serialNumber},     {"udn", &UDN},
            {"presentationurl", &presentationURL},
        };
        for (auto* e = deviceElement != nullptr ? deviceElement->FirstChildElement() : nullptr; e != nullptr;
             e = e->NextSiblingElement()) {
            const std::string name = upnpxml::LowerName(e);
            for (const auto& [key, field] : fields) {
                if (name.find(key) != std::string::npos) {
                    *field = upnpxml::Text(e);
                    // Without the break, "manufacturerurl" would go on to match "manufacturer" and
                    // overwrite that field too.
                    break;
                }
            }
        }
    }
    if (urlBase.empty()) {
        urlBase = UrlBaseOf(location);
    }
}

// Without "://" the search for the slash starts at 0, so "gw:5000/desc.xml" gives "gw:5000". With
// no slash, find gives npos and substr returns the whole text.
std::string UrlBaseOf(const std::string& location) {
    const size_t scheme = location.find("://");
    const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t slash = location.find('/', from);
    return location.substr(0, slash);
}

} // namespace nodaralib
