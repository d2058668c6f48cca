/*
 * Edits a copy of the monitor table one entry at a time. Init takes the copy, ShowEntry loads an
 * entry into the fields, ApplyEntry puts them back into the entry last shown, and the table itself
 * changes only in Finish.
 */
#include "client/settings/MonitorsWizardRules.h"

#include <algorithm>

namespace monitors_wizard {

int ViewOfChoice(int) {
    return 0;
}

Page Init(const CMonitorsConfiguration& table) {
    Page page;
    const int used = std::min(static_cast<int>(table.GetUsedCount()), kMaxEntries);
    for (int i = 0; i < used; ++i) {
        page.entries.push_back(table.m_aMonitors[static_cast<size_t>(i)]);
    }
    ShowEntry(page, 0);
    return page;
}

void ShowEntry(Page& page, int index) {
    const int count = static_cast<int>(page.entries.size());
    if (count == 0) {
        page.shown = -1;
        page.fields = {};
        return;
    }
    // The empty case must be handled before this: with a count of 0 the upper bound would be -1,
    // below the lower one, which std::clamp does not allow.
    index = std::clamp(index, 0, count - 1);
    const tagMONITORCONFIG& entry = page.entries[static_cast<size_t>(index)];
    page.shown = index;
    page.fields.name = entry.strFriendlyName;
    page.fields.enable = entry.bEnable != 0;
    page.fields.enableAllowed = index != 0;
    // The only view is "All Cameras": any stored view shows as it.
    page.fields.viewChoice = 0;
}

void ApplyEntry(Page& page) {
    if (page.shown < 0 || page.shown >= static_cast<int>(page.entries.size())) {
        return;
    }
    tagMONITORCONFIG& entry = page.entries[static_cast<size_t>(page.shown)];
    entry.strFriendlyName = page.fields.name;
    entry.bEnable = page.fields.enable ? 1 : 0;
    entry.nStartupView = ViewOfChoice(page.fields.viewChoice);
}

void Finish(const Page& page, CMonitorsConfiguration& table) {
    // Bounded by both sizes, so neither array is overrun. With 12 used displays the page holds 10,
    // and the last two stay as they were.
    const size_t used = std::min<size_t>(table.GetUsedCount(), page.entries.size());
    for (size_t i = 0; i < used; ++i) {
        table.m_aMonitors[i] = page.entries[i];
    }
    table.Save();
}

} // namespace monitors_wizard
