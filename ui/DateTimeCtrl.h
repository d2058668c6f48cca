#pragma once

#include "platform/time/SystemTime.h"
#include "ui/ControlBase.h"

#include <QDateTimeEdit>

namespace ui {

// A date picker (with a drop-down calendar) or a time picker. Values are
// SYSTEMTIMEs: a date picker keeps the time fields of what it was given and
// a time picker the date fields, so a window can split one moment over a
// date and a time picker and join them again. Any change of the value
// reaches the owner's OnNotify(id, DTN_DATETIMECHANGE).
class DateTimeCtrl : public ControlBase<QDateTimeEdit> {
public:
    enum class Kind { Date, Time };

    explicit DateTimeCtrl(Kind kind, QWidget* parent = nullptr);

    Kind GetKind() const { return m_kind; }
    // False, and nothing changed, when the fields the picker shows are not a
    // valid date (or time of day).
    bool SetTime(const plat::SYSTEMTIME& time);
    // The picker's fields over the rest of the last value given.
    plat::SYSTEMTIME GetTime() const;
    // Limits what the user can pick (the date picker's days, the time picker's times).
    bool SetRange(const plat::SYSTEMTIME& earliest, const plat::SYSTEMTIME& latest);
    // The display, in the form letters of the toolkit ("yyyy-MM-dd", "HH:mm:ss").
    void SetFormat(const std::string& format);

private:
    Kind m_kind;
    plat::SYSTEMTIME m_rest{};
};

} // namespace ui
