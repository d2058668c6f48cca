#pragma once

#include <ctime>
#include <string>

namespace plat {

struct SYSTEMTIME;

// An OLE date: days since 1899-12-30 00:00 as a double, the fraction being the
// time of day. Before that day the whole part counts backwards while the fraction
// still counts forward from midnight (-1.25 = 1899-12-29 06:00).
using DATE = double;

// Half a second in days: conversions to parts round to the nearest second, and
// two dates closer than this count as the same time.
inline constexpr double kOleHalfSecond = 1.0 / (2.0 * 24 * 60 * 60);
// Valid dates lie strictly between these (years 100 to 9999).
inline constexpr double kOleDateLow = -657435.0;
inline constexpr double kOleDateHigh = 2958466.0;

class OleDate {
public:
    enum class Status { Valid, Invalid, Null };

    OleDate() = default; // 0.0, valid
    explicit OleDate(DATE value);
    // Parts as on a calendar; out of range gives an invalid date.
    OleDate(int year, int month, int day, int hour, int minute, int second);
    explicit OleDate(const SYSTEMTIME& t); // milliseconds dropped
    static OleDate FromTm(const struct tm& tm);
    static OleDate Null();
    // The current local time.
    static OleDate GetCurrentTime();

    DATE Value() const { return m_value; }
    Status GetStatus() const { return m_status; }
    bool IsValid() const { return m_status == Status::Valid; }

    // Parts rounded to the nearest second; false when the date is not valid.
    bool GetAsSystemTime(SYSTEMTIME& t) const;
    bool GetAsTm(struct tm& tm) const;

    // Calendar parts (local wall time; the date carries no zone); -1 when invalid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday .. 7 = Saturday

    std::string Format(const char* fmt) const;

    // Same time within half a second.
    bool IsSameTime(const OleDate& other) const;

private:
    DATE m_value = 0.0;
    Status m_status = Status::Valid;
};

} // namespace plat
