#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>

namespace plat {

// The 16-byte date-and-time record of files and protocol items: eight unsigned
// 16-bit fields in this order. Day of week: 0 = Sunday.
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;

    friend bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};

inline constexpr std::size_t kSystemTimeBytes = 16;

// Field by field, little-endian, in the record's order.
void WriteLE(const SYSTEMTIME& t, std::span<uint8_t, 16> out);
void ReadLE(std::span<const uint8_t, 16> in, SYSTEMTIME& t);

// Current time from the wall clock (see WallClock.h): local and UTC.
SYSTEMTIME GetLocalTime();
SYSTEMTIME GetSystemTime();
void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);

// File times: 100-nanosecond intervals since 1601-01-01, as a 64-bit number.
// The conversion ignores wDayOfWeek and fails on fields out of range (month 1-12,
// day within the month, hour < 24, minute < 60, second < 60, ms < 1000,
// year 1601-30827). No time zone is involved.
inline constexpr uint64_t kFileTimeTicksPerMs = 10000;
inline constexpr uint64_t kFileTimeTicksPerSecond = 10000000;
bool SystemTimeToFileTime(const SYSTEMTIME& t, uint64_t& fileTime);
// Fails for values at or above 0x8000000000000000. Sets the day of week.
bool FileTimeToSystemTime(uint64_t fileTime, SYSTEMTIME& t);

// Between local time (the process's time zone, daylight saving decided by the
// system) and UTC. A local time that does not exist (the hour skipped in spring)
// is read as standard time; an ambiguous one (the hour repeated in autumn) as the
// first of the two. Both fail when the input is not a valid time.
bool LocalToUtc(const SYSTEMTIME& local, SYSTEMTIME& utc);
bool UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local);

// The calendar fields as a struct tm for strftime and mktime (tm_isdst -1:
// the system decides).
struct tm ToTm(const SYSTEMTIME& t);
// The calendar fields of a struct tm (as from localtime_r or gmtime_r) with ms
// as the milliseconds.
SYSTEMTIME FromTm(const struct tm& tm, uint16_t ms = 0);

// 0 = Sunday .. 6 = Saturday for a date of the Gregorian calendar.
int DayOfWeek(int year, int month, int day);
// Sets wDayOfWeek from the date fields.
void RecomputeDayOfWeek(SYSTEMTIME& t);
int DaysInMonth(int year, int month);

} // namespace plat
