/*
 * Reads both names through RegGetString at the time of the call, passing the built-in default
 * along; nothing is cached here.
 */
#include "client/video/AccountNames.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"

std::string GetAdminAccountName() {
    return RegGetString(g_strSettingsKey, kSettingAdminAccountName, kDefaultAdminAccountName);
}

std::string GetMonitoringAccountName() {
    return RegGetString(g_strSettingsKey, kSettingMonitoringAccountName, kDefaultMonitoringAccountName);
}
