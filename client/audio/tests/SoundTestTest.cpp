#include "client/audio/WaveFile.h"
#include "client/audio/tests/SoundMgrTestSupport.h"
#include "platform/file/KnownFolders.h"
#include "platform/messages/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class SoundTestTest : public SoundMgrFixture {
protected:
    SoundTestTest() = default;
    explicit SoundTestTest(uint32_t testTimeoutMs)
        : SoundMgrFixture(plat::MemorySoundBackend::Options{}, TimeoutOf(testTimeoutMs)) {}
    static CSoundMgr::Options TimeoutOf(uint32_t ms) {
        CSoundMgr::Options options;
        options.testTimeoutMs = ms;
        return options;
    }

    bool WaitForMessage(plat::UINT message, uint32_t timeoutMs = 5000) {
        return loop.RunUntil([&] { return window.Count(message) > 0; }, timeoutMs);
    }

    plat::MessageLoop loop;
    NotifyWindow window;
};

class SoundTestTimeoutTest : public SoundTestTest {
protected:
    SoundTestTimeoutTest() : SoundTestTest(1000) {}
};

} // namespace

// Catches a test that records more or less than five blocks, sends test sound to the hosts or a
// recording, does not play what it recorded, or never reports its end.
TEST_F(SoundTestTest, RecordsFiveBlocksPlaysThemAndReports) {
    ASSERT_EQ(mgr->StartSoundTest(window.GetTargetId(), 0, 0, 5, 2, 40), 0);
    EXPECT_TRUE(mgr->IsTestMode());
    EXPECT_EQ(board->lastChannel, 2);
    EXPECT_EQ(board->lastVolume, 40);

    std::vector<uint8_t> expected;
    for (int16_t i = 1; i <= 7; ++i) {
        std::vector<uint8_t> block = Pcm16Block(8000, static_cast<int16_t>(i * 100));
        Capture(SOUND_FORMAT_PCM16, block);
        if (i <= 5) {
            expected.insert(expected.end(), block.begin(), block.end());
        }
    }
    EXPECT_EQ(view->CapturedCount(), 0u);
    EXPECT_EQ(recorder->Count(), 0u);
    ASSERT_TRUE(WaitForMessage(WTM_SOUNDTESTPLAY));
    EXPECT_EQ(window.Count(WTM_SOUNDTESTDONE), 0u);

    CWaveFile file;
    ASSERT_EQ(file.Open(CSoundMgr::SoundFilePath("Test.wav"), nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(file.GetSize(), 80000u);
    EXPECT_EQ(file.GetFormat()->wBitsPerSample, 16);
    EXPECT_EQ(file.GetFormat()->nSamplesPerSec, 8000u);
    EXPECT_EQ(mgr->GetPlayFormat(), SOUND_FORMAT_PCM16);

    backend->AdvanceMs(5000);
    ASSERT_TRUE(WaitForMessage(WTM_SOUNDTESTDONE));
    EXPECT_FALSE(mgr->IsTestMode());
    EXPECT_EQ(backend->Played(0), expected);
    EXPECT_EQ(window.got, (std::vector<plat::UINT>{WTM_SOUNDTESTPLAY, WTM_SOUNDTESTDONE}));

    // Over: captured sound goes to the hosts again.
    Capture(SOUND_FORMAT_PCM16, Pcm16Block(8000, 1));
    EXPECT_EQ(view->CapturedCount(), 1u);
}

// Catches a test whose capture never delivers hanging for ever, and sound draining during the recording
// ending the test early.
TEST_F(SoundTestTimeoutTest, TestWithoutBlocksEndsByItself) {
    ASSERT_TRUE(mgr->StartPlayback(0, SOUND_FORMAT_PCM8));
    ASSERT_EQ(mgr->StartSoundTest(window.GetTargetId(), 0, 0, 5, 0, 75), 0);
    std::vector<uint8_t> host(800, 0x90);
    mgr->PlaySoundBlock(host.data(), 800, SOUND_FORMAT_PCM8);
    backend->AdvanceMs(100);
    SyncPlayback();
    EXPECT_TRUE(mgr->IsTestMode()) << "host sound draining ended the test";

    ASSERT_TRUE(WaitForMessage(WTM_SOUNDTESTDONE));
    EXPECT_FALSE(mgr->IsTestMode());
    EXPECT_EQ(window.Count(WTM_SOUNDTESTPLAY), 0u);
}

// Catches the viewer's test reporting success without its sound, or sending an end message the dialog
// would take for a finished test; and raw sound files not being played.
TEST_F(SoundTestTest, ViewerTestSound) {
    std::string folder = (std::filesystem::path(plat::AppDataFolder()) / "program").string();
    ASSERT_EQ(setenv("KX_PROGRAM_DIR", folder.c_str(), 1), 0);
    EXPECT_EQ(mgr->PlayTestSound(window.GetTargetId(), 0), 3);
    EXPECT_FALSE(mgr->IsTestMode());

    std::filesystem::create_directories(folder + "/Sounds");
    std::vector<uint8_t> raw(1600, 0x70);
    std::ofstream(folder + "/Sounds/test.kxs", std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    EXPECT_EQ(mgr->PlayTestSound(window.GetTargetId(), 0), 0);
    backend->AdvanceMs(200);
    ASSERT_TRUE(WaitForMessage(WTM_SOUNDTESTDONE));
    unsetenv("KX_PROGRAM_DIR");
    EXPECT_EQ(backend->Played(0), raw);
    EXPECT_EQ(window.got, std::vector<plat::UINT>{WTM_SOUNDTESTDONE});
}
