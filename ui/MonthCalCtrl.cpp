/*
 * Wraps Qt's calendar so that callers work in SYSTEMTIME and COLORREF values. Each incoming day is
 * converted to a QDate and checked before anything changes, so a false result leaves the calendar
 * as it was. Marks live in Qt's per-date text formats, and m_marked counts them alongside.
 */
#include "ui/MonthCalCtrl.h"

#include "ui/ColorRef.h"
#include "ui/DateConvert.h"

#include <QTextCharFormat>

namespace ui {

MonthCalCtrl::MonthCalCtrl(QWidget* parent) : ControlBase<QCalendarWidget>(parent)
{
    setGridVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Colour means a mark here (recorded days): weekends keep the plain text colour.
    QTextCharFormat plain;
    plain.setForeground(palette().color(QPalette::Text));
    setWeekdayTextFormat(Qt::Saturday, plain);
    setWeekdayTextFormat(Qt::Sunday, plain);
}

bool MonthCalCtrl::SetCurSel(const plat::SYSTEMTIME& day)
{
    const QDate date = ToQDate(day);
    if (!date.isValid() || date < minimumDate() || date > maximumDate()) {
        return false;
    }
    setSelectedDate(date);
    return true;
}

plat::SYSTEMTIME MonthCalCtrl::GetCurSel() const
{
    return ToSystemTime(selectedDate());
}

bool MonthCalCtrl::SetRange(const plat::SYSTEMTIME& earliest, const plat::SYSTEMTIME& latest)
{
    const QDate low = ToQDate(earliest);
    const QDate high = ToQDate(latest);
    // Equal bounds pass and leave a single day to pick. Qt moves a selected day that falls outside
    // the new range.
    if (!low.isValid() || !high.isValid() || high < low) {
        return false;
    }
    setDateRange(low, high);
    return true;
}

bool MonthCalCtrl::MarkDay(const plat::SYSTEMTIME& day, uint32_t colorRef)
{
    const QDate date = ToQDate(day);
    if (!date.isValid()) {
        return false;
    }
    // Only a day without a format raises the count, so marking it again in another colour
    // recolours it and counts once.
    if (dateTextFormat(date).isEmpty()) {
        ++m_marked;
    }
    QTextCharFormat format;
    format.setForeground(FromColorRef(colorRef));
    format.setFontWeight(QFont::Bold);
    setDateTextFormat(date, format);
    return true;
}

void MonthCalCtrl::ClearMarks()
{
    // A null date clears every day's format.
    setDateTextFormat(QDate(), QTextCharFormat());
    m_marked = 0;
}

} // namespace ui
