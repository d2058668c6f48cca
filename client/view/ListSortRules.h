#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Sort types of a list column: the magnitude of the sort parameter; a
// negative parameter sorts descending.
enum ListSortType : int {
    kSortInteger = 1, // leading decimal number ("abc" counts as 0)
    kSortText = 2,    // ignoring letter case
    kSortDate = 3,    // dates and times; texts that are not dates come first
    kSortDecimal = 4, // leading floating-point number
};

// A date and time text as a comparable number, or none when it is not one.
using ListDateParser = std::function<std::optional<int64_t>(const std::string& text)>;

// -1, 0 or 1 as a comes before, with or after b for the sort parameter
// (other types: 0). A consistent ordering: equal values give 0, so a stable
// sort keeps their order.
int CompareListTexts(const std::string& a, const std::string& b, int sortParameter,
                     const ListDateParser& parseDate);
