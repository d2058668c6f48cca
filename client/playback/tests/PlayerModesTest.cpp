// Late blocks, gaps, the dialog hand-shake, single-recording mode, removals and pictures.
#include "client/playback/DecodedPicture.h"
#include "client/playback/tests/PlayerTestRig.h"

#include <gtest/gtest.h>

using namespace playertest;

namespace {

plat::SYSTEMTIME At(int s, int ms = 0) {
    return FromKey(Key(Time(10, 0, 0)) + int64_t{s} * kSpanSecond + int64_t{ms} * kSpanMs);
}

} // namespace

// Catches a player that shows every block however slow it is (falling behind the clock), or that drops
// blocks it had time for.
TEST(PlayerPacing, SlowShowingDropsBlocksAndTracksTheClock) {
    RecordedStore store(75, 100, 0, 40); // 3 s of blocks 40 ms apart
    PlayerRig rig(*store.rig.manager);
    const plat::SYSTEMTIME start = At(0);
    rig.player->GoToTime(&start, true);
    ASSERT_TRUE(rig.WaitShown(start));
    rig.view->ClearLog();
    rig.view->decodeCost = 15 * kSpanMs; // four windows: 60 ms per block
    rig.player->Play(0);
    ASSERT_TRUE(rig.WaitEnd());

    const std::vector<Shown> log = rig.view->Log();
    ASSERT_GE(log.size(), 20u);
    EXPECT_LT(log.size(), 60u) << "blocks due while the last one was shown must be dropped";
    int64_t lastKey = 0;
    for (const Shown& s : log) {
        const int64_t key = Key(rig.BlockTime(s.position));
        EXPECT_GT(key, lastKey);
        lastKey = key;
        const int64_t lag = (s.clock - log[0].clock) - (key - Key(start));
        EXPECT_LE(std::abs(lag), 140 * kSpanMs) << "shown block and clock drifted apart";
    }
}

// Catches a gap in a recording that freezes the shown time, or runs it at any pace but one second per
// second, and a gap that is waited out in one piece.
TEST(PlayerPacing, GapAdvancesTheTimeOneSecondPerSecond) {
    TempDir dir;
    RecordedStore store(0);
    store.Record(10, 1000, 5, 10000); // 10:00:xx blocks 0-4, ten quiet seconds, blocks at 15-19
    PlayerRig rig(*store.rig.manager);
    std::mutex lock;
    std::vector<std::pair<int64_t, int64_t>> samples; // clock, play time at each wait of one second
    rig.clock->SetOnWait([&](int64_t span) {
        if (span == kSpanSecond) {
            const int64_t playTime = Key(rig.player->GetPlayTime());
            std::lock_guard guard(lock);
            samples.emplace_back(rig.clock->now.load(), playTime);
        }
    });
    const plat::SYSTEMTIME start = store.rig.cameras.W(0).time; // set by the recording's last block
    const plat::SYSTEMTIME first = FromKey(Key(start) - 19 * kSpanSecond);
    rig.player->GoToTime(&first, true);
    ASSERT_TRUE(rig.WaitShown(first));
    const size_t ticksBefore = rig.view->dialog->Count(WTM_PLAYTIME);
    rig.player->Play(0);
    ASSERT_TRUE(rig.WaitEnd());
    // The hook uses the samples below, which go before the player's worker is joined.
    rig.clock->SetOnWait(nullptr);

    // The longest run of waits in which clock and play time both moved exactly one second.
    std::lock_guard guard(lock);
    size_t run = 0, best = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        const bool tick = samples[i].first - samples[i - 1].first == kSpanSecond &&
                          samples[i].second - samples[i - 1].second == kSpanSecond;
        run = tick ? run + 1 : 0;
        best = std::max(best, run);
    }
    EXPECT_GE(best, 8u) << "the gap should run on second by second";
    EXPECT_GE(Eventually([&] { return rig.view->dialog->Count(WTM_PLAYTIME) >= ticksBefore + 9; }), true);
}

// Catches a worker that stalls for good when the dialog does not answer the play-time notice.
TEST(PlayerPacing, HandshakeTimeoutGoesOn) {
    RecordedStore store(6);
    PlayerRig rig(*store.rig.manager);
    rig.view->playbackMode = true; // notices are posted; the dialog double never answers
    const plat::SYSTEMTIME start = At(0);
    rig.player->GoToTime(&start, true);
    ASSERT_TRUE(rig.WaitShown(start));
    const int64_t before = rig.clock->Now();
    rig.player->Play(1); // one block per step, none late
    ASSERT_TRUE(rig.WaitEnd());
    EXPECT_GE(rig.view->Log().size(), 7u);
    EXPECT_GE(rig.clock->Now() - before, 5 * 2000 * kSpanMs) << "each block waits for the dialog first";
    // The notices reach the dialog on its own loop, which a busy machine may hold back.
    EXPECT_TRUE(Eventually([&] { return rig.view->dialog->Count(WTM_PLAYTIME) >= 5u; }))
        << rig.view->dialog->Count(WTM_PLAYTIME) << " play-time notices";
}

// Catches a second single-recording reader that leaks the first, and a return to all recordings that
// does not come back paused to the time kept by the latest switch.
TEST(PlayerModes, SetRecordingTwiceThenRestore) {
    RecordedStore store(10);
    store.rig.clock.Advance(60000);
    store.Record(10);
    const std::vector<CRecording*> recordings = store.Recordings();
    ASSERT_EQ(recordings.size(), 2u);
    PlayerRig rig(*store.rig.manager);
    auto shownIn = [&](const CRecording* r) {
        return Eventually([&] {
            const CPlayPosition p = rig.player->GetPosition();
            return p.GetRecordingId() == r->GetId() && p.GetBlock() <= 1;
        });
    };

    const plat::SYSTEMTIME t5 = At(5);
    rig.player->GoToTime(&t5, true);
    ASSERT_TRUE(rig.WaitShown(t5));
    rig.player->SetRecording(recordings[0]);
    std::weak_ptr<CRecExtract> first = rig.player->GetCurrentReader();
    ASSERT_TRUE(shownIn(recordings[0]));
    const plat::SYSTEMTIME kept = rig.player->GetPlayTime();
    rig.player->SetRecording(recordings[1]);
    ASSERT_TRUE(shownIn(recordings[1]));
    EXPECT_TRUE(Eventually([&] { return first.expired(); })) << "the first single-recording reader lives on";

    rig.player->RestoreAllRecordings();
    ASSERT_TRUE(shownIn(recordings[0]));
    EXPECT_EQ(Key(rig.BlockTime(rig.player->GetPosition())), Key(kept));
    EXPECT_EQ(rig.player->GetState(), CPlayer::kPaused);
    EXPECT_EQ(rig.view->captions[0], "Camera 1");
}

// Catches a camera caption built from a missing name, which ended the player
// (an exception out of the caption loop) when it went back to all recordings:
// the stand-alone player opening a second file has no recordings of its own,
// and windows may outnumber the stored channels.
TEST(PlayerModes, CaptionsOnEveryCameraNamePath) {
    RecordedStore recorded(3);
    CRecManager empty;
    struct Case {
        const char* what;
        CRecManager& manager;
        int windows;
        std::map<int, std::string> captions; // of the windows checked
    };
    const Case cases[] = {
        {"no recordings of its own", empty, 4, {{0, ""}, {3, ""}}},
        {"windows past the channels", *recorded.rig.manager, 66, {{1, "Camera 2"}, {63, ""}, {65, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRig rig(c.manager, nullptr, false, c.windows);
        // An opened file first, as the stand-alone player has one.
        rig.player->SetRecording(recorded.Recordings().at(0));
        ASSERT_TRUE(Eventually([&] { return rig.player->GetPosition().GetRecordingId() != 0; }));
        EXPECT_NO_THROW(rig.player->RestoreAllRecordings());
        std::lock_guard guard(rig.view->lock);
        for (const auto& [window, caption] : c.captions) {
            EXPECT_EQ(rig.view->captions[window], caption) << "window " << window;
        }
    }
}

// Catches a removal notice for another file moving the player, and one for the shown file leaving it on
// a block that is gone.
TEST(PlayerModes, RemovalOfTheShownFileStepsOn) {
    RecordedStore store(30, 1);
    CRecording* r = store.Recordings().at(0);
    ASSERT_GE(r->GetFileCount(), 3);
    PlayerRig rig(*store.rig.manager);
    CRecFile* second = r->GetFile(1);
    const plat::SYSTEMTIME inSecond = *second->m_pStart;
    rig.player->GoToTime(&inSecond, true);
    ASSERT_TRUE(rig.WaitShown(inSecond));

    auto removeOldest = [&] {
        std::lock_guard guard(store.rig.manager->GetLock());
        const uint64_t id = r->GetFile(0)->GetId();
        r->DeleteOldestFile();
        return id;
    };
    rig.player->OnRecordingRemoved(r->GetId(), removeOldest());
    EXPECT_EQ(rig.view->stepCommands.load(), 0);
    EXPECT_EQ(rig.player->GetPosition().GetFileId(), second->GetId());

    CRecFile* third = r->GetFile(1);
    const size_t shows = rig.view->Log().size();
    rig.player->OnRecordingRemoved(r->GetId(), removeOldest());
    EXPECT_EQ(rig.view->stepCommands.load(), 1);
    ASSERT_TRUE(Eventually([&] { return rig.view->Log().size() > shows; }));
    EXPECT_EQ(rig.player->GetPosition().GetFileId(), third->GetId());
    EXPECT_EQ(rig.player->GetState(), CPlayer::kPaused);
}

// Catches a picture written while its window holds the lock, and a block without a frame that leaves
// the old picture standing or the tile uncleared.
TEST(PlayerPictures, LockTimeoutKeepsAndMissingFrameClears) {
    RecordedStore store(0);
    store.Record(6, 1000, -1, 0, [&](int s) { store.rig.cameras.count = s < 4 ? 4 : 3; });
    PlayerRig rig(*store.rig.manager);
    rig.view->layoutMode = 1;
    const plat::SYSTEMTIME t1 = At(1);
    rig.player->GoToTime(&t1, true);
    ASSERT_TRUE(rig.WaitShown(t1));
    CPlaybackPicture& picture = *rig.view->pictures[2];
    ASSERT_TRUE(picture.hasPicture);
    const std::vector<uint8_t> before = picture.frame;

    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        ASSERT_TRUE(picture.lock.Lock("test"));
        held = true;
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        picture.lock.Unlock();
    });
    while (!held.load()) {
        std::this_thread::yield();
    }
    rig.player->StepForward();
    ASSERT_TRUE(rig.WaitShown(At(2)));
    release = true;
    holder.join();
    EXPECT_TRUE(picture.hasPicture);
    EXPECT_EQ(picture.frame, before) << "the picture changed without its lock";
    EXPECT_NE(rig.view->pictures[1]->frame, before) << "the other windows go on";

    const int invalidations = rig.view->invalidations.load();
    ASSERT_TRUE(rig.view->pictures[3]->hasPicture);
    const plat::SYSTEMTIME t4 = At(4);
    rig.player->GoToTime(&t4, true);
    ASSERT_TRUE(rig.WaitShown(t4));
    EXPECT_FALSE(rig.view->pictures[3]->hasPicture);
    EXPECT_EQ(rig.view->invalidations.load(), invalidations + 1);
    EXPECT_TRUE(Eventually([&] { return rig.view->boxes[3]->Count(WTM_PLAYFRAME) >= 1; }));
}

// Catches a decoded frame whose header would size a buffer it does not describe.
TEST(PlayerPictures, DecodedHeaderChecks) {
    auto frame = [](uint32_t size, int32_t w, int32_t h, uint32_t image, size_t pixels) {
        BITMAPINFOHEADER hd{};
        hd.biSize = size;
        hd.biWidth = w;
        hd.biHeight = h;
        hd.biSizeImage = image;
        std::vector<uint8_t> f(kBitmapInfoHeaderSize + pixels);
        WriteLE(hd, std::span<uint8_t, kBitmapInfoHeaderSize>(f.data(), kBitmapInfoHeaderSize));
        return f;
    };
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
    };
    const Case cases[] = {
        {frame(40, 4, 2, 24, 24), true},       {frame(40, 4, -2, 24, 24), true},
        {frame(44, 4, 2, 24, 24), false},      {frame(40, 0, 2, 24, 24), false},
        {frame(40, 4097, 2, 24, 24), false},   {frame(40, 4, 4097, 24, 24), false},
        {frame(40, 4, 2, 1u << 30, 24), false}, {frame(40, 4, 2, 0, 0), false},
        {std::vector<uint8_t>(39), false},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER h{};
        EXPECT_EQ(ReadDecodedPicture(c.bytes, h), c.ok) << c.bytes.size();
    }
}
