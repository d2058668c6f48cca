/*
 * Compares OLE dates and turns date pairs into minute spans for one day. Raw OLE values do not
 * sort properly before 1899-12-30, so order and length are worked out on the scale that Linear
 * gives. Validity is checked before a date is compared or measured, which keeps NaN and
 * out-of-range values out of the results.
 */
#include "controls/taskowiz/rules/DateSpans.h"

#include "platform/time/OleDate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace taskowiz {

namespace {

constexpr double kLongestSpan = 1e7; // minutes

// Days on one continuous scale (before 1899-12-30 the fraction counts forward
// while the whole part counts back).
double Linear(double value) {
    // For -1.25 (29 December 1899, 06:00) this gives -1 + 0.25 = -0.75, and for -1.75 (18:00) it
    // gives -0.25. The later time is now the larger number, which the raw values have reversed.
    const double whole = std::trunc(value);
    return whole + std::fabs(value - whole);
}

bool NotAfter(double a, double b) {
    return Linear(a) <= Linear(b) || plat::OleDate(a).IsSameTime(plat::OleDate(b));
}

} // namespace

DateParts PartsOf(double oleDate) {
    const plat::OleDate date(oleDate);
    if (!date.IsValid()) {
        return {};
    }
    return DateParts{date.GetYear(), date.GetMonth(), date.GetDay(), date.GetHour(), date.GetMinute(),
                     date.GetSecond()};
}

bool IsValidDate(double oleDate) {
    return plat::OleDate(oleDate).IsValid();
}

double DateOf(int year, int month, int day, int hour, int minute, int second) {
    const plat::OleDate date(year, month, day, hour, minute, second);
    return date.IsValid() ? date.Value() : std::numeric_limits<double>::quiet_NaN();
}

bool IsEarlier(double a, double b) {
    return IsValidDate(a) && IsValidDate(b) && Linear(a) < Linear(b);
}

bool InSpans(std::span<const double> pairs, double when) {
    if (!IsValidDate(when)) {
        return false;
    }
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const double start = pairs[i];
        const double end = pairs[i + 1];
        if (IsValidDate(start) && IsValidDate(end) && NotAfter(start, when) && NotAfter(when, end)) {
            return true;
        }
    }
    return false;
}

std::vector<MinuteSpan> SpansOnDay(std::span<const double> pairs, int year, int month, int day) {
    std::vector<MinuteSpan> spans;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const DateParts start = PartsOf(pairs[i]);
        if (!start.SameDay(year, month, day) || !IsValidDate(pairs[i + 1])) {
            continue;
        }
        double length = Linear(pairs[i + 1]) - Linear(pairs[i]);
        // Half a second is added away from zero because the minutes are truncated below; a
        // ten-minute span stored a hair short would otherwise count as nine.
        length += length < 0 ? -plat::kOleHalfSecond : plat::kOleHalfSecond;
        // The end is the start minute plus the length, not the end's own clock time. A span from
        // 23:00 to 01:30 becomes 1380 to 1380 + 150 = 1530.
        const int first = start.hour * 60 + start.minute;
        // A span longer than the calendar allows cannot reach past the line anyway.
        const double minutes = std::clamp(std::trunc(length * 1440.0), -kLongestSpan, kLongestSpan);
        spans.push_back(MinuteSpan{first, first + static_cast<int>(minutes)});
    }
    return spans;
}

} // namespace taskowiz
