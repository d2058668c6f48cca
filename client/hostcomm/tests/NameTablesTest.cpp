#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/CommandNameTable.h"
#include "client/hostcomm/PTZCommandCode.h"
#include "client/hostcomm/PTZCommandNameTable.h"

#include <gtest/gtest.h>

#include <string>

// Catches a name table shifted by one, a missing or extra name, or a code past
// the table that is read out of bounds.
TEST(NameTables, CommandNamesByCode) {
    int named = 0;
    for (uint32_t code = 0; code < CCommandNameTable::kEntries; ++code) {
        named += std::string(CCommandNameTable::GetName(code)).empty() ? 0 : 1;
    }
    EXPECT_EQ(named, 109);
    struct Row {
        uint32_t code;
        const char* name;
    };
    for (const Row& row : {Row{0, ""}, Row{CMD_LOGIN, "CMD_LOGIN"}, Row{CMD_HOSTVERSION, "CMD_HOSTVERSION"},
                           Row{CMD_TESTCONNECTION, "CMD_TESTCONNECTION"}, Row{35, ""}, Row{68, ""},
                           Row{79, ""}, Row{CMD_CONNECTED, "CMD_CONNECTED"}, Row{119, ""},
                           Row{CMD_RESOLVEIPADR, "CMD_RESOLVEIPADR"}, Row{122, ""}, Row{100000, ""}}) {
        EXPECT_STREQ(CCommandNameTable::GetName(row.code), row.name) << row.code;
    }
}

// Catches PTZ names out of step with their codes, and a stop code that is not
// its move code plus 100.
TEST(NameTables, PtzNamesAndStopCodes) {
    int named = 0;
    for (uint32_t code = 0; code < CPTZCommandNameTable::kEntries; ++code) {
        const std::string name = CPTZCommandNameTable::GetName(code);
        named += name.empty() ? 0 : 1;
        if (name.rfind("STOP", 0) == 0 && code > 100) {
            EXPECT_EQ("STOP" + std::string(CPTZCommandNameTable::GetName(code - 100)), name);
        }
    }
    EXPECT_EQ(named, 67);
    EXPECT_STREQ(CPTZCommandNameTable::GetName(static_cast<uint32_t>(PTZCommandCode::PANLEFT)), "PANLEFT");
    EXPECT_STREQ(CPTZCommandNameTable::GetName(static_cast<uint32_t>(PTZCommandCode::SETDEVICESTATUS)),
                 "SETDEVICESTATUS");
    EXPECT_STREQ(CPTZCommandNameTable::GetName(static_cast<uint32_t>(PTZCommandCode::FINDHOME)), "FINDHOME");
    EXPECT_STREQ(CPTZCommandNameTable::GetName(121), "");
}
