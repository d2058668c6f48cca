#include "client/audio/tests/SoundMgrTestSupport.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"

#include <gtest/gtest.h>

namespace {

using CaptureTest = SoundMgrFixture;

} // namespace

// Catches a captured block missing the view or the recorder, or the recorder getting the wrong form of it.
TEST_F(CaptureTest, CapturedBlockGoesToTheViewAndTheRecorder) {
    Capture(SOUND_FORMAT_PCM16, Pcm16Block(8000, 0x1234));
    ASSERT_EQ(view->CapturedCount(), 1u);
    EXPECT_EQ(view->captured[0].format, SOUND_FORMAT_PCM16);
    EXPECT_EQ(view->captured[0].bytes, Pcm16Block(8000, 0x1234));
    ASSERT_EQ(recorder->Count(), 1u);
    // "Audio Compression" 0: the 8-bit copy, (s >> 8) + 128.
    EXPECT_EQ(recorder->blocks[0].bytes, std::vector<uint8_t>(8000, 0x12 + 0x80));
    EXPECT_EQ(recorder->blocks[0].time.wSecond, 15);
}

// Catches empty blocks being sent or recorded, recording without the record-audio setting, and blocks
// handled while the program closes.
TEST_F(CaptureTest, WhatIsNeitherSentNorRecorded) {
    Capture(SOUND_FORMAT_PCM16, {});
    EXPECT_EQ(view->CapturedCount(), 0u);
    EXPECT_EQ(recorder->Count(), 0u);

    recorder->recording = false;
    Capture(SOUND_FORMAT_PCM16, Pcm16Block(8000, 5));
    EXPECT_EQ(view->CapturedCount(), 1u); // still sent to the hosts
    EXPECT_EQ(recorder->Count(), 0u);

    recorder->recording = true;
    view->exiting = true;
    Capture(SOUND_FORMAT_PCM16, Pcm16Block(8000, 5));
    EXPECT_EQ(view->CapturedCount(), 1u);
    EXPECT_EQ(recorder->Count(), 0u);
}

// Catches the wrong block being recorded for a format and compression, and host audio mixed byte by byte
// into 16-bit sound (which turns it into noise) instead of sample by sample.
TEST_F(CaptureTest, RecordedBlockByFormatAndCompressionWithHostAudioMixedIn) {
    struct Case {
        const char* name;
        int format;
        int compression;
        std::vector<uint8_t> captured;
        std::vector<uint8_t> expected; // empty: nothing recorded
    };
    // Host audio of +16 in 8-bit terms: +4096 in 16-bit terms.
    const Case cases[] = {
        {"8-bit", SOUND_FORMAT_PCM8, 0, std::vector<uint8_t>(8000, 0x70), std::vector<uint8_t>(8000, 0x80)},
        {"16-bit as 8-bit", SOUND_FORMAT_PCM16, 0, Pcm16Block(8000, 0x2000),
         std::vector<uint8_t>(8000, 0xB0)},
        {"16-bit kept", SOUND_FORMAT_PCM16, 1, Pcm16Block(8000, 1000), Pcm16Block(8000, 5096)},
        {"16-bit clamped", SOUND_FORMAT_PCM16, 1, Pcm16Block(8000, 30000), Pcm16Block(8000, 32767)},
        {"16-bit, other compression", SOUND_FORMAT_PCM16, 2, Pcm16Block(8000, 1000), {}},
        {"16 kHz kept", SOUND_FORMAT_PCM16K, 0, Pcm16Block(16000, -1000), Pcm16Block(16000, 3096)},
    };
    std::vector<uint8_t> host(8000, 0x90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->blocks.clear();
        view->compression = c.compression;
        mgr->SetMixBuffer(host.data(), static_cast<int>(host.size()));
        Capture(c.format, c.captured);
        if (c.expected.empty()) {
            EXPECT_EQ(recorder->Count(), 0u);
            continue;
        }
        ASSERT_EQ(recorder->Count(), 1u);
        EXPECT_EQ(recorder->blocks[0].bytes, c.expected);
    }
}

// Catches host audio being mixed into more than one recorded block.
TEST_F(CaptureTest, HostAudioIsMixedIntoOneBlockOnly) {
    std::vector<uint8_t> host(8000, 0x90);
    mgr->SetMixBuffer(host.data(), 8000);
    Capture(SOUND_FORMAT_PCM8, std::vector<uint8_t>(8000, 0x80));
    Capture(SOUND_FORMAT_PCM8, std::vector<uint8_t>(8000, 0x80));
    ASSERT_EQ(recorder->Count(), 2u);
    EXPECT_EQ(recorder->blocks[0].bytes, std::vector<uint8_t>(8000, 0x90));
    EXPECT_EQ(recorder->blocks[1].bytes, std::vector<uint8_t>(8000, 0x80));
}

// Catches a captured block longer than a second running past the 8-bit copy.
TEST_F(CaptureTest, OversizedBlockIsCutToOneSecond) {
    Capture(SOUND_FORMAT_PCM16, Pcm16Block(20000, -0x100));
    ASSERT_EQ(recorder->Count(), 1u);
    EXPECT_EQ(recorder->blocks[0].bytes, std::vector<uint8_t>(8000, 0x7F));
    ASSERT_EQ(view->CapturedCount(), 1u);
    EXPECT_EQ(view->captured[0].bytes.size(), 40000u); // the hosts get what was captured
}

class CaptureViewerTest : public SoundMgrFixture {
protected:
    CaptureViewerTest() : SoundMgrFixture(plat::MemorySoundBackend::Options{}, ViewerOptions()) {}
    static CSoundMgr::Options ViewerOptions() {
        CSoundMgr::Options options;
        options.viewer = true;
        return options;
    }
};

// Catches the viewer's build sending captured sound to hosts it does not have.
TEST_F(CaptureViewerTest, ViewerRecordsButSendsNothing) {
    Capture(SOUND_FORMAT_PCM8, std::vector<uint8_t>(8000, 0x81));
    EXPECT_EQ(view->CapturedCount(), 0u);
    EXPECT_EQ(recorder->Count(), 1u);
}

// Catches a device name that is gone starting capture anyway, and stop closing the wrong channels.
TEST_F(CaptureTest, StartAndStopCapture) {
    EXPECT_EQ(mgr->GetInputDeviceId("Memory Microphone"), 0);
    EXPECT_EQ(mgr->GetInputDeviceId("Unplugged Microphone"), -1);
    mgr->StopCapture(kAllSoundChannels);
    int opened = board->openCalls;
    EXPECT_FALSE(mgr->StartCapture(mgr->GetInputDeviceId("Unplugged Microphone")));
    EXPECT_EQ(board->openCalls, opened);
    EXPECT_FALSE(mgr->IsCapturing());

    EXPECT_TRUE(mgr->StartCapture(0));
    EXPECT_EQ(board->openCalls, opened + 1);
    EXPECT_EQ(board->lastDevice, 0);
    EXPECT_EQ(board->lastChannel, 1);
    EXPECT_EQ(board->lastVolume, -1);
    EXPECT_TRUE(mgr->IsCapturing());

    mgr->StopCapture(1);
    EXPECT_EQ(board->closeCalls, 1);
    EXPECT_TRUE(mgr->IsCapturing());
    mgr->StopCapture(kAllSoundChannels);
    EXPECT_EQ(board->closeAllCalls, 2);
    EXPECT_FALSE(mgr->IsCapturing());
}

// Catches inputs listed without a capture library, devices refusing 8 kHz 8-bit listed, tables past 16
// entries, and the multi-channel settings not written.
TEST(SoundDevicesTest, TablesListUsableDevicesOnly) {
    plat::MemorySoundBackend::Options devices;
    devices.waveOutDevices.clear();
    for (int i = 0; i < 17; ++i) {
        devices.waveOutDevices.push_back("Speakers " + std::to_string(i));
    }
    auto backend = std::make_shared<plat::MemorySoundBackend>(devices);
    plat::ScopedSoundBackend scope(backend);
    {
        CSoundMgr mgr;
        mgr.Init("/nonexistent/libKXAudio.so");
        EXPECT_FALSE(mgr.IsBoardLoaded());
        EXPECT_EQ(mgr.GetInputDevices().Count(), -1);
        EXPECT_EQ(mgr.GetOutputDevices().Count(), 16);
        EXPECT_EQ(mgr.GetOutputDeviceId("Speakers 15"), 15);
        EXPECT_EQ(mgr.GetOutputDeviceId("Speakers 16"), -1);
        EXPECT_FALSE(RegGetBool(g_strSettingsKey, "MultiChannelSoundCard", true));
        EXPECT_EQ(RegGetInt(g_strSettingsKey, "MultiChannelSoundCardChannels", 7), 0);
    }

    devices.accepts = [](const plat::WAVEFORMATEX& f) { return f.wBitsPerSample == 16; };
    auto picky = std::make_shared<plat::MemorySoundBackend>(devices);
    plat::ScopedSoundBackend pickyScope(picky);
    FakeLibrary board(KX_FAKE_BOARD);
    CSoundMgr mgr;
    mgr.Init(KX_FAKE_BOARD);
    EXPECT_TRUE(mgr.IsBoardLoaded());
    EXPECT_EQ(mgr.GetInputDevices().Count(), 0);
    EXPECT_EQ(mgr.GetOutputDevices().Count(), 0);
}
