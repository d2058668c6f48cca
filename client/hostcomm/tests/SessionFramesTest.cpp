#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/tests/SessionTestSupport.h"
#include "client/video/Decompress.h"
#include "tools/testhost/JpegFrames.h"

#include <algorithm>

using hostcomm_test::MiddlePixel;
using hostcomm_test::Near;
using hostcomm_test::SessionFixture;
using testhost::HostSession;
using testhost::ItemWriter;

namespace {

class SessionSetUp : public SessionFixture {
protected:
    // Logs in against a scripted host and waits until the session is ready.
    void LogIn(HostSession::Script script, bool frameAck = false) {
        hostSide = std::make_unique<HostSession>(host, script);
        StartSession(script.user, script.password, frameAck);
        ASSERT_TRUE(hostSide->SendHostVersion());
    }
    std::vector<uint32_t> ItemTags(const testhost::HostFrame& frame) const {
        std::vector<uint32_t> tags;
        for (const auto& item : testhost::ParseItems(frame.body)) {
            tags.push_back(item.tag);
        }
        return tags;
    }
    void SendFrame(int32_t camera, std::span<const uint8_t> header, std::span<const uint8_t> data) {
        ItemWriter items;
        items.Int(7, camera).Binary(288, header).Binary(334, data);
        ASSERT_TRUE(host.SendItems(CMD_VIDEOFRAME, items));
    }
    bool WaitForColour(int b, int g, int r) {
        return loop.RunUntil([&] { return Near(MiddlePixel(*Window(0)), b, g, r); }, 5000);
    }

    std::unique_ptr<HostSession> hostSide;
};

// Frames fed straight into the dispatcher, as the engine hands them over.
class SessionFrames : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        MakeFedSession();
    }
    void FeedFrame(int32_t camera, int width, int height, uint8_t shade) {
        const std::vector<uint8_t> jpeg = testhost::MakeJpegFrame(width, height, shade, shade, shade);
        ItemWriter frame;
        frame.Int(7, camera).Binary(288, testhost::PictureHeader(width, height, jpeg.size())).Binary(334, jpeg);
        Feed(CMD_VIDEOFRAME, frame);
    }
};

} // namespace

// Catches a wrong set-up order after the login (system information, each
// camera in turn, then 152, the frame request and the ready message).
TEST_F(SessionSetUp, AcceptedLoginAsksForEveryCameraThenStartsFrames) {
    LogIn({.version = 5.52, .cameraCount = 4, .webFlag = 1});
    ASSERT_TRUE(WaitForMessage(WTM_CONNECT));
    EXPECT_EQ(mainWindow.Find(WTM_CONNECT)->lParam, session->ClientParam());
    ASSERT_TRUE(host.WaitForFrames(8, 5000));
    EXPECT_EQ(HostCodes(), (std::vector<int>{CMD_USERLOGIN, CMD_GETSYSINFO, CMD_GETCAMERAINFO, CMD_GETCAMERAINFO,
                                             CMD_GETCAMERAINFO, CMD_GETCAMERAINFO, 152, CMD_STARTSENDINGFRAMES}));
    int asked = 0;
    for (const testhost::HostFrame& f : host.ReceivedFrames()) {
        if (f.Code() == CMD_GETCAMERAINFO) {
            const auto items = testhost::ParseItems(f.body);
            EXPECT_EQ(testhost::ItemU32(*testhost::FindItem(items, 7)), static_cast<uint32_t>(asked++));
            EXPECT_EQ(testhost::ItemU32(*testhost::FindItem(items, 21)), 5000u);
        }
    }
    const testhost::HostFrame* start = LastFrameWithCode(CMD_STARTSENDINGFRAMES);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(ItemTags(*start), (std::vector<uint32_t>{23, 151, 24, 152, 25, 153, 26, 154}));
    // Window 0 became the large window's camera: full rate; the others reduced.
    const auto items = testhost::ParseItems(start->body);
    EXPECT_EQ(testhost::ItemU32(*testhost::FindItem(items, 23)), 0u);
    EXPECT_EQ(testhost::ItemU32(*testhost::FindItem(items, 24)), 2u);
    EXPECT_EQ(testhost::ItemU32(*testhost::FindItem(items, 151)), 1u);

    EXPECT_EQ(services->cameraCount.load(), 4);
    EXPECT_EQ(Window(2)->GetCameraName(), "Lobby 2");
    EXPECT_EQ(Window(2)->GetHostName(), "North");
    EXPECT_EQ(Window(2)->GetSession().get(), static_cast<CVWndSession*>(session.get()));
    EXPECT_TRUE(mainWindow.HasText("Connection accepted 4 cameras."));
    // IP cameras with a web page: the main view is told for each window.
    std::vector<plat::WPARAM> webPages;
    for (const plat::Message& m : mainWindow.messages) {
        if (m.message == WTM_CAMERASETTINGS) {
            webPages.push_back(m.wParam);
        }
    }
    EXPECT_EQ(webPages, (std::vector<plat::WPARAM>{0, 1, 2, 3}));
    EXPECT_TRUE(session->IsLoggedIn());
    EXPECT_EQ(session->GetSystemId(), 4711u);
}

// Catches a host check that goes on to frames instead of reporting the host
// online, storing its cameras in the directory and ending.
TEST_F(SessionSetUp, HostCheckReportsOnlineAndEnds) {
    services->hostCheck = true;
    LogIn({.version = 5.52, .cameraCount = 4});
    ASSERT_TRUE(WaitForMessage(WTM_HOSTONLINE));
    ASSERT_TRUE(WaitForMessage(WTM_DISCONNECT));
    EXPECT_EQ(LastFrameWithCode(CMD_STARTSENDINGFRAMES), nullptr);
    EXPECT_FALSE(mainWindow.Has(WTM_CONNECT));
    std::lock_guard lock(services->mutex);
    EXPECT_EQ(services->storedRecords.size(), 4u);
    EXPECT_EQ(Window(0)->GetHostCamera(), -1); // windows are left alone in a check
}

// Catches live frames that do not reach the window's picture, are not
// acknowledged with the frame acknowledgement, or where a bad frame costs the
// good picture or the session.
TEST_F(SessionSetUp, LiveFramesReplaceThePictureAndBadOnesLeaveIt) {
    LogIn({.version = 5.52, .cameraCount = 1}, true);
    ASSERT_TRUE(WaitForMessage(WTM_CONNECT));

    const auto blue = testhost::MakeJpegFrame(704, 480, 200, 40, 40);
    const auto red = testhost::MakeJpegFrame(704, 480, 40, 40, 200);
    ASSERT_TRUE(host.StreamFrames(2, 0, 704, 480, blue));
    ASSERT_TRUE(WaitForColour(200, 40, 40));
    ASSERT_TRUE(host.StreamFrames(1, 0, 704, 480, red));
    ASSERT_TRUE(WaitForColour(40, 40, 200));
    EXPECT_TRUE(session->AreFramesArriving());

    // Each one broken another way; none may replace the red picture.
    const auto green = testhost::MakeJpegFrame(704, 480, 40, 200, 40);
    const std::vector<uint8_t> cut(green.begin(), green.begin() + static_cast<ptrdiff_t>(green.size() / 2));
    std::vector<uint8_t> shortHeader = testhost::PictureHeader(704, 480, green.size());
    shortHeader.resize(39);
    SendFrame(0, testhost::PictureHeader(704, 480, green.size()), cut);
    SendFrame(0, testhost::PictureHeader(704, 480, cut.size() + 100000), cut);
    SendFrame(0, shortHeader, green);
    SendFrame(0, testhost::PictureHeader(0, 480, green.size()), green);
    SendFrame(0, testhost::PictureHeader(704, -480, green.size()), green);
    SendFrame(0, testhost::PictureHeader(5000, 5000, green.size()), green);
    SendFrame(70, testhost::PictureHeader(704, 480, green.size()), green);
    // All but the last (no window) are acknowledged: 3 good + 6 broken.
    const auto acks = [&] {
        const std::vector<int> codes = HostCodes();
        return std::count(codes.begin(), codes.end(), CMD_RECEIVED_FRAME);
    };
    ASSERT_TRUE(loop.RunUntil([&] { return acks() >= 9; }, 5000));
    loop.RunFor(100);
    EXPECT_EQ(acks(), 9);
    EXPECT_TRUE(Near(MiddlePixel(*Window(0)), 40, 40, 200));
    EXPECT_EQ(Window(0)->GetLiveSize(), CVWnd::kInitialPictureBytes);

    // Still alive: the next good frame shows.
    ASSERT_TRUE(host.StreamFrames(1, 0, 704, 480, green));
    ASSERT_TRUE(WaitForColour(40, 200, 40));
    EXPECT_FALSE(mainWindow.Has(WTM_DISCONNECT));
}

// Catches a decoder rebuilt on every frame or never, and a live picture that
// does not grow for a larger frame, or grows (or shrinks) when it need not.
TEST_F(SessionFrames, PictureGrowsOnlyForLargerFramesAndTheDecoderFollowsTheFormat) {
    FeedFrame(0, 320, 240, 90);
    ASSERT_NE(Window(0)->LiveDecoder(), nullptr);
    EXPECT_EQ(Window(0)->LiveHeader().biWidth, 320);

    FeedFrame(0, 704, 480, 120);
    CDecompress* second = Window(0)->LiveDecoder().get();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetInHeader().biWidth, 704);
    EXPECT_EQ(Window(0)->GetLiveSize(), 1013760u);
    EXPECT_EQ(Window(0)->LiveHeader().biSizeImage, 1013760u);
    FeedFrame(0, 704, 480, 130);
    EXPECT_EQ(Window(0)->LiveDecoder().get(), second);
    EXPECT_TRUE(Near(MiddlePixel(*Window(0)), 130, 130, 130));

    FeedFrame(0, 720, 576, 140);
    EXPECT_EQ(Window(0)->GetLiveSize(), 1244160u);
    EXPECT_EQ(Window(0)->LiveHeader().biHeight, 576);
    FeedFrame(0, 704, 480, 150);
    EXPECT_EQ(Window(0)->GetLiveSize(), 1244160u);
    EXPECT_TRUE(Near(MiddlePixel(*Window(0)), 150, 150, 150));
}

// Catches frames and camera settings for cameras outside 0..63 touching a
// window or a record, and the camera item of frames not following the flag.
TEST_F(SessionFrames, CameraNumbersMapThroughTheFlagAndOutsideOnesAreIgnored) {
    ItemWriter settings;
    settings.Int(7, 70).Text(8, "Far");
    Feed(CMD_CAMERASETTINGS, settings);
    HostCameraRecord record;
    EXPECT_FALSE(session->GetCameraRecord(70, record));
    for (int w = 0; w < kWindows; ++w) {
        EXPECT_EQ(Window(w)->GetCameraName(), "");
    }

    ItemWriter flag;
    flag.Int(1, 4).Byte(356, 1);
    Feed(CMD_SYSTEMINFO, flag);
    ASSERT_EQ(session->GetFrameCameraItemFlag(), 1);
    // Only item 7 (= 2): item 355 is absent, so the camera is 0.
    FeedFrame(2, 320, 240, 60);
    EXPECT_NE(Window(0)->LiveDecoder(), nullptr);
    EXPECT_EQ(Window(2)->LiveDecoder(), nullptr);

    const std::vector<uint8_t> jpeg = testhost::MakeJpegFrame(320, 240, 9, 9, 9);
    ItemWriter frame;
    frame.Int(355, -3).Binary(288, testhost::PictureHeader(320, 240, jpeg.size())).Binary(334, jpeg);
    Feed(CMD_VIDEOFRAME, frame);
    EXPECT_TRUE(Near(MiddlePixel(*Window(0)), 60, 60, 60));
}

// Catches a legacy two-part header shorter than its format block being read
// past its end, and a good one not decoded into the window's picture size.
TEST_F(SessionFrames, TwoPartFramesNeedTheWholeHeader) {
    const std::vector<uint8_t> jpeg = testhost::MakeJpegFrame(352, 288, 70, 70, 70);
    std::vector<uint8_t> header = {0, 0, 0};
    testhost::AppendU32(header, static_cast<uint32_t>(jpeg.size()));
    testhost::AppendU32(header, 1);
    const std::vector<uint8_t> format = testhost::PictureHeader(352, 288, jpeg.size());
    header.insert(header.end(), format.begin(), format.end());
    testhost::AppendU32(header, 0);
    ASSERT_EQ(header.size(), 55u);

    const std::vector<uint8_t> shortHeader(header.begin(), header.end() - 1);
    session->OnReceiveTwoPart(nullptr, shortHeader.data(), 54, jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    EXPECT_EQ(Window(0)->LiveDecoder(), nullptr);

    session->OnReceiveTwoPart(nullptr, header.data(), 55, jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    EXPECT_NE(Window(0)->LiveDecoder(), nullptr);
    EXPECT_EQ(Window(0)->LiveHeader().biWidth, 320); // scaled into the window's picture
    EXPECT_TRUE(Near(MiddlePixel(*Window(0)), 70, 70, 70));
}
