/*
 * Makes one QDateTimeEdit act as a date or a time picker that speaks SYSTEMTIME. m_rest holds the
 * last whole record given to SetTime, and GetTime lays the fields now in the editor over a copy of
 * it, so user edits are not written back to m_rest. SetTime and SetRange validate the fields of
 * the picker's own kind before they change anything.
 */
#include "ui/DateTimeCtrl.h"

#include "ui/DateConvert.h"

namespace ui {

DateTimeCtrl::DateTimeCtrl(Kind kind, QWidget* parent) : ControlBase<QDateTimeEdit>(parent), m_kind(kind)
{
    if (kind == Kind::Date) {
        setDate(QDate::currentDate());
        setCalendarPopup(true);
        setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    } else {
        setTime(QTime(0, 0));
        setDisplayFormat(QStringLiteral("HH:mm:ss"));
    }
    // Without this, a time picker read before the first SetTime would return a zero date.
    m_rest = ToSystemTime(QDateTime(date(), time()));
}

bool DateTimeCtrl::SetTime(const plat::SYSTEMTIME& value)
{
    if (m_kind == Kind::Date) {
        const QDate day = ToQDate(value);
        if (!day.isValid()) {
            return false;
        }
        // Stored before setDate, which can signal the change at once: a handler that calls GetTime
        // must already find the new time fields.
        m_rest = value;
        setDate(day);
    } else {
        const QTime clock = ToQTime(value);
        if (!clock.isValid()) {
            return false;
        }
        m_rest = value;
        setTime(clock);
    }
    return true;
}

// Example for a date picker: after SetTime with 2024-03-05 14:30 the user picks 8 March, and the
// result is 2024-03-08 14:30 with wDayOfWeek 5, a Friday.
plat::SYSTEMTIME DateTimeCtrl::GetTime() const
{
    plat::SYSTEMTIME result = m_rest;
    if (m_kind == Kind::Date) {
        const QDate day = date();
        result.wYear = static_cast<uint16_t>(day.year());
        result.wMonth = static_cast<uint16_t>(day.month());
        result.wDay = static_cast<uint16_t>(day.day());
        result.wDayOfWeek = static_cast<uint16_t>(day.dayOfWeek() % 7);
    } else {
        const QTime clock = time();
        result.wHour = static_cast<uint16_t>(clock.hour());
        result.wMinute = static_cast<uint16_t>(clock.minute());
        result.wSecond = static_cast<uint16_t>(clock.second());
        result.wMilliseconds = static_cast<uint16_t>(clock.msec());
    }
    return result;
}

// Equal bounds are accepted. A reversed pair, such as 18:00 to 06:00, returns false and leaves the
// earlier limits in place.
bool DateTimeCtrl::SetRange(const plat::SYSTEMTIME& earliest, const plat::SYSTEMTIME& latest)
{
    if (m_kind == Kind::Date) {
        const QDate low = ToQDate(earliest);
        const QDate high = ToQDate(latest);
        if (!low.isValid() || !high.isValid() || high < low) {
            return false;
        }
        setDateRange(low, high);
    } else {
        const QTime low = ToQTime(earliest);
        const QTime high = ToQTime(latest);
        if (!low.isValid() || !high.isValid() || high < low) {
            return false;
        }
        setTimeRange(low, high);
    }
    return true;
}

void DateTimeCtrl::SetFormat(const std::string& format)
{
    setDisplayFormat(QString::fromStdString(format));
}

} // namespace ui
