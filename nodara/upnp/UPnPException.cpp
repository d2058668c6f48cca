/*
 * Turns a SOAP error body into a code and a description, leaving the defaults where the body gives
 * nothing.
 */
#include "nodara/upnp/UPnPException.h"

#include "nodara/upnp/UPnPXml.h"

#include <cstdlib>
#include <tinyxml2.h>

namespace nodaralib {

UPnPException::UPnPException(const std::string& body) {
    tinyxml2::XMLDocument document;
    if (document.Parse(body.c_str(), body.size()) != tinyxml2::XML_SUCCESS) {
        parseFailed = true;
        return;
    }
    const tinyxml2::XMLElement* fault = upnpxml::Path(document.FirstChildElement(), {nullptr, nullptr});
    if (fault == nullptr || upnpxml::LowerName(fault).find("fault") == std::string::npos) {
        parseFailed = true;
        return;
    }
    const tinyxml2::XMLElement* error = upnpxml::Path(fault, {"detail", "UPnPError"});
    // A fault without UPnP details still counts as parsed: errorCode stays 999 and the description
    // empty.
    if (error == nullptr) {
        return;
    }
    errorDescription = upnpxml::Text(error->FirstChildElement("errorDescription"));
    const tinyxml2::XMLElement* code = error->FirstChildElement("errorCode");
    // atoi must not get a null pointer, which GetText gives for an element without text.
    if (code != nullptr && code->GetText() != nullptr) {
        errorCode = std::atoi(code->GetText());
    }
}

} // namespace nodaralib
