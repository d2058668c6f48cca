#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/tests/SessionTestSupport.h"

#include <map>

using hostcomm_test::SessionFixture;
using testhost::ItemWriter;

namespace {

// A connected session whose host has not spoken yet, so that only what the
// test sends reaches the host.
class SessionSend : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        StartSession("operator", "secret");
    }
    // Host facts the senders read, given as the host would report them.
    void HostReports(double version, int32_t cameras) {
        std::vector<uint8_t> data;
        testhost::AppendDouble(data, version);
        data.insert(data.begin(), CMD_HOSTVERSION);
        session->OnReceiveCommand(nullptr, data.data(), static_cast<uint32_t>(data.size()));
        ItemWriter info;
        info.Int(1, cameras).Dword(310, kMjpg);
        Feed(CMD_SYSTEMINFO, info);
    }
    // Binds window w to host camera w of the session.
    void Bind(int w, uint8_t colour = 1) {
        HostCameraRecord record;
        record.nCameraNumber = w;
        record.bAssigned = 1;
        record.bEnabled = 1;
        record.bColor = colour;
        Window(w)->TakeCameraRecord(session, "North", record);
    }
    // The items of the last command with `code` the host received, by tag.
    std::map<uint32_t, uint32_t> WaitForItems(int code) {
        loop.RunUntil([&] { return LastFrameWithCode(code) != nullptr; }, 5000);
        const testhost::HostFrame* frame = LastFrameWithCode(code);
        std::map<uint32_t, uint32_t> items;
        if (frame != nullptr) {
            for (const auto& item : testhost::ParseItems(frame->body)) {
                items[item.tag] = testhost::ItemU32(item);
            }
        }
        return items;
    }
};

} // namespace

// Catches the featured camera counted from 0 for old hosts, from 1 for new
// ones, or a camera reported when the large window shows none of the host's.
TEST_F(SessionSend, FeaturedCameraCountsFromOneBelow552) {
    struct Row {
        double version;
        int big;
        int32_t featured;
    };
    for (const Row& row : {Row{5.51, 0, 1}, Row{5.52, 0, 0}, Row{5.52, -1, -1}, Row{5.51, 5, -1}}) {
        SCOPED_TRACE(row.version);
        HostReports(row.version, 4);
        Bind(0);
        services->bigWindowCamera = row.big;
        session->SendFeaturedCamera();
        EXPECT_EQ(static_cast<int32_t>(WaitForItems(CMD_FEATUREDCAMERA)[324]), row.featured);
        host.CloseClient();
        StartSession("operator", "secret");
    }
}

// Catches host cameras that no window shows being left out of the frame-type
// request (they would keep streaming) or asked for.
TEST_F(SessionSend, FrameTypesCoverEveryHostCameraInTheOwnLayout) {
    HostReports(5.52, 8);
    services->cameraCount = 8;
    services->bigWindowCamera = 0;
    Bind(0);
    Bind(1, 0);
    session->SendFramesTypes();
    const auto items = WaitForItems(CMD_FRAMESTYPES);
    ASSERT_EQ(items.size(), 16u);
    EXPECT_EQ(items.at(23), 0u); // the large window's camera: full rate, colour
    EXPECT_EQ(items.at(24), 3u); // reduced rate, black and white
    EXPECT_EQ(items.at(151), 1u);
    EXPECT_EQ(items.at(152), 1u);
    for (uint32_t k = 2; k < 8; ++k) {
        EXPECT_EQ(items.at(23 + k), 1u) << k;
        EXPECT_EQ(items.at(151 + k), 0u) << k;
    }
}

// Catches every window being asked for in accelerated mode, where only the
// accelerated one may get pictures; and the single and quad layouts wanting
// windows outside them.
TEST_F(SessionSend, WantedFollowsAcceleratedModeAndLayout) {
    HostReports(5.52, 4);
    services->cameraCount = 4;
    for (int w = 0; w < 4; ++w) {
        Bind(w);
    }
    Window(2)->ModifyState([](VWndCameraState& s) { s.bAccelerated = 1; });
    struct Row {
        int layout;
        bool accelerated;
        std::vector<uint32_t> wanted;
    };
    services->bigWindowCamera = 1;
    services->quad = {0, 3, -1, -1};
    for (const Row& row : {Row{0, true, {0, 0, 1, 0}}, Row{1, false, {0, 1, 0, 0}}, Row{2, false, {1, 0, 0, 1}},
                           Row{0, false, {1, 1, 1, 1}}}) {
        SCOPED_TRACE(row.layout);
        services->layoutMode = row.layout;
        services->accelerated = row.accelerated;
        session->SendFramesTypes();
        ASSERT_TRUE(loop.RunUntil(
            [&] {
                int n = 0;
                for (const auto& f : host.ReceivedFrames()) {
                    n += f.Code() == CMD_FRAMESTYPES;
                }
                return n > 0;
            },
            5000));
        const auto items = WaitForItems(CMD_FRAMESTYPES);
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(items.at(151 + k), row.wanted[k]) << k;
        }
        host.CloseClient();
        StartSession("operator", "secret");
        HostReports(5.52, 4);
        for (int w = 0; w < 4; ++w) {
            Bind(w);
        }
        Window(2)->ModifyState([](VWndCameraState& s) { s.bAccelerated = 1; });
    }
}

// Catches wrong bytes in the commands that are not tagged items, and a PTZ
// command with an empty text that is not exactly 13 bytes.
TEST_F(SessionSend, SimpleCommandsCarryTheirFixedBytes) {
    session->SendPTZControl(7, 2, "");
    session->SendPTZControl(9, 1, "ab");
    session->SendEnableAlarm(true);
    session->SendEnableRecord(false);
    ASSERT_TRUE(host.WaitForFrames(4, 5000));
    std::vector<std::vector<uint8_t>> bodies;
    for (const testhost::HostFrame& f : host.ReceivedFrames()) {
        bodies.push_back(f.body);
    }
    EXPECT_EQ(bodies, (std::vector<std::vector<uint8_t>>{{25, 7, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0},
                                                         {25, 9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'},
                                                         {19, 1},
                                                         {57, 0}}));
}

// Catches camera settings sent for a window without a camera of this host,
// or with the option items out of their order.
TEST_F(SessionSend, CameraSettingsCarryTheWindowsOptionsInOrder) {
    services->groupMode = true;
    session->SendCameraSettings(3); // unbound: nothing
    HostReports(5.52, 4);
    Bind(3);
    Window(3)->ModifyState([](VWndCameraState& s) {
        s.nPictureOffset = -5;
        s.bSendEmail = 0;
    });
    session->SendCameraSettings(3);
    loop.RunUntil([&] { return LastFrameWithCode(CMD_CAMERASETTINGS) != nullptr; }, 5000);
    const testhost::HostFrame* frame = LastFrameWithCode(CMD_CAMERASETTINGS);
    ASSERT_NE(frame, nullptr);
    std::vector<uint32_t> tags;
    for (const auto& item : testhost::ParseItems(frame->body)) {
        tags.push_back(item.tag);
    }
    EXPECT_EQ(tags, (std::vector<uint32_t>{7, 14, 15, 16, 17, 25, 26, 27, 18, 28, 19, 20, 280, 281, 24, 11, 10}));
    const auto items = WaitForItems(CMD_CAMERASETTINGS);
    EXPECT_EQ(items.at(7), 3u);
    EXPECT_EQ(static_cast<int32_t>(items.at(280)), -5);
    EXPECT_EQ(items.at(26), 0u);
    const std::vector<int> codes = HostCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CMD_CAMERASETTINGS), 1);
}
