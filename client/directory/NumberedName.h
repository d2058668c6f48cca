#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/text/AsciiCase.h"

// The number n of a stored name "<prefix><n>" (an INI section, a registry
// key), the prefix in any case and n of one to nine decimal digits; with a
// cellInfix, "<prefix><n><cellInfix><digits>" gives n as well. -1 for any
// other name.
inline long NumberedName(std::string_view name, std::string_view prefix, std::string_view cellInfix = {}) {
    if (name.size() <= prefix.size() || !plat::EqualsNoCase(name.substr(0, prefix.size()), prefix)) {
        return -1;
    }
    const size_t digitsEnd = std::min(name.find_first_not_of("0123456789", prefix.size()), name.size());
    if (digitsEnd == prefix.size() || digitsEnd - prefix.size() > 9) {
        return -1;
    }
    const std::string_view rest = name.substr(digitsEnd);
    if (!rest.empty()) {
        if (cellInfix.empty() || rest.size() <= cellInfix.size() ||
            !plat::EqualsNoCase(rest.substr(0, cellInfix.size()), cellInfix) ||
            rest.find_first_not_of("0123456789", cellInfix.size()) != std::string_view::npos) {
            return -1;
        }
    }
    return std::stol(std::string(name.substr(prefix.size(), digitsEnd - prefix.size())));
}
