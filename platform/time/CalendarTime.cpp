/*
 * Turns local calendar parts into a time_t with mktime and reads them back through localtime_r or
 * gmtime_r. A stored -1 marks an invalid time, and both tm readers refuse it before calling the C
 * library. The part getters and formatters go through those readers, so an invalid time ends as -1
 * or an empty string. Only the seconds are kept, so local results follow the time zone in force at
 * the call.
 */
#include "platform/time/CalendarTime.h"

#include "platform/time/FormatTime.h"
#include "platform/time/SystemTime.h"
#include "platform/time/WallClock.h"

namespace plat {

CalendarTime::CalendarTime(int year, int month, int day, int hour, int minute, int second, int dst)
    : m_time(static_cast<time_t>(-1)) {
    // Checked here because mktime normalises bad parts instead of failing: 31 April would become 1
    // May. A rejected date keeps the -1 set above.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return;
    }
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = dst;
    m_time = mktime(&tm);
}

CalendarTime::CalendarTime(const SYSTEMTIME& local, int dst)
    : CalendarTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, dst) {}

CalendarTime CalendarTime::GetCurrentTime() {
    // The epoch shift is done in milliseconds, before the division drops what is below a second.
    return CalendarTime(static_cast<time_t>((CurrentTimeMs1601() - kMs1601To1970) / 1000));
}

bool CalendarTime::GetLocalTm(struct tm& out) const {
    return IsValid() && localtime_r(&m_time, &out) != nullptr;
}

bool CalendarTime::GetGmtTm(struct tm& out) const {
    return IsValid() && gmtime_r(&m_time, &out) != nullptr;
}

bool CalendarTime::GetAsSystemTime(SYSTEMTIME& local) const {
    struct tm tm {};
    if (!GetLocalTm(tm)) {
        return false;
    }
    local = FromTm(tm);
    return true;
}

namespace {

// Converts anew on each call and picks one tm field; offset moves it to calendar counting, so
// tm_year 124 plus 1900 gives 2024.
int LocalPart(const CalendarTime& t, int tm::*field, int offset) {
    struct tm tm {};
    if (!t.GetLocalTm(tm)) {
        return -1;
    }
    return tm.*field + offset;
}

} // namespace

int CalendarTime::GetYear() const {
    return LocalPart(*this, &tm::tm_year, 1900);
}

int CalendarTime::GetMonth() const {
    return LocalPart(*this, &tm::tm_mon, 1);
}

int CalendarTime::GetDay() const {
    return LocalPart(*this, &tm::tm_mday, 0);
}

int CalendarTime::GetHour() const {
    return LocalPart(*this, &tm::tm_hour, 0);
}

int CalendarTime::GetMinute() const {
    return LocalPart(*this, &tm::tm_min, 0);
}

int CalendarTime::GetSecond() const {
    return LocalPart(*this, &tm::tm_sec, 0);
}

int CalendarTime::GetDayOfWeek() const {
    return LocalPart(*this, &tm::tm_wday, 1);
}

std::string CalendarTime::Format(const char* fmt) const {
    struct tm tm {};
    return GetLocalTm(tm) ? FormatTime(fmt, tm) : std::string();
}

std::string CalendarTime::FormatGmt(const char* fmt) const {
    struct tm tm {};
    return GetGmtTm(tm) ? FormatTime(fmt, tm) : std::string();
}

} // namespace plat
