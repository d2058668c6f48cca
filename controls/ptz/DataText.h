#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading the text argument the host passes with a PTZ report.
namespace kxptz {

// The leading decimal number of the text: blanks skipped, an optional sign,
// digits with at most one decimal point, rounded half to even; 0 when the
// text holds no number there. nullopt when the number does not fit in 32 bits
// (the report is then dropped).
std::optional<int32_t> NumberInData(std::string_view data);

// The items of a list report: every name is followed by ';'; what follows the
// last ';' is no item. An empty text has no items.
std::vector<std::string> SplitList(std::string_view data);

// The text without leading and trailing blanks.
std::string TrimBlanks(std::string_view text);

// A number as the decimal conversion with a leading blank for a non-negative
// value writes it (" 50", "-5").
std::string WithSignBlank(int32_t value);

} // namespace kxptz
