/*
 * Holds the per-monitor settings in memory from construction to destruction, with one sub-key for
 * each used entry. Load and Save walk the same range, bounded by the display count taken at
 * construction, so displays attached later are not picked up.
 */
#include "client/core/MonitorsConfiguration.h"

#include <cstdio>

#include "client/core/Monitors.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"

std::string MonitorSettingsKey(long monitorNumber) {
    char key[1024];
    snprintf(key, sizeof(key), kMonitorKeyFormat, g_strSettingsKey.c_str(), monitorNumber);
    return key;
}

CMonitorsConfiguration::CMonitorsConfiguration() {
    // The count must come before Load, which loops up to GetUsedCount: with the initial 0 nothing
    // would be read.
    CountAttachedDisplays(&m_nMonitors);
    Load();
}

CMonitorsConfiguration::~CMonitorsConfiguration() {
    Save();
}

void CMonitorsConfiguration::Load() {
    for (uint32_t i = 0; i < GetUsedCount(); ++i) {
        tagMONITORCONFIG& entry = m_aMonitors[i];
        const long number = static_cast<long>(i) + 1;
        const std::string key = MonitorSettingsKey(number);
        char defaultName[32];
        snprintf(defaultName, sizeof(defaultName), "Monitor%ld", number);
        // Entry 0 is monitor 1, named "Monitor1" by default.
        entry.nNumber = static_cast<uint32_t>(number);
        entry.nStartupView = RegGetInt(key, kSettingStartupView, 0);
        entry.bEnable = RegGetBool(key, kSettingEnable, true) ? 1 : 0;
        entry.strFriendlyName = RegGetString(key, kSettingFriendlyName, defaultName);
    }
}

void CMonitorsConfiguration::Save() {
    for (uint32_t i = 0; i < GetUsedCount(); ++i) {
        const tagMONITORCONFIG& entry = m_aMonitors[i];
        // The key follows the position in the table, not nNumber, so changing the number does not
        // move the entry.
        const std::string key = MonitorSettingsKey(static_cast<long>(i) + 1);
        RegSetInt(key, kSettingStartupView, entry.nStartupView);
        RegSetBool(key, kSettingEnable, entry.bEnable != 0);
        RegSetString(key, kSettingFriendlyName, entry.strFriendlyName);
    }
}
