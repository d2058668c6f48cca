#pragma once

#include "platform/time/SystemTime.h"

#include <QDateTime>

namespace ui {

// SYSTEMTIME fields to and from Qt's dates; invalid when a field is out of range.
QDate ToQDate(const plat::SYSTEMTIME& time);
QTime ToQTime(const plat::SYSTEMTIME& time);
// Day of week 0 = Sunday, as the record has it.
plat::SYSTEMTIME ToSystemTime(const QDateTime& moment);
plat::SYSTEMTIME ToSystemTime(const QDate& day);

} // namespace ui
