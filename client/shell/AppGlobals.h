#pragma once

#include <string>

// Program-wide state that start-up fixes and the rest of the program reads.

// The start-up INI's UniqueID as a number (0 when absent); kept, not used.
extern int g_nUniqueID;
// Non-zero: monitoring mode (from the start-up INI).
extern int g_nMonitoring;
// The start-up password in its stored form (see StartupPassword.h).
extern std::string g_strPassword;
// The main view's "RemoteName" setting.
extern std::string g_strRemoteName;
