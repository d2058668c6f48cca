#pragma once

#include <cstdint>
#include <string>

#include "ui/ControlMap.h"

// The few control values the directory's windows set that the control map
// does not carry itself (slider and spin ranges, combo items, list columns,
// read-only edits). Kept here so that the windows read as the rest of ui/.
namespace dirgui {

void SetSliderPos(const ui::ControlMap& map, int id, int pos);
int GetSliderPos(const ui::ControlMap& map, int id);
void SetSpinPos(const ui::ControlMap& map, int id, int pos);
int GetSpinPos(const ui::ControlMap& map, int id);

void ResetCombo(const ui::ControlMap& map, int id);
int AddComboItem(const ui::ControlMap& map, int id, const std::string& text, uint64_t data);
int GetComboSel(const ui::ControlMap& map, int id);
void SetComboSel(const ui::ControlMap& map, int id, int index);
uint64_t GetComboData(const ui::ControlMap& map, int id, int index);
int GetComboCount(const ui::ControlMap& map, int id);

void SetReadOnly(const ui::ControlMap& map, int id, bool readOnly);
// Lists in report form, one row per line, whole rows selected, several at once.
void SetUpReportList(const ui::ControlMap& map, int id, bool multiSelect);
// Selects or clears one row of a list without touching the others.
void SetRowSelected(const ui::ControlMap& map, int id, int row, bool selected);

} // namespace dirgui
