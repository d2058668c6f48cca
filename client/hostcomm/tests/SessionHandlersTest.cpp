#include "client/core/LogFile.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/SessionTexts.h"
#include "client/hostcomm/tests/FakeSessionOwners.h"
#include "client/hostcomm/tests/SessionTestSupport.h"
#include "client/video/Decompress.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/time/Tick.h"
#include "tools/testhost/JpegFrames.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

using hostcomm_test::FakeSessionOwners;
using hostcomm_test::SessionFixture;
using testhost::ItemWriter;

namespace {

// A session fed straight through its dispatcher, with the owners double installed.
class SessionHandlers : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        owners = std::make_shared<FakeSessionOwners>();
        SetSessionOwners(owners);
        MakeFedSession();
    }
    void TearDown() override {
        SetSessionOwners(nullptr);
        SessionFixture::TearDown();
    }
    void FeedRaw(uint8_t code, std::vector<uint8_t> data) {
        data.insert(data.begin(), code);
        session->OnReceiveCommand(nullptr, data.data(), static_cast<uint32_t>(data.size()));
    }
    void FeedPlayFrame(int32_t w, std::span<const uint8_t> header, std::span<const uint8_t> jpeg, uint8_t newFormat) {
        ItemWriter items;
        items.Byte(290, 1).Int(7, w).Byte(285, 1).Byte(287, newFormat).Binary(286, jpeg);
        if (!header.empty()) {
            items.Binary(288, header);
        }
        Feed(CMD_PLAYBACKFRAME, items);
    }
    std::array<int, 3> PlayMiddle(int w) {
        CVWnd& window = *Window(w);
        window.LockPlayBmp("test");
        const BITMAPINFOHEADER h = window.PlayHeader();
        const size_t at = (static_cast<size_t>(h.biHeight / 2) * h.biWidth + h.biWidth / 2) * 3;
        const std::array<int, 3> bgr{window.PlayBits()[at], window.PlayBits()[at + 1], window.PlayBits()[at + 2]};
        window.UnlockPlayBmp();
        return bgr;
    }

    std::shared_ptr<FakeSessionOwners> owners;
};

std::vector<uint8_t> PtzBody(uint32_t code, uint32_t camera, uint32_t statedLength, const std::string& text) {
    std::vector<uint8_t> body(12 + text.size());
    plat::StoreU32(body.data(), code);
    plat::StoreU32(body.data() + 4, camera);
    plat::StoreU32(body.data() + 8, statedLength);
    std::copy(text.begin(), text.end(), body.begin() + 12);
    return body;
}

} // namespace

// Catches alarms sent to the wrong window, or taken for cameras the host does not have.
TEST_F(SessionHandlers, AlarmsReachTheCameraWindowOfKnownCamerasOnly) {
    FeedRaw(CMD_ALARM_DETECTED, {2, 3});
    FeedRaw(CMD_ALARM_DETECTED, {4, 1}); // the host has cameras 0..3
    FeedRaw(CMD_ALARM_DETECTED, {1});    // cut short
    EXPECT_EQ(owners->alarms, (std::vector<std::pair<int, int>>{{2, 3}}));
}

// Catches settings and rights lost, taken into the wrong field, or copied into
// the view's menus in group mode.
TEST_F(SessionHandlers, HostSettingsAndRightsAreKeptAndCopiedOutsideGroupMode) {
    ItemWriter settings;
    settings.Byte(2, 1).Byte(3, 2).Byte(313, 1).Byte(318, 1);
    Feed(CMD_HOSTSETTINGS, settings);
    ItemWriter access;
    access.Byte(4, 1).Byte(279, 5).Byte(311, 1).Byte(316, 7).Byte(317, 1);
    Feed(CMD_ACCESSSETTINGS, access);

    const CHostInfo info = session->GetHostInfo();
    EXPECT_EQ(info.m_bHostSetting3, 2);
    EXPECT_EQ(info.m_bControlRight, 1);
    EXPECT_EQ(info.m_bOperatorAudioAccepted, 1);
    EXPECT_EQ(info.m_bAccess279, 5);
    EXPECT_EQ(info.m_bRecordingRight, 1);
    EXPECT_EQ(session->GetHostAudioPermission(), 1);
    ASSERT_EQ(owners->hostSettings.size(), 1u);
    EXPECT_EQ(owners->hostSettings[0].item3, 2);
    ASSERT_EQ(owners->accessSettings.size(), 1u);
    EXPECT_EQ(owners->accessSettings[0].item316, 7);

    services->groupMode = true;
    ItemWriter later;
    later.Byte(313, 0);
    Feed(CMD_HOSTSETTINGS, later);
    EXPECT_EQ(session->GetHostInfo().m_bControlRight, 0);
    EXPECT_EQ(owners->hostSettings.size(), 1u);
}

// Catches outputs written outside the 16 records or names longer than the record keeps.
TEST_F(SessionHandlers, OutputSettingsUseOutputsZeroToFifteen) {
    const std::string longName(200, 'n');
    struct Case {
        bool hasNumber;
        int32_t number;
        bool taken;
    } cases[] = {{true, 0, true}, {true, 15, true}, {true, 16, false}, {true, -1, false}, {false, 0, false}};
    for (const Case& c : cases) {
        owners->outputs.clear();
        ItemWriter items;
        if (c.hasNumber) {
            items.Int(327, c.number);
        }
        items.Text(325, longName).Byte(326, 1).Byte(329, 2);
        Feed(CMD_DIGOUTSETTINGS, items);
        ASSERT_EQ(owners->outputs.size(), c.taken ? 1u : 0u) << c.number;
        if (c.taken) {
            EXPECT_EQ(owners->outputs[0].name, std::string(131, 'n'));
            EXPECT_EQ(session->GetHostInfo().m_outputs[c.number].nState, 1);
            EXPECT_EQ(owners->outputs[0].flag, 2);
        }
    }
}

// Catches a PTZ request whose stated text length reads past the packet.
TEST_F(SessionHandlers, HostPtzRequestsAreQueuedWithTheirTextBoundedByThePacket) {
    FeedRaw(CMD_PTZCONTROL, PtzBody(7, 2, 4, "left"));
    FeedRaw(CMD_PTZCONTROL, PtzBody(8, 1, 100000, "up"));
    FeedRaw(CMD_PTZCONTROL, {1, 0, 0, 0, 2});
    ASSERT_EQ(owners->ptz.size(), 2u);
    EXPECT_EQ(owners->ptz[0].code, 7);
    EXPECT_EQ(owners->ptz[0].camera, 2);
    EXPECT_EQ(owners->ptz[0].text, "left");
    EXPECT_EQ(owners->ptz[1].text, "up");
}

// Catches a host's time-out end that is not shown or does not end the session.
TEST_F(SessionHandlers, DisconnectByTimeShowsBothTextsAndEnds) {
    loop.PumpPending();
    mainWindow.texts.clear();
    FeedRaw(CMD_DISCONNECTBYTIME, {});
    ASSERT_TRUE(WaitForMessage(WTM_DISCONNECT));
    ASSERT_TRUE(loop.RunUntil([&] { return mainWindow.texts.size() >= 2; }, 2000));
    EXPECT_EQ(mainWindow.texts[0], kConnectionTimeExpiredText);
    EXPECT_EQ(mainWindow.texts[1], kDisconnectedByHostText);
}

// Catches playback frames used while remote playback is off, a frame without
// a header not decoded with the last one, and a new format not rebuilding the decoder.
TEST_F(SessionHandlers, PlaybackFramesDecodeWithTheLastHeaderWhileActive) {
    const auto grey = testhost::MakeJpegFrame(320, 240, 90, 90, 90);
    const auto light = testhost::MakeJpegFrame(320, 240, 200, 200, 200);
    // One header that covers both frames, as a host's stream header does.
    const auto header = testhost::PictureHeader(320, 240, std::max(grey.size(), light.size()));
    FeedPlayFrame(1, header, grey, 0);
    EXPECT_TRUE(owners->playFrames.empty());

    session->SendStartRemotePlayback();
    FeedPlayFrame(1, header, grey, 0);
    ASSERT_EQ(owners->playFrames.size(), 1u);
    EXPECT_TRUE(owners->playFrames[0].present);
    EXPECT_EQ(owners->playFrames[0].window, 1);
    EXPECT_EQ(owners->currentCamera, 1);
    EXPECT_TRUE(hostcomm_test::Near(PlayMiddle(1), 90, 90, 90));
    const CDecompress* first = Window(1)->RemoteDecoder().get();

    FeedPlayFrame(1, {}, light, 0);
    EXPECT_TRUE(hostcomm_test::Near(PlayMiddle(1), 200, 200, 200));
    EXPECT_EQ(Window(1)->RemoteDecoder().get(), first);

    FeedPlayFrame(1, header, grey, 1);
    EXPECT_NE(Window(1)->RemoteDecoder().get(), first);
    EXPECT_TRUE(hostcomm_test::Near(PlayMiddle(1), 90, 90, 90));

    FeedPlayFrame(-1, {}, grey, 0);
    EXPECT_FALSE(owners->playFrames.back().present);

    owners->playbackOpen = false;
    FeedPlayFrame(1, header, grey, 0);
    EXPECT_EQ(owners->playFrames.size(), 4u);
}

// Catches a played picture decoded at the window's starting 320 x 240 instead
// of the size the host sent (a D1 recording shown at a quarter of its pixels,
// and never large enough to be dewarped), and a smaller format after it keeping
// the larger size.
TEST_F(SessionHandlers, PlaybackFramesKeepTheSizeTheHostSent) {
    session->SendStartRemotePlayback();
    for (const auto& [width, height] : {std::pair{704, 480}, std::pair{1280, 960}, std::pair{352, 240}}) {
        const auto jpeg = testhost::MakeJpegFrame(width, height, 60, 120, 180);
        FeedPlayFrame(2, testhost::PictureHeader(width, height, jpeg.size()), jpeg, 1);
        ASSERT_TRUE(Window(2)->LockPlayBmp("test"));
        const BITMAPINFOHEADER h = Window(2)->PlayHeader();
        Window(2)->UnlockPlayBmp();
        EXPECT_EQ(h.biWidth, width);
        EXPECT_EQ(std::abs(h.biHeight), height);
        EXPECT_EQ(h.biSizeImage, static_cast<uint32_t>(width * height * 3));
        EXPECT_TRUE(hostcomm_test::Near(PlayMiddle(2), 60, 120, 180)) << width;
    }
}

// Catches titles, modes or refused times not reaching the playback dialog.
TEST_F(SessionHandlers, PlaybackTitlesModesAndRefusedTimesReachTheDialog) {
    ItemWriter title;
    title.Int(7, 3).Text(8, std::string(40, 't'));
    Feed(CMD_RPLAYCAMTITLES, title);
    ItemWriter mode;
    mode.Int(291, 2);
    Feed(CMD_RPLAYMODE, mode);
    std::array<uint8_t, 16> time{};
    time[0] = 0xE0;
    time[1] = 0x07;
    ItemWriter bad;
    bad.SixteenBytes(292, time);
    Feed(CMD_RPLAYBADTIME, bad);

    ASSERT_EQ(owners->cameraNames.size(), 1u);
    EXPECT_EQ(owners->cameraNames[0], (std::pair<int, std::string>{3, std::string(30, 't')}));
    EXPECT_EQ(owners->playStates, std::vector<int>{2});
    ASSERT_EQ(owners->badTimes.size(), 1u);
    EXPECT_EQ(owners->badTimes[0], time);
}

// Catches a wrong archive result path or a speed measured in the wrong unit.
TEST_F(SessionHandlers, ArchiveProgressResultAndSpeedReachTheWizard) {
    plat::ScopedTickOverride clock(1'000'000);
    ItemWriter progress;
    progress.Int(298, 40);
    Feed(CMD_UPDATEARCPROG, progress);
    ItemWriter left;
    left.Text(299, "2 min");
    Feed(CMD_UPDATEARCTIMELEFT, left);
    ItemWriter failed;
    failed.Int(301, 3);
    Feed(CMD_ARCFINISHED, failed);
    ItemWriter done;
    done.Int(301, 0).Dword(302, 123456);
    Feed(CMD_ARCFINISHED, done); // sends the speed test now

    clock.Advance(2000);
    ItemWriter reply;
    reply.Int(304, 0).Dword(306, 100000);
    Feed(CMD_REPLYTESTSPEED, reply);
    ItemWriter otherStage;
    otherStage.Int(304, 1).Dword(306, 100000);
    Feed(CMD_REPLYTESTSPEED, otherStage);

    EXPECT_EQ(owners->progress, std::vector<int>{40});
    EXPECT_EQ(owners->statusTexts, std::vector<std::string>{"2 min"});
    EXPECT_EQ(owners->archiveErrors, std::vector<int>{3});
    EXPECT_EQ(owners->archiveSizes, std::vector<uint32_t>{123456});
    EXPECT_EQ(owners->rates, std::vector<uint32_t>{50000});

    // A reply from before the counter wrapped measures again instead of reporting.
    clock.Set(500);
    Feed(CMD_REPLYTESTSPEED, reply);
    EXPECT_EQ(owners->rates.size(), 1u);
}

// Catches filler or cut blocks written into the archive.
TEST_F(SessionHandlers, ArchiveBlocksAreTakenOnlyWhenTheirLengthMatches) {
    const std::vector<uint8_t> four{1, 2, 3, 4};
    struct Case {
        uint32_t stated;
        bool taken;
    } cases[] = {{4, true}, {8, false}, {2, false}, {0, false}};
    for (const Case& c : cases) {
        owners->blocks.clear();
        ItemWriter items;
        items.Dword(306, c.stated).Binary(307, four);
        Feed(CMD_ARCBLOCK, items);
        EXPECT_EQ(owners->blocks.size(), c.taken ? 1u : 0u) << c.stated;
    }
    ItemWriter good;
    good.Dword(306, 4).Binary(307, four);
    owners->wizardOpen = false;
    owners->blocks.clear();
    Feed(CMD_ARCBLOCK, good);
    EXPECT_TRUE(owners->blocks.empty());
}

// Catches a sound block sized from the host's stated length instead of its bytes.
TEST_F(SessionHandlers, SoundBlocksCarryTheBytesTheHostSent) {
    const std::vector<uint8_t> sixteen(16, 0x55);
    ItemWriter huge;
    huge.Dword(343, 0xF0000000).Binary(342, sixteen).Dword(359, 2);
    Feed(CMD_SOUNDBLOCK, huge);
    const std::vector<uint8_t> full(8000, 0x11);
    ItemWriter plain;
    plain.Binary(342, full);
    Feed(CMD_SOUNDBLOCK, plain);
    session->OnReceiveRaw(nullptr, sixteen.data(), 10);

    ASSERT_EQ(owners->audio.size(), 3u);
    EXPECT_EQ(owners->audio[0].first, sixteen);
    EXPECT_EQ(owners->audio[0].second, 2u);
    EXPECT_EQ(owners->audio[1].first, full);
    EXPECT_EQ(owners->audio[2].first.size(), 10u);
    EXPECT_EQ(owners->audio[2].second, 0u);
}

// Catches a camera switched off by the host that stays the large window's camera.
TEST_F(SessionHandlers, AdminCameraOffMovesTheLargeWindowToTheNextAssignedCamera) {
    services->cameraCount = 4;
    for (int w = 0; w < 4; ++w) {
        Window(w)->ModifyState([](VWndCameraState& s) { s.bAssigned = 1; });
    }
    services->bigWindowCamera = 0;
    ItemWriter off;
    off.Int(7, 0).Byte(10, 0);
    Feed(CMD_ADMINCAMERAON, off);
    EXPECT_FALSE(Window(0)->IsAssigned());
    EXPECT_EQ(Window(0)->GetState().bDisplayed, 0);
    EXPECT_EQ(services->bigWindowCamera.load(), 1);
}

// Catches a host that makes every window take a 4096 x 4096 picture (48 MiB
// each, ~3 GiB over 64 windows, live and played): the session's pictures stay
// within its budget, what passes it is refused with one log line, and frames
// that fit still show.
TEST_F(SessionHandlers, PictureMemoryStaysWithinTheSessionsBudget) {
    constexpr uint64_t kHuge = 4096u * 4096u * 3u;
    SessionEntryOptions options;
    options.hostName = "North";
    options.pictureBudgetBytes = 3 * kHuge; // three huge pictures
    session->SetEntryOptions(options);
    session->SendStartRemotePlayback();
    const std::vector<uint8_t> jpeg = testhost::MakeJpegFrame(16, 16, 90, 90, 90);
    const std::vector<uint8_t> huge = testhost::PictureHeader(4096, 4096, jpeg.size());
    const auto logSize = [] {
        std::ifstream log(g_ExceptionsLog.GetPath());
        return std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    };
    const std::string before = logSize();
    for (int w = 0; w < kWindows; ++w) {
        ItemWriter live;
        live.Int(7, w).Binary(288, huge).Binary(334, jpeg);
        Feed(CMD_VIDEOFRAME, live);
        FeedPlayFrame(w, huge, jpeg, 1);
    }
    uint64_t total = 0;
    int huge_ = 0;
    for (int w = 0; w < kWindows; ++w) {
        total += Window(w)->GetLiveSize() + Window(w)->GetPlaySize();
        huge_ += (Window(w)->GetLiveSize() == kHuge) + (Window(w)->GetPlaySize() == kHuge);
    }
    EXPECT_EQ(huge_, 3);
    EXPECT_LE(total, 3 * kHuge + 2 * kWindows * uint64_t{CVWnd::kInitialPictureBytes});
    const std::string added = logSize().substr(before.size());
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
    EXPECT_NE(added.find("North"), std::string::npos) << added;

    // A picture that fits the windows it has still shows.
    ItemWriter small;
    const std::vector<uint8_t> grey = testhost::MakeJpegFrame(320, 240, 150, 150, 150);
    small.Int(7, kWindows - 1).Binary(288, testhost::PictureHeader(320, 240, grey.size())).Binary(334, grey);
    Feed(CMD_VIDEOFRAME, small);
    EXPECT_TRUE(hostcomm_test::Near(hostcomm_test::MiddlePixel(*Window(kWindows - 1)), 150, 150, 150));
}
