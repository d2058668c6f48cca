#pragma once

#include "ui/ControlMap.h"

// What the directory's two-list pages need of a list control beyond ui::ListCtrl:
// rows in report form, several selected at once, and one row selected or
// cleared without touching the others.
namespace dirgui {

void SetUpReportList(const ui::ControlMap& map, int id, bool multiSelect);
void SetRowSelected(const ui::ControlMap& map, int id, int row, bool selected);

} // namespace dirgui
