#pragma once

#include <string>

// Host account names the client treats specially. Both are settings, so a site
// whose hosts use other names can say so; the defaults are the hosts' own.
// Rights shown from them gate only the user interface: the host enforces them.

// The host's administrator account: its sessions get the administrator commands.
inline constexpr const char* kSettingAdminAccountName = "AdminAccountName";
inline constexpr const char* kDefaultAdminAccountName = "OVERSEERCHIEF";
// The host's monitoring account, whose login fields always travel plain.
inline constexpr const char* kSettingMonitoringAccountName = "MonitoringAccountName";
inline constexpr const char* kDefaultMonitoringAccountName = "PaxDorK";

std::string GetAdminAccountName();
std::string GetMonitoringAccountName();
