/*
 * Null-tolerant lookups over a tinyxml2 tree, so that callers can pass the result of Path on to
 * Text or LowerName without testing for a missing element, plus escaping for text placed into XML.
 */
#include "nodara/upnp/UPnPXml.h"

#include "platform/text/AsciiCase.h"

#include <tinyxml2.h>

namespace nodaralib::upnpxml {

const tinyxml2::XMLElement* Path(const tinyxml2::XMLElement* from, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // Tested before each step, so a gap midway ends the walk with null.
        if (from == nullptr) {
            return nullptr;
        }
        from = from->FirstChildElement(name);
    }
    return from;
}

std::string LowerName(const tinyxml2::XMLElement* element) {
    return element != nullptr && element->Name() != nullptr ? plat::LowerAscii(element->Name()) : std::string();
}

std::string Text(const tinyxml2::XMLElement* element) {
    return element != nullptr && element->GetText() != nullptr ? std::string(element->GetText()) : std::string();
}

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A single pass over the input, so the ampersand of an entity just written is not escaped
    // again.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace nodaralib::upnpxml
