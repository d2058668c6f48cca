/*
 * Compares two list cell texts as integers, text, dates or decimals, as the sort parameter
 * selects. CompareListTexts picks the comparison by the parameter's magnitude and applies its sign
 * at the end, so the helpers deal with ascending order alone.
 */
#include "client/view/ListSortRules.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

template <class T> int Order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// What strtoll makes of the text's leading number, saturated; 0 when there is none.
long long LeadingInteger(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // std::tolower is undefined for negative values other than EOF, which a plain char above
        // 127 can be; hence the cast.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    // When one text begins with the other, the shorter comes first: "Cam" before "cam1".
    return Order(a.size(), b.size());
}

// Values that are not numbers (NaN) come first, like texts that are not dates.
int CompareDecimals(const std::string& a, const std::string& b) {
    const double da = std::strtod(a.c_str(), nullptr);
    const double db = std::strtod(b.c_str(), nullptr);
    const bool na = std::isnan(da);
    const bool nb = std::isnan(db);
    if (na || nb) {
        // NaN compares false with everything, so Order would call it equal to every number and
        // break the sort's ordering. Comparing the flags instead puts NaN first and makes two NaNs
        // equal.
        return Order(!na, !nb);
    }
    return Order(da, db);
}

int CompareDates(const std::string& a, const std::string& b, const ListDateParser& parseDate) {
    const std::optional<int64_t> da = parseDate ? parseDate(a) : std::nullopt;
    const std::optional<int64_t> db = parseDate ? parseDate(b) : std::nullopt;
    if (!da || !db) {
        return Order(da.has_value(), db.has_value());
    }
    return Order(*da, *db);
}

} // namespace

int CompareListTexts(const std::string& a, const std::string& b, int sortParameter,
                     const ListDateParser& parseDate) {
    const int type = sortParameter < 0 ? -sortParameter : sortParameter;
    int result = 0;
    switch (type) {
    case kSortInteger:
        result = Order(LeadingInteger(a), LeadingInteger(b));
        break;
    case kSortText:
        result = CompareNoCase(a, b);
        break;
    case kSortDate:
        result = CompareDates(a, b, parseDate);
        break;
    case kSortDecimal:
        result = CompareDecimals(a, b);
        break;
    default:
        result = 0;
        break;
    }
    // Negation reverses the special cases too: in a descending sort, NaN and texts that are not
    // dates come last.
    return sortParameter < 0 ? -result : result;
}
