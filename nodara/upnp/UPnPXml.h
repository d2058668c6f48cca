#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tinyxml2 {
class XMLElement;
}

// Small helpers over tinyxml2 for the gateway's documents.
namespace nodaralib::upnpxml {

// From `from`, the child element of each name in turn (null: the first child element).
const tinyxml2::XMLElement* Path(const tinyxml2::XMLElement* from, std::initializer_list<const char*> names);
std::string LowerName(const tinyxml2::XMLElement* element);
// The element's text, "" for a missing element or one without text.
std::string Text(const tinyxml2::XMLElement* element);
// The text with &, <, >, " and ' written as entities.
std::string Escape(std::string_view text);

} // namespace nodaralib::upnpxml
