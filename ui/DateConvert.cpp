/*
 * Copies date and time fields one for one between SYSTEMTIME and Qt's types, with no time zone
 * conversion.
 */
#include "ui/DateConvert.h"

namespace ui {

QDate ToQDate(const plat::SYSTEMTIME& time)
{
    return QDate(time.wYear, time.wMonth, time.wDay);
}

QTime ToQTime(const plat::SYSTEMTIME& time)
{
    return QTime(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
}

plat::SYSTEMTIME ToSystemTime(const QDateTime& moment)
{
    // The date overload fills the day fields and leaves the clock fields zero for the lines below.
    plat::SYSTEMTIME result = ToSystemTime(moment.date());
    const QTime clock = moment.time();
    result.wHour = static_cast<uint16_t>(clock.hour());
    result.wMinute = static_cast<uint16_t>(clock.minute());
    result.wSecond = static_cast<uint16_t>(clock.second());
    result.wMilliseconds = static_cast<uint16_t>(clock.msec());
    return result;
}

plat::SYSTEMTIME ToSystemTime(const QDate& day)
{
    // An invalid day returns this zeroed record.
    plat::SYSTEMTIME result{};
    if (day.isValid()) {
        result.wYear = static_cast<uint16_t>(day.year());
        result.wMonth = static_cast<uint16_t>(day.month());
        result.wDay = static_cast<uint16_t>(day.day());
        // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the other
        // days alone.
        result.wDayOfWeek = static_cast<uint16_t>(day.dayOfWeek() % 7);
    }
    return result;
}

} // namespace ui
