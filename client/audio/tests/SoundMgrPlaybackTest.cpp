#include "client/audio/tests/SoundMgrTestSupport.h"

#include "platform/sync/Event.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class PlaybackTest : public SoundMgrFixture {
protected:
    // Plays the device clock forward and lets the playback thread see what came back.
    void Play(uint32_t ms) {
        backend->AdvanceMs(ms);
        SyncPlayback();
    }

    std::vector<uint8_t> Tone8(size_t n) {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; ++i) {
            b[i] = static_cast<uint8_t>(0x80 + ((i / 10) % 2 ? 40 : -40));
        }
        return b;
    }
};

class PlaybackShutdownTest : public SoundMgrFixture {
protected:
    PlaybackShutdownTest() : SoundMgrFixture(plat::MemorySoundBackend::Options{}, ShortQuitWait()) {}
    static CSoundMgr::Options ShortQuitWait() {
        CSoundMgr::Options options;
        options.playbackQuitWaitMs = 50;
        return options;
    }
};

} // namespace

// Catches host audio of the three wire formats played out of order or in the wrong device format, and a
// format change that does not restart the device.
TEST_F(PlaybackTest, HostAudioOfEachFormatPlaysInOrder) {
    ASSERT_TRUE(mgr->StartPlayback(0, SOUND_FORMAT_PCM8));
    int opens = backend->WaveOutOpenCount();

    std::vector<uint8_t> pcm8 = Tone8(800);
    mgr->PlaySoundBlock(pcm8.data(), static_cast<int>(pcm8.size()), SOUND_FORMAT_PCM8);
    Play(100);

    std::vector<uint8_t> pcm16 = Pcm16Block(800, 0x0A0B);
    mgr->PlaySoundBlock(pcm16.data(), static_cast<int>(pcm16.size()), SOUND_FORMAT_PCM16);
    EXPECT_EQ(mgr->GetPlayFormat(), SOUND_FORMAT_PCM16);
    EXPECT_GT(backend->WaveOutOpenCount(), opens) << "the device was not reopened for 16-bit sound";
    Play(100);

    // GSM from a host is decoded to 8-bit and played as such.
    std::vector<uint8_t> gsm(kGsmSecondBytes);
    std::vector<uint8_t> tone = Tone8(8000);
    ASSERT_EQ(mgr->EncodeGsm(gsm.data(), kGsmSecondBytes, tone.data(), 8000), kGsmSecondBytes);
    std::vector<uint8_t> decoded(8000);
    ASSERT_EQ(mgr->DecodeGsm(decoded.data(), 8000, gsm.data(), kGsmSecondBytes), 8000);
    mgr->PlaySoundBlock(decoded.data(), 8000, SOUND_FORMAT_PCM8);
    Play(1000);

    std::vector<uint8_t> expected = pcm8;
    expected.insert(expected.end(), pcm16.begin(), pcm16.end());
    expected.insert(expected.end(), decoded.begin(), decoded.end());
    EXPECT_EQ(backend->Played(0), expected);
    EXPECT_EQ(mgr->PlaybackThread().GetHeldBlockCount(), 0u);
}

// Catches a second start with the same format testing the device again or waiting again, and a refused
// format leaving playback on.
TEST_F(PlaybackTest, StartPlaybackTwiceAndRefused) {
    ASSERT_TRUE(mgr->StartPlayback(0, SOUND_FORMAT_PCM16));
    EXPECT_EQ(Sleeps(), std::vector<uint32_t>{500});
    int opens = backend->WaveOutOpenCount();
    ASSERT_TRUE(mgr->StartPlayback(0, SOUND_FORMAT_PCM16));
    EXPECT_EQ(Sleeps(), std::vector<uint32_t>{500});
    EXPECT_EQ(backend->WaveOutOpenCount(), opens);

    mgr->StopPlayback();
    SyncPlayback();
    EXPECT_FALSE(mgr->IsPlaying());
    EXPECT_FALSE(mgr->StartPlayback(7, SOUND_FORMAT_PCM8)) << "no device 7";
    EXPECT_FALSE(mgr->IsPlaying());
    std::vector<uint8_t> block(800, 0x90);
    mgr->PlaySoundBlock(block.data(), 800, SOUND_FORMAT_PCM8);
    EXPECT_EQ(mgr->GetQueuedBlockCount(), 0) << "a block queued while not playing";
}

// Catches a drained device not asking the player for more, asking while flushing, and a wait posted while
// nothing plays.
TEST_F(PlaybackTest, DrainedDeviceAsksThePlayerForMore) {
    mgr->NotifyWhenPlayed(0);
    SyncPlayback();
    EXPECT_EQ(view->feeds.Count(), 0);

    ASSERT_TRUE(mgr->StartPlayback(0, SOUND_FORMAT_PCM8));
    std::vector<uint8_t> block(800, 0x90);
    mgr->PlaySoundBlock(block.data(), 800, SOUND_FORMAT_PCM8);
    Play(100);
    EXPECT_EQ(view->feeds.Count(), 1);

    mgr->NotifyWhenPlayed(0);
    SyncPlayback();
    EXPECT_EQ(view->feeds.Count(), 2);

    mgr->PlaySoundBlock(block.data(), 800, SOUND_FORMAT_PCM8);
    mgr->FlushPlayback();
    Play(100);
    EXPECT_EQ(view->feeds.Count(), 2) << "asked for more while flushing";
    EXPECT_EQ(mgr->PlaybackThread().GetHeldBlockCount(), 0u);
}

// Catches stopping playback leaving blocks with the device or the device open.
TEST_F(PlaybackTest, StopPlaybackFreesEverythingQueued) {
    ASSERT_TRUE(mgr->StartPlayback(0, SOUND_FORMAT_PCM16));
    std::vector<uint8_t> block = Pcm16Block(8000, 100);
    for (int i = 0; i < 3; ++i) {
        mgr->PlaySoundBlock(block.data(), static_cast<int>(block.size()), SOUND_FORMAT_PCM16);
    }
    EXPECT_EQ(mgr->GetQueuedBlockCount(), 3);
    mgr->StopPlayback();
    // The device hands its blocks back while the reset runs on the playback thread, so their notices
    // queue up behind the first sync; the second one runs after them.
    SyncPlayback();
    SyncPlayback();
    EXPECT_EQ(mgr->GetQueuedBlockCount(), 0);
    EXPECT_EQ(mgr->PlaybackThread().GetHeldBlockCount(), 0u);
    EXPECT_EQ(backend->OpenWaveOutCount(), 0);
}

// Catches the manager going away while its playback thread still runs and reports to it: the destructor
// must wait past its time limit until the thread has ended.
TEST_F(PlaybackShutdownTest, DestructorOutwaitsABusyPlaybackThread) {
    plat::Event release(true, false);
    plat::Event feeding(true, false);
    view->onFeed = [&] {
        feeding.Set();
        release.Wait(plat::INFINITE);
    };
    ASSERT_TRUE(mgr->StartPlayback(0, SOUND_FORMAT_PCM8));
    std::vector<uint8_t> block(800, 0x90);
    mgr->PlaySoundBlock(block.data(), 800, SOUND_FORMAT_PCM8);
    backend->AdvanceMs(100);
    ASSERT_EQ(feeding.Wait(5000), plat::WAIT_OBJECT_0);

    std::atomic<bool> gone{false};
    std::thread destroyer([&] {
        mgr.reset();
        gone = true;
    });
    plat::Sleep(300); // well past the 50 ms limit
    EXPECT_FALSE(gone.load());
    release.Set();
    destroyer.join();
    EXPECT_TRUE(gone.load());
}
