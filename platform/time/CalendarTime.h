#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <string>

namespace plat {

struct SYSTEMTIME;

// Whole seconds since 1970-01-01 UTC with local-time accessors, for the product's
// calendar arithmetic ("what day is it", "seconds between two times").
class CalendarTime {
public:
    CalendarTime() = default;
    explicit CalendarTime(time_t t) : m_time(t) {}
    // From local date parts. dst: -1 lets the system decide daylight saving,
    // 0 standard, 1 summer time. An invalid date gives -1 (check IsValid).
    CalendarTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
    // From a local SYSTEMTIME (milliseconds dropped).
    explicit CalendarTime(const SYSTEMTIME& local, int dst = -1);

    static CalendarTime GetCurrentTime();

    time_t GetTime() const { return m_time; }
    bool IsValid() const { return m_time != static_cast<time_t>(-1); }

    // Local-time parts; day of week 1 = Sunday .. 7 = Saturday.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;

    bool GetLocalTm(struct tm& out) const;
    bool GetGmtTm(struct tm& out) const;
    bool GetAsSystemTime(SYSTEMTIME& local) const;

    // strftime of the local / UTC time in the current C locale.
    std::string Format(const char* fmt) const;
    std::string FormatGmt(const char* fmt) const;

    CalendarTime operator+(int64_t seconds) const {
        return CalendarTime(m_time + static_cast<time_t>(seconds));
    }
    CalendarTime operator-(int64_t seconds) const {
        return CalendarTime(m_time - static_cast<time_t>(seconds));
    }
    int64_t operator-(const CalendarTime& other) const { return static_cast<int64_t>(m_time - other.m_time); }
    auto operator<=>(const CalendarTime&) const = default;

private:
    time_t m_time = 0;
};

} // namespace plat
