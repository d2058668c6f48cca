/*
 * Defines the values that start-up fills in, initially zero or empty.
 */
#include "client/shell/AppGlobals.h"

int g_nUniqueID = 0;
int g_nMonitoring = 0;
std::string g_strPassword;
std::string g_strRemoteName;
