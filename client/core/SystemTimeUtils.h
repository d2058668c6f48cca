#pragma once

#include <cstdint>
#include <string>

#include "platform/time/SystemTime.h"

// Arithmetic, checks and texts of SYSTEMTIME values. Differences are taken
// on the fields as they stand (no time zone is involved).

// a - b in milliseconds, truncated toward zero, as a 32-bit signed number.
int32_t SystemTimeDiffMs(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b);

// t + ms (ms truncated toward zero to whole milliseconds), with the day of
// week recomputed. t unchanged when the result lies before 1601.
plat::SYSTEMTIME SystemTimeAddMs(const plat::SYSTEMTIME& t, double ms);

// a - b in 100-nanosecond units.
int64_t SystemTimeSpan(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b);

// "%x %X" of t in the current locale.
std::string SystemTimeToDateTimeText(const plat::SYSTEMTIME& t);

// "%x %X" of t in the current locale, then ":" and the milliseconds.
std::string SystemTimeToText(const plat::SYSTEMTIME& t);

// Year 1900..2100, month 1..12, day 1..31, day of week 0..6, hour 0..24,
// minute 0..60, second 0..60; milliseconds are not looked at.
bool IsValidSystemTime(const plat::SYSTEMTIME& t);
