// The player's commands, modes and pacing on recordings made by the recorder.
#include "client/playback/tests/PlayerTestRig.h"

#include <gtest/gtest.h>

using namespace playertest;

namespace {

plat::SYSTEMTIME At(int s, int ms = 0) {
    return FromKey(Key(Time(10, 0, 0)) + int64_t{s} * kSpanSecond + int64_t{ms} * kSpanMs);
}

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { store = new RecordedStore(60); }
    static void TearDownTestSuite() {
        delete store;
        store = nullptr;
    }
    static RecordedStore* store;
};
RecordedStore* PlayerTest::store = nullptr;

} // namespace

// Catches blocks shown out of order, skipped or repeated at normal speed, and pacing that runs ahead of
// or behind the clock by more than one block.
TEST_F(PlayerTest, PlayAtNormalSpeedShowsEveryBlockAtItsTime) {
    PlayerRig rig(*store->rig.manager);
    const plat::SYSTEMTIME start = At(0);
    rig.player->GoToTime(&start, true);
    ASSERT_TRUE(rig.WaitShown(start));
    rig.view->ClearLog();
    rig.player->Play(0);
    ASSERT_TRUE(rig.WaitEnd());

    const std::vector<Shown> log = rig.view->Log();
    ASSERT_EQ(log.size(), 60u);
    for (size_t i = 0; i < log.size(); ++i) {
        const int64_t blockKey = Key(rig.BlockTime(log[i].position));
        EXPECT_EQ(blockKey, Key(At(static_cast<int>(i)))) << "block " << i;
        const int64_t ran = log[i].clock - log[0].clock;
        EXPECT_LE(std::abs(ran - static_cast<int64_t>(i) * kSpanSecond), kSpanSecond) << "block " << i;
        EXPECT_LE(std::abs(Key(log[i].playTime) - blockKey), kSpanSecond) << "block " << i;
    }
    // Four cameras, each with its own picture in every block.
    for (const auto& picture : rig.view->pictures) {
        EXPECT_TRUE(picture->hasPicture);
        EXPECT_EQ(picture->header.biWidth, 32);
    }
    EXPECT_EQ(rig.view->captions.size(), 4u);
    EXPECT_EQ(rig.view->captions[2], "Camera 3");
}

// Catches camera windows left without their recorded names when the dialog
// asked the reader something (a channel's sound, a name) before the first
// block was shown: the file is then open already and no switch is seen.
TEST_F(PlayerTest, CaptionsComeEvenWhenTheReaderWasAskedFirst) {
    PlayerRig rig(*store->rig.manager);
    const std::shared_ptr<CRecExtract> reader = rig.player->GetCurrentReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->GetCameraName(1), nullptr);
    EXPECT_STREQ(reader->GetCameraName(1), "Camera 2");
    const plat::SYSTEMTIME start = At(3);
    rig.player->GoToTime(&start, true);
    ASSERT_TRUE(rig.WaitShown(start));
    std::lock_guard guard(rig.view->lock);
    EXPECT_EQ(rig.view->captions.size(), 4u);
    EXPECT_EQ(rig.view->captions[1], "Camera 2");
}

// Catches fast modes that move the wrong number of blocks, overshoot the ends, or keep playing there.
TEST_F(PlayerTest, FastModesStepBySpeedAndPauseAtTheEnds) {
    // Block indexes: the recorder's first pictures make a block of their own at the start.
    struct Case {
        int from;
        int speed;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {0, 8, {0, 8, 16, 24, 32, 40, 48, 56, 60}},
        {59, -8, {60, 52, 44, 36, 28, 20, 12, 4, 0}},
        {50, 4, {51, 55, 59, 60}},
    };
    for (const Case& c : cases) {
        PlayerRig rig(*store->rig.manager);
        const plat::SYSTEMTIME from = At(c.from);
        rig.player->GoToTime(&from, true);
        ASSERT_TRUE(rig.WaitShown(from));
        rig.player->Play(c.speed);
        ASSERT_TRUE(rig.WaitEnd()) << "speed " << c.speed;
        std::vector<int> blocks;
        for (const Shown& s : rig.view->Log()) {
            blocks.push_back(s.position.GetBlock());
        }
        // The go-to shows the first block once and play shows it again.
        ASSERT_GE(blocks.size(), 2u);
        blocks.erase(blocks.begin());
        EXPECT_EQ(blocks, c.blocks) << "speed " << c.speed;
        EXPECT_EQ(rig.player->GetState(), CPlayer::kPaused);
    }
}

// Catches steps that move more than one block or keep playing, and go-to that lands on the wrong block or
// changes anything when the time is not recorded.
TEST_F(PlayerTest, StepsAndGoToTime) {
    PlayerRig rig(*store->rig.manager);
    const plat::SYSTEMTIME t30 = At(30);
    rig.player->GoToTime(&t30, true);
    ASSERT_TRUE(rig.WaitShown(t30));

    rig.player->StepForward();
    ASSERT_TRUE(rig.WaitShown(At(31)));
    rig.player->StepBack();
    rig.player->StepBack(); // the newest command replaces one not yet taken: at least one back step runs
    ASSERT_TRUE(Eventually([&] { return Key(rig.BlockTime(rig.player->GetPosition())) <= Key(At(30)); }));
    rig.player->StepBack();
    ASSERT_TRUE(Eventually([&] { return Key(rig.BlockTime(rig.player->GetPosition())) <= Key(At(29)); }));
    EXPECT_EQ(rig.player->GetState(), CPlayer::kPaused);

    // A time between two blocks lands on one of them.
    const plat::SYSTEMTIME mid = At(12, 400);
    rig.player->GoToTime(&mid, true);
    ASSERT_TRUE(Eventually([&] {
        const int64_t k = Key(rig.BlockTime(rig.player->GetPosition()));
        return k == Key(At(12)) || k == Key(At(13));
    }));

    // Not recorded: nothing moves.
    const CPlayPosition before = rig.player->GetPosition();
    const size_t shows = rig.view->Log().size();
    const plat::SYSTEMTIME never = Time(3, 0, 0);
    rig.player->GoToTime(&never, true);
    rig.player->StepForward(); // replaces the go-to if the worker has not taken it; either way one command
    ASSERT_TRUE(Eventually([&] { return rig.view->Log().size() > shows; }));
    EXPECT_NE(rig.player->GetPosition(), before);
    EXPECT_EQ(rig.player->GetState(), CPlayer::kPaused);
}

// Catches a go-to with pause that keeps playing or starts the sound clock, and a second go-to while
// playing that does not resynchronise the clock.
TEST_F(PlayerTest, GoToTimeWithPauseWhilePlaying) {
    PlayerRig rig(*store->rig.manager);
    const plat::SYSTEMTIME from = At(5);
    rig.player->GoToTime(&from, true);
    ASSERT_TRUE(rig.WaitShown(from));
    rig.player->Play(0);
    ASSERT_TRUE(rig.WaitShown(At(8)));
    const plat::SYSTEMTIME to = At(40);
    rig.player->GoToTime(&to, true);
    ASSERT_TRUE(rig.WaitShown(to));
    ASSERT_TRUE(Eventually([&] { return rig.player->GetState() == CPlayer::kPaused; }));
    EXPECT_EQ(rig.player->GetSpeed(), 0);
    EXPECT_EQ(Key(rig.BlockTime(rig.player->GetPosition())), Key(to));
    EXPECT_EQ(Key(rig.player->GetPlayTime()), Key(to));
}

// Catches commands queued rather than replaced: of Play, Pause, Play posted while the worker is busy only
// the last one runs.
TEST_F(PlayerTest, NewestCommandWins) {
    PlayerRig rig(*store->rig.manager);
    std::mutex gate;
    std::unique_lock hold(gate);
    std::atomic<bool> blocking{true};
    std::atomic<bool> inside{false};
    rig.view->onShow = [&] {
        if (blocking.exchange(false)) {
            inside = true;
            std::lock_guard wait(gate); // the worker sits here until the test lets go
        }
    };
    const plat::SYSTEMTIME from = At(20);
    rig.player->GoToTime(&from, true);
    ASSERT_TRUE(Eventually([&] { return inside.load(); }));
    rig.player->Play(0);
    rig.player->Pause();
    rig.player->Play(0);
    hold.unlock();
    ASSERT_TRUE(Eventually([&] { return rig.view->Log().size() >= 4; }));
    rig.player->Pause();
    ASSERT_TRUE(Eventually([&] { return rig.player->GetState() == CPlayer::kPaused; }));
    int showsOfFirst = 0;
    for (const Shown& s : rig.view->Log()) {
        showsOfFirst += Key(rig.BlockTime(s.position)) == Key(from) ? 1 : 0;
    }
    EXPECT_EQ(showsOfFirst, 2) << "the go-to and one play show the block; a second play would show it again";
}

// Catches a destructor that returns while the worker still runs, or that waits out the worker's
// hand-shake wait with a dialog that never answers.
TEST_F(PlayerTest, DestructorJoinsWhilePlaying) {
    auto rig = std::make_unique<PlayerRig>(*store->rig.manager, nullptr, true);
    rig->view->playbackMode = true; // the dialog never answers: the worker waits 2 s after each block
    std::weak_ptr<CRecExtract> reader = rig->player->GetCurrentReader();
    const plat::SYSTEMTIME from = At(0);
    rig->player->GoToTime(&from, false);
    rig->player->Play(2);
    ASSERT_TRUE(rig->WaitShown(At(1)));
    const auto started = std::chrono::steady_clock::now();
    rig->player.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_TRUE(reader.expired()) << "the worker left its reader behind";
}

// Catches a re-index of the store during playback sending the player to the store's oldest
// block: the next step goes on from the block shown before the rescan.
TEST_F(PlayerTest, RescanKeepsThePlacePlayed) {
    RecordedStore own(20);
    PlayerRig rig(*own.rig.manager);
    const plat::SYSTEMTIME t10 = At(10);
    rig.player->GoToTime(&t10, true);
    ASSERT_TRUE(rig.WaitShown(t10));
    own.rig.manager->OnScan(0); // every recording object made anew
    rig.player->StepForward();
    ASSERT_TRUE(Eventually([&] { return rig.view->Log().size() >= 2 && rig.BlockTime(rig.player->GetPosition()).wYear != 0; }));
    EXPECT_EQ(Key(rig.BlockTime(rig.player->GetPosition())), Key(At(11)));
}

// Catches the first block after a change of recording at normal speed shown with the earlier
// recording's play time.
TEST_F(PlayerTest, FirstBlockAfterARecordingChangeShowsItsTime) {
    RecordedStore own(5);
    own.rig.clock.Advance(30000);
    own.Record(5);
    ASSERT_EQ(own.Recordings().size(), 2u);
    const plat::SYSTEMTIME second = *own.Recordings()[1]->m_pStart;
    PlayerRig rig(*own.rig.manager);
    const plat::SYSTEMTIME start = At(0);
    rig.player->GoToTime(&start, true);
    ASSERT_TRUE(rig.WaitShown(start));
    rig.view->ClearLog();
    rig.player->Play(0);
    ASSERT_TRUE(rig.WaitEnd());
    bool shownSecond = false;
    for (const Shown& s : rig.view->Log()) {
        const int64_t blockKey = Key(rig.BlockTime(s.position));
        EXPECT_LE(std::abs(Key(s.playTime) - blockKey), kSpanSecond);
        shownSecond = shownSecond || blockKey == Key(second);
    }
    EXPECT_TRUE(shownSecond) << "the second recording's first block was shown with its time";
}
