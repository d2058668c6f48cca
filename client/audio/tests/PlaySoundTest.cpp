#include "client/audio/PlaySound.h"
#include "client/audio/tests/AudioTestSupport.h"
#include "platform/sound/AlsaSoundBackend.h"
#include "platform/sound/MemorySoundBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

class DrainSink : public IPlaybackDrainedSink {
public:
    void OnPlaybackDrained() override {
        if (onDrained) {
            onDrained();
        }
        drained.Add();
    }
    EventCounter drained;
    std::function<void()> onDrained;
};

std::vector<uint8_t> Bytes(size_t n, uint8_t value) {
    return std::vector<uint8_t>(n, value);
}

class PlaySoundTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(player.Start()); }
    void TearDown() override {
        player.PostThreadMessage(WTM_PLAYQUIT);
        EXPECT_TRUE(player.GetThread().Join(5000));
    }

    // Runs after everything posted to the thread so far.
    void Sync() { ASSERT_TRUE(RunsPosted(player.Handle())); }

    void OpenWith(const plat::WAVEFORMATEX* format) {
        player.SetDevice(0);
        player.SetFormat(format);
        Sync();
    }

    std::shared_ptr<plat::MemorySoundBackend> backend = std::make_shared<plat::MemorySoundBackend>();
    plat::ScopedSoundBackend scope{backend};
    const plat::WAVEFORMATEX pcm16 = plat::MakePcmFormat(8000, 16);
    DrainSink sink;
    CPlaySound player{&sink};
};

} // namespace

// Catches blocks played out of order, a drained report before the last block, or blocks never freed.
TEST_F(PlaySoundTest, PlaysQueuedBlocksInOrderThenReportsDrained) {
    OpenWith(&pcm16);
    ASSERT_EQ(backend->OpenWaveOutCount(), 1);
    std::vector<uint8_t> expected;
    for (uint8_t v : {1, 2, 3}) {
        auto block = Bytes(800, v); // 50 ms
        player.QueueBlock(block.data(), static_cast<int>(block.size()));
        expected.insert(expected.end(), block.begin(), block.end());
    }
    EXPECT_EQ(player.GetQueuedCount(), 3);
    backend->AdvanceMs(100);
    Sync();
    EXPECT_EQ(sink.drained.Count(), 0);
    EXPECT_EQ(player.GetQueuedCount(), 1);
    backend->AdvanceMs(50);
    ASSERT_TRUE(sink.drained.WaitFor(1));
    EXPECT_EQ(backend->Played(0), expected);
    EXPECT_EQ(player.GetQueuedCount(), 0);
    EXPECT_EQ(player.GetHeldBlockCount(), 0u);
}

// Catches a format record equal in the five fields closing the device, or a different one not reopening it.
TEST_F(PlaySoundTest, SetFormatReopensOnlyWhenAFieldDiffers) {
    OpenWith(&pcm16);
    struct Case {
        const char* name;
        std::function<void(plat::WAVEFORMATEX&)> change;
        int opens;
    };
    plat::WAVEFORMATEX records[4];
    const Case cases[] = {
        {"equal", [](plat::WAVEFORMATEX&) {}, 1},
        {"block align is not compared", [](plat::WAVEFORMATEX& f) { f.nBlockAlign = 7; }, 1},
        {"bits", [](plat::WAVEFORMATEX& f) { f = plat::MakePcmFormat(8000, 8); }, 2},
        {"rate", [](plat::WAVEFORMATEX& f) { f = plat::MakePcmFormat(16000, 8); }, 3},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records[i] = pcm16;
        c.change(records[i]);
        player.SetFormat(&records[i++]);
        Sync();
        EXPECT_EQ(backend->WaveOutOpenCount(), c.opens);
        EXPECT_EQ(backend->OpenWaveOutCount(), 1);
    }
}

// Catches blocks leaked by the stop sequence (reset, clear the list, close), whose notices arrive after the
// close.
TEST_F(PlaySoundTest, ResetThenCloseFreesEveryBlock) {
    OpenWith(&pcm16);
    for (uint8_t v : {1, 2, 3}) {
        auto block = Bytes(16000, v);
        player.QueueBlock(block.data(), static_cast<int>(block.size()));
    }
    EXPECT_EQ(player.GetHeldBlockCount(), 3u);
    player.PostThreadMessage(WTM_PLAYRESET);
    player.ClearQueue();
    player.PostThreadMessage(WTM_PLAYCLOSE);
    // The reset queues the blocks' notices, possibly behind the close and the first sync.
    Sync();
    Sync();
    EXPECT_EQ(player.GetHeldBlockCount(), 0u);
    EXPECT_EQ(player.GetQueuedCount(), 0);
    EXPECT_EQ(backend->OpenWaveOutCount(), 0);
    EXPECT_EQ(backend->QueuedWaveOutBlocks(), 0u);
    EXPECT_TRUE(backend->Played(0).empty());
}

// Catches WAIT not reporting an empty queue, or reporting one that still holds blocks.
TEST_F(PlaySoundTest, WaitReportsDrainedOnlyWhenNothingIsQueued) {
    player.PostThreadMessage(WTM_PLAYWAIT, 0);
    ASSERT_TRUE(sink.drained.WaitFor(1));

    OpenWith(&pcm16);
    auto block = Bytes(800, 9);
    player.QueueBlock(block.data(), 800);
    player.PostThreadMessage(WTM_PLAYWAIT, 0);
    Sync();
    EXPECT_EQ(sink.drained.Count(), 1);
    backend->AdvanceMs(50);
    ASSERT_TRUE(sink.drained.WaitFor(2));
}

// Catches an end that waits out every wait queued before it (three of 20 s
// each here), and a drained queue reported once the end was asked for.
TEST_F(PlaySoundTest, QuitCutsQueuedWaitsShort) {
    for (int i = 0; i < 3; ++i) {
        player.PostThreadMessage(WTM_PLAYWAIT, 20000);
    }
    const auto asked = std::chrono::steady_clock::now();
    player.RequestQuit();
    ASSERT_TRUE(player.GetThread().Join(15000));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(15));
    EXPECT_EQ(sink.drained.Count(), 0);
}

// Catches a block the device never took staying in the queue (and in memory) forever.
TEST_F(PlaySoundTest, BlockWithoutAnOpenDeviceIsDroppedAtOnce) {
    auto block = Bytes(800, 1);
    player.QueueBlock(block.data(), 800);
    EXPECT_EQ(player.GetQueuedCount(), 0);
    EXPECT_EQ(player.GetHeldBlockCount(), 0u);

    plat::WAVEFORMATEX refused = plat::MakeGsm610Format();
    OpenWith(&refused);
    EXPECT_EQ(backend->OpenWaveOutCount(), 0);
    player.QueueBlock(block.data(), 800);
    EXPECT_EQ(player.GetHeldBlockCount(), 0u);
}

// Catches a deadlock or lost block when the drained report queues more sound from the thread itself.
TEST_F(PlaySoundTest, DrainedReportMayQueueMoreSound) {
    OpenWith(&pcm16);
    auto more = Bytes(800, 7);
    sink.onDrained = [&] {
        if (sink.drained.Count() == 0) {
            player.QueueBlock(more.data(), 800);
        }
    };
    auto first = Bytes(800, 6);
    player.QueueBlock(first.data(), 800);
    backend->AdvanceMs(50);
    ASSERT_TRUE(sink.drained.WaitFor(1));
    Sync();
    EXPECT_EQ(player.GetQueuedCount(), 1);
    backend->AdvanceMs(50);
    ASSERT_TRUE(sink.drained.WaitFor(2));
    EXPECT_EQ(backend->Played(0).size(), 1600u);
}

// Catches the quit message leaving the device open or the thread running.
TEST_F(PlaySoundTest, QuitClosesTheDeviceAndEndsTheThread) {
    OpenWith(&pcm16);
    ASSERT_EQ(backend->OpenWaveOutCount(), 1);
    EXPECT_TRUE(player.TestDevice(0, &pcm16));
    EXPECT_FALSE(player.TestDevice(3, &pcm16));
    player.PostThreadMessage(WTM_PLAYQUIT);
    ASSERT_TRUE(player.GetThread().Join(5000));
    EXPECT_EQ(backend->OpenWaveOutCount(), 0);
}

// Catches the done emulation on ALSA never returning blocks (they would pile up and never drain).
TEST(PlaySoundAlsaTest, PlaysToTheNullDevice) {
    plat::ScopedSoundBackend scope(
        std::make_shared<plat::AlsaSoundBackend>(plat::AlsaSoundBackend::Options{true}));
    DrainSink sink;
    CPlaySound player(&sink);
    ASSERT_TRUE(player.Start());
    plat::WAVEFORMATEX pcm8 = plat::MakePcmFormat(8000, 8);
    player.SetDevice(plat::WAVE_MAPPER);
    player.SetFormat(&pcm8);
    ASSERT_TRUE(RunsPosted(player.Handle()));
    auto block = Bytes(400, 0x80); // 50 ms
    player.QueueBlock(block.data(), 400);
    player.QueueBlock(block.data(), 400);
    EXPECT_EQ(player.GetQueuedCount(), 2);
    ASSERT_TRUE(sink.drained.WaitFor(1));
    EXPECT_EQ(player.GetHeldBlockCount(), 0u);
    player.PostThreadMessage(WTM_PLAYQUIT);
    EXPECT_TRUE(player.GetThread().Join(5000));
}
