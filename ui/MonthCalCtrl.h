#pragma once

#include "platform/time/SystemTime.h"
#include "ui/ControlBase.h"

#include <QCalendarWidget>

#include <cstdint>

namespace ui {

// A month calendar. The user's pick reaches the owner's OnNotify as
// MCN_SELCHANGE (a new day became current) and MCN_SELECT (a day was chosen
// with a click or Enter). Days can be marked in a colour (recorded days);
// no other day is coloured, weekends included.
class MonthCalCtrl : public ControlBase<QCalendarWidget> {
public:
    explicit MonthCalCtrl(QWidget* parent = nullptr);

    // False, and nothing changed, for a day that is not a date or is out of range.
    bool SetCurSel(const plat::SYSTEMTIME& day);
    // The selected day; the time fields are zero.
    plat::SYSTEMTIME GetCurSel() const;
    bool SetRange(const plat::SYSTEMTIME& earliest, const plat::SYSTEMTIME& latest);
    // Shows the day's number in colour (a COLORREF, 0x00BBGGRR) and bold.
    bool MarkDay(const plat::SYSTEMTIME& day, uint32_t colorRef);
    void ClearMarks();
    // The number of days marked.
    int MarkedDays() const { return m_marked; }

private:
    int m_marked = 0;
};

} // namespace ui
