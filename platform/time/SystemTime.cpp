/*
 * Converts SYSTEMTIME fields to and from file times, struct tm and a 16-byte form, and between UTC
 * and local time. Date arithmetic runs on day numbers counted from 1601, while zone rules come
 * from the C library through time_t. Since struct tm has no milliseconds, the zone conversions
 * carry them across separately. The converters that return bool write their output only on
 * success, and the current-time functions build on them.
 */
#include "platform/time/SystemTime.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/time/CivilDate.h"
#include "platform/time/WallClock.h"

#include <ctime>

namespace plat {

namespace {

constexpr int64_t kDays1601 = DaysFromCivil(1601, 1, 1);
constexpr uint64_t kMsPerDay = 86400000;
constexpr int64_t kSeconds1601To1970 = 11644473600;

// Leaves the weekday unchecked, as no conversion depends on it. The lower year limit keeps the day
// count from 1601 non-negative, which the cast to unsigned in SystemTimeToFileTime needs.
bool IsConvertible(const SYSTEMTIME& t) {
    return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysInMonthOf(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 &&
           t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Skips the weekday, which the caller may have set wrongly, and the milliseconds, which tm lacks.
bool SameFields(const struct tm& a, const SYSTEMTIME& t) {
    return a.tm_year + 1900 == t.wYear && a.tm_mon + 1 == t.wMonth && a.tm_mday == t.wDay &&
           a.tm_hour == t.wHour && a.tm_min == t.wMinute && a.tm_sec == t.wSecond;
}

} // namespace

// The weekday sits between month and day. ReadLE uses the same offsets, so the two must change
// together.
void WriteLE(const SYSTEMTIME& t, std::span<uint8_t, 16> out) {
    plat::StoreU16(out.data(), t.wYear);
    plat::StoreU16(out.data() + 2, t.wMonth);
    plat::StoreU16(out.data() + 4, t.wDayOfWeek);
    plat::StoreU16(out.data() + 6, t.wDay);
    plat::StoreU16(out.data() + 8, t.wHour);
    plat::StoreU16(out.data() + 10, t.wMinute);
    plat::StoreU16(out.data() + 12, t.wSecond);
    plat::StoreU16(out.data() + 14, t.wMilliseconds);
}

// Fields are taken as they come, without a range check; the conversions below check them later.
void ReadLE(std::span<const uint8_t, 16> in, SYSTEMTIME& t) {
    t.wYear = plat::LoadU16(in.data());
    t.wMonth = plat::LoadU16(in.data() + 2);
    t.wDayOfWeek = plat::LoadU16(in.data() + 4);
    t.wDay = plat::LoadU16(in.data() + 6);
    t.wHour = plat::LoadU16(in.data() + 8);
    t.wMinute = plat::LoadU16(in.data() + 10);
    t.wSecond = plat::LoadU16(in.data() + 12);
    t.wMilliseconds = plat::LoadU16(in.data() + 14);
}

bool SystemTimeToFileTime(const SYSTEMTIME& t, uint64_t& fileTime) {
    if (!IsConvertible(t)) {
        return false;
    }
    const auto days = static_cast<uint64_t>(DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kDays1601);
    // For 1601-01-02 00:00:00.001, days is 1 and ms is 86400001.
    const uint64_t ms =
        days * kMsPerDay + ((t.wHour * 60ULL + t.wMinute) * 60ULL + t.wSecond) * 1000ULL + t.wMilliseconds;
    fileTime = ms * kFileTimeTicksPerMs;
    return true;
}

bool FileTimeToSystemTime(uint64_t fileTime, SYSTEMTIME& t) {
    // Values with the top bit set are refused, and t is left as it was.
    if (fileTime >= 0x8000000000000000ULL) {
        return false;
    }
    const uint64_t ms = fileTime / kFileTimeTicksPerMs;
    const auto days = static_cast<int64_t>(ms / kMsPerDay) + kDays1601;
    uint64_t msOfDay = ms % kMsPerDay;
    const CivilDate date = CivilFromDays(days);
    t.wYear = static_cast<uint16_t>(date.year);
    t.wMonth = static_cast<uint16_t>(date.month);
    t.wDay = static_cast<uint16_t>(date.day);
    t.wDayOfWeek = static_cast<uint16_t>(WeekdayFromDays(days));
    // Units are peeled off from the smallest up: 3723004 leaves 4 ms, then 3723 leaves 3 s, then
    // 62 leaves 2 min and 1 hour.
    t.wMilliseconds = static_cast<uint16_t>(msOfDay % 1000);
    msOfDay /= 1000;
    t.wSecond = static_cast<uint16_t>(msOfDay % 60);
    msOfDay /= 60;
    t.wMinute = static_cast<uint16_t>(msOfDay % 60);
    t.wHour = static_cast<uint16_t>(msOfDay / 60);
    return true;
}

bool UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local) {
    uint64_t fileTime = 0;
    if (!SystemTimeToFileTime(utc, fileTime)) {
        return false;
    }
    // The cast to signed comes before the subtraction because dates before 1970 give negative
    // seconds.
    const auto seconds = static_cast<time_t>(static_cast<int64_t>(fileTime / kFileTimeTicksPerSecond) - kSeconds1601To1970);
    struct tm tm {};
    if (localtime_r(&seconds, &tm) == nullptr) {
        return false;
    }
    local = FromTm(tm, utc.wMilliseconds);
    return true;
}

SYSTEMTIME FromTm(const struct tm& tm, uint16_t ms) {
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    t.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    t.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    t.wDay = static_cast<uint16_t>(tm.tm_mday);
    t.wHour = static_cast<uint16_t>(tm.tm_hour);
    t.wMinute = static_cast<uint16_t>(tm.tm_min);
    t.wSecond = static_cast<uint16_t>(tm.tm_sec);
    t.wMilliseconds = ms;
    return t;
}

struct tm ToTm(const SYSTEMTIME& t) {
    struct tm fields {};
    fields.tm_year = t.wYear - 1900;
    fields.tm_mon = t.wMonth - 1;
    fields.tm_mday = t.wDay;
    fields.tm_hour = t.wHour;
    fields.tm_min = t.wMinute;
    fields.tm_sec = t.wSecond;
    fields.tm_wday = t.wDayOfWeek;
    // Leaves daylight saving for mktime to decide; LocalToUtc overrides it for each probe.
    fields.tm_isdst = -1;
    return fields;
}

bool LocalToUtc(const SYSTEMTIME& local, SYSTEMTIME& utc) {
    if (!IsConvertible(local)) {
        return false;
    }
    const struct tm base = ToTm(local);

    // Try the time as standard and as summer time; keep what reads back as the
    // same wall time, the earlier instant when both do (the first of a repeated
    // hour), standard time when neither does (the skipped hour).
    time_t found = static_cast<time_t>(-1);
    time_t standard = static_cast<time_t>(-1);
    for (int dst : {1, 0}) {
        // A fresh copy each round, since mktime rewrites the struct it is given.
        struct tm probe = base;
        probe.tm_isdst = dst;
        time_t seconds = mktime(&probe);
        if (seconds == static_cast<time_t>(-1)) {
            continue;
        }
        // Kept even if it does not read back, as the fallback for a skipped hour.
        if (dst == 0) {
            standard = seconds;
        }
        struct tm back {};
        // With New York rules, 01:30 on 2024-11-03 reads back from both 05:30 UTC (summer) and
        // 06:30 UTC (standard), and 05:30 wins. On 2024-03-10, 02:30 matches neither probe, so the
        // standard reading, 07:30 UTC, is used.
        if (localtime_r(&seconds, &back) != nullptr && SameFields(back, local) &&
            (found == static_cast<time_t>(-1) || seconds < found)) {
            found = seconds;
        }
    }
    if (found == static_cast<time_t>(-1)) {
        found = standard;
    }
    if (found == static_cast<time_t>(-1)) {
        return false;
    }
    struct tm tm {};
    if (gmtime_r(&found, &tm) == nullptr) {
        return false;
    }
    utc = FromTm(tm, local.wMilliseconds);
    return true;
}

SYSTEMTIME GetSystemTime() {
    SYSTEMTIME t{};
    FileTimeToSystemTime(CurrentTimeMs1601() * kFileTimeTicksPerMs, t);
    return t;
}

// If the conversion fails the fields stay zero, and month 0 makes IsConvertible refuse such a
// result later.
SYSTEMTIME GetLocalTime() {
    SYSTEMTIME local{};
    UtcToLocal(GetSystemTime(), local);
    return local;
}

// Writes through the pointer unconditionally, so out must not be null.
void GetLocalTime(SYSTEMTIME* out) {
    *out = GetLocalTime();
}

void GetSystemTime(SYSTEMTIME* out) {
    *out = GetSystemTime();
}

// Does no range check, so month and day must already be valid; 0 is Sunday.
int DayOfWeek(int year, int month, int day) {
    return WeekdayFromDays(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
}

// Call after changing the date fields, since nothing else keeps the weekday in step with them.
void RecomputeDayOfWeek(SYSTEMTIME& t) {
    t.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(t.wYear, t.wMonth, t.wDay));
}

// Gives 0 for a month outside 1 to 12, so a test of day against it rejects every positive day.
int DaysInMonth(int year, int month) {
    return DaysInMonthOf(year, month);
}

} // namespace plat
