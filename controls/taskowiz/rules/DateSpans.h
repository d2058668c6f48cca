#pragma once

#include <span>
#include <vector>

// Dates against the recording and archive spans. Spans come as pairs of OLE
// dates (start, end); a trailing odd date and a pair with an invalid date
// match nothing. Bounds are inclusive, and two dates closer than half a
// second count as the same time.
namespace taskowiz {

// The calendar parts of a date, rounded to the second; all -1 when the date
// is not valid.
struct DateParts {
    int year = -1;
    int month = -1;
    int day = -1;
    int hour = -1;
    int minute = -1;
    int second = -1;

    bool IsValid() const { return year >= 0; }
    bool SameDay(int y, int m, int d) const { return IsValid() && year == y && month == m && day == d; }
};

DateParts PartsOf(double oleDate);
bool IsValidDate(double oleDate);
// The date of these parts, or NaN when they are not a date.
double DateOf(int year, int month, int day, int hour, int minute, int second);
// The earlier date first; an invalid date keeps the given order.
bool IsEarlier(double a, double b);

bool InSpans(std::span<const double> pairs, double when);

// A span of the time line in minutes from midnight of its start day; the end
// may pass 1440 when the span runs past midnight.
struct MinuteSpan {
    int start = 0;
    int end = 0;
    friend bool operator==(const MinuteSpan&, const MinuteSpan&) = default;
};

// The spans that start on the given day, as the time line shows them.
std::vector<MinuteSpan> SpansOnDay(std::span<const double> pairs, int year, int month, int day);

} // namespace taskowiz
