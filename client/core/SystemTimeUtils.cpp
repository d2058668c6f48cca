#include "client/core/SystemTimeUtils.h"

#include <cmath>
#include <ctime>

#include "platform/time/CivilDate.h"
#include "platform/time/FormatTime.h"

namespace {

constexpr auto kTicksPerMs = static_cast<int64_t>(plat::kFileTimeTicksPerMs);

// Days from 1601-01-01 to the given date of the Gregorian calendar; the
// month may lie outside 1..12 and the day outside the month, both counted on.
int64_t DaysSince1601(int64_t year, int64_t month, int64_t day) {
    year += (month - 1 >= 0 ? (month - 1) / 12 : (month - 12) / 12);
    month = ((month - 1) % 12 + 12) % 12 + 1;
    return plat::DaysFromCivil(year, static_cast<unsigned>(month), 1) + (day - 1) -
           plat::DaysFromCivil(1601, 1, 1);
}

// The fields as 100-nanosecond units since 1601, counting on past the ends
// of ranges (hour 24 is the next day's midnight), as the file-time
// arithmetic of these helpers needs.
int64_t Ticks(const plat::SYSTEMTIME& t) {
    const int64_t days = DaysSince1601(t.wYear, t.wMonth, t.wDay);
    const int64_t seconds = ((days * 24 + t.wHour) * 60 + t.wMinute) * 60 + t.wSecond;
    return (seconds * 1000 + t.wMilliseconds) * kTicksPerMs;
}

} // namespace

int64_t SystemTimeSpan(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
    return Ticks(a) - Ticks(b);
}

int32_t SystemTimeDiffMs(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
    return static_cast<int32_t>(SystemTimeSpan(a, b) / kTicksPerMs);
}

plat::SYSTEMTIME SystemTimeAddMs(const plat::SYSTEMTIME& t, double ms) {
    const int64_t wholeMs = static_cast<int64_t>(std::trunc(ms));
    const int64_t ticks = Ticks(t) + wholeMs * kTicksPerMs;
    plat::SYSTEMTIME result = t;
    if (ticks < 0 || !plat::FileTimeToSystemTime(static_cast<uint64_t>(ticks), result)) {
        return t;
    }
    return result;
}

std::string SystemTimeToDateTimeText(const plat::SYSTEMTIME& t) {
    return plat::FormatTime("%x %X", plat::ToTm(t));
}

std::string SystemTimeToText(const plat::SYSTEMTIME& t) {
    return SystemTimeToDateTimeText(t) + ":" + std::to_string(t.wMilliseconds);
}

bool IsValidSystemTime(const plat::SYSTEMTIME& t) {
    return t.wYear >= 1900 && t.wYear <= 2100 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= 31 && t.wDayOfWeek <= 6 && t.wHour <= 24 && t.wMinute <= 60 && t.wSecond <= 60;
}
