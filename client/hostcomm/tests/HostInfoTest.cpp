#include "client/hostcomm/HostRecordFill.h"
#include "client/hostcomm/InfoCmd.h"
#include "tools/testhost/ItemWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using testhost::ItemWriter;

namespace {

std::unique_ptr<CInfoCmd> Parse(const ItemWriter& items) {
    std::vector<uint8_t> data = items.Command(60);
    return std::make_unique<CInfoCmd>(data.data() + 1, static_cast<uint32_t>(data.size() - 1));
}

} // namespace

// Catches "available" computed from one flag only.
TEST(HostInfo, AvailableNeedsAssignedAndEnabled) {
    struct Row {
        uint8_t assigned, enabled, available;
    };
    CHostInfo info;
    for (const Row& row : {Row{0, 0, 0}, Row{1, 0, 0}, Row{0, 1, 0}, Row{1, 1, 1}}) {
        info.m_cameras[3].bAssigned = row.assigned;
        info.m_cameras[3].bEnabled = row.enabled;
        info.m_cameras[3].bAvailable = 7;
        info.UpdateCameraAvailable(3);
        EXPECT_EQ(info.m_cameras[3].bAvailable, row.available) << int(row.assigned) << int(row.enabled);
    }
    info.UpdateCameraAvailable(64); // out of range: ignored, no write past the array
    info.UpdateCameraAvailable(-1);
}

// Catches a session record that loses its default web port, a text that
// overruns its field, and fields taken from the wrong tag or byte order.
TEST(HostInfo, CameraRecordFilledFromItems) {
    CHostInfo info;
    EXPECT_EQ(info.m_cameras[0].nWebPort, 80);
    EXPECT_EQ(info.m_cameras[63].nWebPort, 80);
    EXPECT_EQ(info.m_nOutputCount, 0);

    HostCameraRecord& record = info.m_cameras[2];
    record.nPictureGain = 77; // no item 281 below: stays
    const std::string forty(40, 'N');
    const std::string longAddress(300, 'w');
    ItemWriter items;
    items.Int(7, 2)
        .Text(8, forty)
        .Dword(13, 0x01020304)
        .Byte(10, 1)
        .Byte(12, 1)
        .Int(280, -3)
        .Double(31, -12.5)
        .Text(349, longAddress)
        .Text(351, std::string(40, 'p'))
        .Byte(352, 1)
        .Int(47, 9)
        .Int(46, 8);
    FillHostCameraRecord(*Parse(items), record);
    info.UpdateCameraAvailable(2);

    EXPECT_EQ(record.nCameraNumber, 2);
    EXPECT_EQ(std::string(record.szCameraName), forty.substr(0, 31));
    EXPECT_EQ(record.nPTZDeviceType, 0x01020304u);
    EXPECT_EQ(record.nPictureOffset, -3);
    EXPECT_EQ(record.nPictureGain, 77);
    EXPECT_EQ(record.dPan, -12.5);
    EXPECT_EQ(std::string(record.szWebAddress).size(), 255u);
    EXPECT_EQ(std::string(record.szWebPassword).size(), 32u);
    EXPECT_EQ(record.nWebPort, 80); // no item 353
    EXPECT_EQ(record.bWebFlag, 1);
    EXPECT_EQ(record.nFurtherValue1, 9);
    EXPECT_EQ(record.nFurtherValue2, 8);
    EXPECT_EQ(record.bAvailable, 1);

    ItemWriter port;
    port.Int(353, 8080).Int(0, 0);
    FillHostCameraRecord(*Parse(port), record);
    EXPECT_EQ(record.nWebPort, 8080);
    EXPECT_EQ(std::string(record.szCameraName), forty.substr(0, 31)); // absent now: kept
}

// Catches output records filled from the wrong tags.
TEST(HostInfo, OutputRecordFilledFromItems) {
    HostOutputRecord output;
    ItemWriter items;
    items.Byte(326, 1).Text(325, "Door").Byte(329, 1);
    FillHostOutputRecord(*Parse(items), output);
    EXPECT_EQ(output.nState, 1);
    EXPECT_EQ(output.strName, "Door");
    EXPECT_EQ(output.bFlag, 1);
}
