/*
 * Turns the text of a host report into numbers and name lists, and prepares names and numbers for
 * commands sent back. The functions share no state. Keypad reads reports with the first two and
 * builds command arguments with the last two.
 */
#include "controls/ptz/DataText.h"

#include <cmath>
#include <limits>

namespace kxptz {

std::optional<int32_t> NumberInData(std::string_view data) {
    size_t i = 0;
    while (i < data.size() && data[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < data.size() && (data[i] == '+' || data[i] == '-')) {
        negative = data[i] == '-';
        ++i;
    }
    // Whole part and fraction kept apart: the fraction only decides rounding.
    constexpr uint64_t kLimit = uint64_t{1} << 32;
    uint64_t whole = 0;
    bool tooLarge = false;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9') {
        whole = whole * 10 + static_cast<uint64_t>(data[i] - '0');
        if (whole >= kLimit) {
            // Holding the value at 2^32 keeps the next multiplication by ten inside 64 bits,
            // however many digits follow.
            tooLarge = true;
            whole = kLimit;
        }
        ++i;
    }
    // The fraction compared with one half: below, exactly, or above.
    int half = -1;
    if (i < data.size() && data[i] == '.') {
        ++i;
        bool first = true;
        while (i < data.size() && data[i] >= '0' && data[i] <= '9') {
            const int digit = data[i] - '0';
            if (first) {
                half = digit < 5 ? -1 : (digit > 5 ? 1 : 0);
                first = false;
            } else if (half == 0 && digit != 0) {
                // A later nonzero digit lifts an exact half above one half: 2.50 stays a tie,
                // 2.501 does not.
                half = 1;
            }
            ++i;
        }
    }
    if (tooLarge) {
        return std::nullopt;
    }
    uint64_t magnitude = whole;
    // A tie moves only an odd whole part, so 2.5 gives 2 and 3.5 gives 4. The sign is applied
    // afterwards, so -2.5 gives -2.
    if (half > 0 || (half == 0 && (whole % 2) == 1)) {
        ++magnitude;
    }
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    // Checked after rounding, because 2147483647.5 rounds up to a value that no longer fits.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

std::vector<std::string> SplitList(std::string_view data) {
    std::vector<std::string> items;
    size_t start = 0;
    // "A;;B" gives "A" and an empty item; "B" has no closing semicolon and is dropped.
    for (size_t end = data.find(';'); end != std::string_view::npos; end = data.find(';', start)) {
        items.emplace_back(data.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

std::string TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    // Text of blanks alone has to leave here, since substr would throw on a start of npos.
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string WithSignBlank(int32_t value) {
    return value >= 0 ? " " + std::to_string(value) : std::to_string(value);
}

} // namespace kxptz
