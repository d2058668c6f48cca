#pragma once

#include "client/core/MonitorsConfiguration.h"

#include <string>
#include <vector>

// The rules of the monitors configuration wizard's page: a working copy of
// the used entries of the monitor table; "Apply" moves the edit fields into
// the copy for one display; Finish copies it into the table and saves it.
namespace monitors_wizard {

inline constexpr int kMaxEntries = 10;
inline constexpr int IDS_ALL_CAMERAS = 413;
inline constexpr int IDS_YES = 414;
inline constexpr int IDS_NO = 415;

// The edit fields of the shown display.
struct Fields {
    std::string name;
    bool enable = true;
    bool enableAllowed = false; // display 1 cannot be switched off here
    int viewChoice = 0;         // index in the start-up view box (only "All Cameras")
};

struct Page {
    std::vector<tagMONITORCONFIG> entries; // the used displays, at most kMaxEntries
    int shown = -1;
    Fields fields;
};

Page Init(const CMonitorsConfiguration& table);
// Shows display i: the fields from the working copy (edits not applied are lost).
void ShowEntry(Page& page, int index);
// "Apply": the fields into the working copy's entry of the shown display.
void ApplyEntry(Page& page);
// Finish: the used entries into the table, which is then saved.
void Finish(const Page& page, CMonitorsConfiguration& table);

// The start-up view identifier of a view choice (the only one: all cameras, 0).
int ViewOfChoice(int choice);

} // namespace monitors_wizard
