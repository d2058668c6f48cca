#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "client/directory/GroupEntry.h"
#include "client/directory/HostEntry.h"

namespace {

// Catches a copy that shares or drops the embedded camera records, and a Reset that reaches the source.
TEST(DirectoryRecords, HostCopyCarriesCameraRecordsAndResetLeavesTheSource) {
    auto source = std::make_unique<tagHOSTENTRY>();
    source->Name = "Office";
    std::strcpy(source->Cameras[17].szCameraName, "Gate");
    source->Cameras[63].nWebPort = 8080;

    auto copy = std::make_unique<tagHOSTENTRY>(*source);
    EXPECT_STREQ(copy->Cameras[17].szCameraName, "Gate");
    EXPECT_EQ(copy->Cameras[63].nWebPort, 8080);

    copy->Reset();
    EXPECT_TRUE(copy->Name.empty());
    EXPECT_STREQ(copy->Cameras[17].szCameraName, "");
    EXPECT_EQ(copy->Cameras[63].nWebPort, 0);
    EXPECT_STREQ(source->Cameras[17].szCameraName, "Gate");
    EXPECT_EQ(source->Name, "Office");
}

// Catches an assignment that leaves out the reconnect state, the session key or an option.
TEST(DirectoryRecords, AssignmentCarriesReconnectStateAndOptions) {
    auto source = std::make_unique<tagHOSTENTRY>();
    source->RetryCount = 3;
    source->NextRetryTick = 123456;
    source->bReconnect = 1;
    source->bAuxFlag = 1;
    source->SessionKey = 5;
    source->UseTcpHolePunching = 1;
    source->CallMePhone = "555";
    auto target = std::make_unique<tagHOSTENTRY>();
    *target = *source;
    EXPECT_EQ(target->RetryCount, 3u);
    EXPECT_EQ(target->NextRetryTick, 123456u);
    EXPECT_EQ(target->bReconnect, 1);
    EXPECT_EQ(target->bAuxFlag, 1);
    EXPECT_EQ(target->SessionKey, 5u);
    EXPECT_EQ(target->UseTcpHolePunching, 1);
    EXPECT_EQ(target->CallMePhone, "555");
}

// Catches constructors that leave fields undefined or with the wrong empty markers.
TEST(DirectoryRecords, NewRecordsStartEmpty) {
    auto host = std::make_unique<tagHOSTENTRY>();
    EXPECT_EQ(host->Connection, kConnectionModem);
    EXPECT_EQ(host->VCompressorID, 0u);
    EXPECT_EQ(host->IPProtocolPort, 0u);
    EXPECT_EQ(host->IsUserDefinedPort, 0);
    const tagCAMERAENTRY cell;
    EXPECT_EQ(cell.Index, -1);
    EXPECT_EQ(cell.ID, -1);
    const tagGROUPENTRY group;
    EXPECT_EQ(group.CameraView, 0);
    EXPECT_TRUE(group.Cells.empty());
    EXPECT_TRUE(group.Monitors.empty());
    // The FourCC codes as the stores write them in decimal.
    EXPECT_EQ(kFourCCMjpg, 1735420525u);
    EXPECT_EQ(kFourCCVidc, 1667524982u);
}

} // namespace
