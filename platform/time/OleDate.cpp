/*
 * Converts between calendar parts and a day count held as a double, using integer day numbers and
 * no time zone. Reading goes through ToParts, which range-checks, rounds to a second and splits
 * the value; building runs the other way through the six-part constructor. Before day zero the
 * sign belongs to the whole days only, so both directions and the comparison treat negative values
 * specially. A valid status is not enough for reading, since ToParts can still refuse a value at
 * the edge of the range.
 */
#include "platform/time/OleDate.h"

#include "platform/time/CivilDate.h"
#include "platform/time/FormatTime.h"
#include "platform/time/SystemTime.h"

#include <cmath>

namespace plat {

namespace {

// Equals -25569, so adding it turns an OLE day into a day number since 1970: 25569 becomes 0.
constexpr int64_t kDays1899 = DaysFromCivil(1899, 12, 30);

struct Parts {
    int year, month, day, hour, minute, second, dayOfWeek;
};

// Both bounds are excluded, and the finite test rejects NaN and infinities before any cast to an
// integer.
bool InRange(DATE value) {
    return std::isfinite(value) && value > kOleDateLow && value < kOleDateHigh;
}

// Rounds to the nearest second: the whole part counts days, the fraction (its
// absolute value, also before 1899-12-30) the time of day.
bool ToParts(DATE value, Parts& p) {
    if (!InRange(value)) {
        return false;
    }
    // The half second is added away from zero so that truncation rounds the time: -1.25 becomes
    // about -1.250006, giving day -1 and 21600 seconds, 06:00:00.
    double biased = value + (value > 0.0 ? kOleHalfSecond : -kOleHalfSecond);
    auto days = static_cast<int64_t>(biased); // toward zero
    double fraction = std::fabs(biased - static_cast<double>(days));
    auto secondsOfDay = static_cast<int64_t>(fraction * 86400.0);
    // The fraction is below 1, but its product with 86400 can round up to 86400, which would give
    // hour 24.
    if (secondsOfDay >= 86400) {
        secondsOfDay = 86399;
    }
    const int64_t absolute = days + kDays1899;
    const CivilDate date = CivilFromDays(absolute);
    p.year = static_cast<int>(date.year);
    p.month = static_cast<int>(date.month);
    p.day = static_cast<int>(date.day);
    p.hour = static_cast<int>(secondsOfDay / 3600);
    p.minute = static_cast<int>(secondsOfDay / 60 % 60);
    p.second = static_cast<int>(secondsOfDay % 60);
    p.dayOfWeek = WeekdayFromDays(absolute);
    // Rounding can carry a value just under the upper bound into year 10000, so the year is
    // checked again after the split.
    return p.year >= 100 && p.year <= 9999;
}

// Days on one continuous scale, so that differences work on both sides of day 0.
double Linear(DATE value) {
    // Makes the fraction count forward on both sides: -1.25 becomes -1 + 0.25 = -0.75, its true
    // distance from day zero.
    double whole = std::trunc(value);
    return whole + std::fabs(value - whole);
}

} // namespace

OleDate::OleDate(DATE value) : m_value(value), m_status(InRange(value) ? Status::Valid : Status::Invalid) {}

OleDate::OleDate(int year, int month, int day, int hour, int minute, int second) {
    // Runs before the casts to unsigned below; a rejected date keeps the value 0.0, so only the
    // status tells it from day zero.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        m_status = Status::Invalid;
        return;
    }
    const int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDays1899;
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before day zero the time is subtracted to move away from zero: 1899-12-29 06:00 has days -1
    // and time 0.25, giving -1.25.
    m_value = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

OleDate::OleDate(const SYSTEMTIME& t) : OleDate(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond) {}

OleDate OleDate::FromTm(const struct tm& tm) {
    return OleDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

OleDate OleDate::Null() {
    OleDate d;
    d.m_status = Status::Null;
    return d;
}

OleDate OleDate::GetCurrentTime() {
    // If the local time cannot be read, its fields are all zero and year 0 makes the result
    // invalid.
    return OleDate(GetLocalTime());
}

bool OleDate::GetAsSystemTime(SYSTEMTIME& t) const {
    Parts p{};
    if (!IsValid() || !ToParts(m_value, p)) {
        return false;
    }
    t.wYear = static_cast<uint16_t>(p.year);
    t.wMonth = static_cast<uint16_t>(p.month);
    t.wDayOfWeek = static_cast<uint16_t>(p.dayOfWeek);
    t.wDay = static_cast<uint16_t>(p.day);
    t.wHour = static_cast<uint16_t>(p.hour);
    t.wMinute = static_cast<uint16_t>(p.minute);
    t.wSecond = static_cast<uint16_t>(p.second);
    t.wMilliseconds = 0;
    return true;
}

bool OleDate::GetAsTm(struct tm& tm) const {
    Parts p{};
    if (!IsValid() || !ToParts(m_value, p)) {
        return false;
    }
    tm = {};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    tm.tm_wday = p.dayOfWeek;
    // Zero-based day of the year, as the distance from 1 January: 1 March 2024 gives 31 + 29 = 60.
    tm.tm_yday = static_cast<int>(
        DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) -
        DaysFromCivil(p.year, 1, 1));
    // The date carries no zone, so daylight saving is left unknown.
    tm.tm_isdst = -1;
    return true;
}

namespace {

int Part(const OleDate& d, int Parts::*field, int offset = 0) {
    Parts p{};
    if (!d.IsValid() || !ToParts(d.Value(), p)) {
        return -1;
    }
    return p.*field + offset;
}

} // namespace

int OleDate::GetYear() const {
    return Part(*this, &Parts::year);
}

int OleDate::GetMonth() const {
    return Part(*this, &Parts::month);
}

int OleDate::GetDay() const {
    return Part(*this, &Parts::day);
}

int OleDate::GetHour() const {
    return Part(*this, &Parts::hour);
}

int OleDate::GetMinute() const {
    return Part(*this, &Parts::minute);
}

int OleDate::GetSecond() const {
    return Part(*this, &Parts::second);
}

int OleDate::GetDayOfWeek() const {
    return Part(*this, &Parts::dayOfWeek, 1);
}

std::string OleDate::Format(const char* fmt) const {
    struct tm tm {};
    return GetAsTm(tm) ? FormatTime(fmt, tm) : std::string();
}

bool OleDate::IsSameTime(const OleDate& other) const {
    return IsValid() && other.IsValid() &&
           std::fabs(Linear(m_value) - Linear(other.m_value)) < kOleHalfSecond;
}

} // namespace plat
