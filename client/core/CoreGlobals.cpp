#include "client/core/LogFile.h"
#include "client/core/ProgramGlobals.h"

// The logs and the program-wide texts come into being before every other
// global of the programs (whose constructors read settings and may log), and
// in this order among themselves.
__attribute__((init_priority(101))) CLogFile g_ExceptionsLog("KXExceptions.log", 5242880);
__attribute__((init_priority(101))) CLogFile g_DataTransferLog("KXDataTransfer.log", 5242880);
__attribute__((init_priority(101))) std::string g_strProductName = kInitialProductName;
__attribute__((init_priority(101))) std::string g_strSettingsKey = kInitialSettingsKey;

void DebugTrace(const char* /*fmt*/, ...) {}
