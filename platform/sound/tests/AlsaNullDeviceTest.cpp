#include "platform/sound/AlsaSoundBackend.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/tests/BlockCollector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace plat;
using namespace std::chrono_literals;

// These run the real ALSA code on ALSA's null device, which every machine has.
namespace {

const WAVEFORMATEX kPcm8k16 = MakePcmFormat(8000, 16);

class AlsaNullTest : public ::testing::Test {
protected:
    std::shared_ptr<AlsaSoundBackend> backend =
        std::make_shared<AlsaSoundBackend>(AlsaSoundBackend::Options{true});
    ScopedSoundBackend scope{backend};
    BlockCollector collector;
};

} // namespace

// Catches the null device missing from the device list, or formats ALSA cannot take being accepted.
TEST_F(AlsaNullTest, ListsTheNullDeviceAndChecksFormats) {
    EXPECT_EQ(WaveOut::GetNumDevs(), 1u);
    EXPECT_EQ(WaveIn::GetNumDevs(), 1u);
    EXPECT_EQ(WaveOut::GetDevName(0), "Null Device");
    EXPECT_EQ(WaveOut::Query(0, kPcm8k16), MMSYSERR_NOERROR);
    EXPECT_EQ(WaveIn::Query(WAVE_MAPPER, MakePcmFormat(8000, 8)), MMSYSERR_NOERROR);
    EXPECT_EQ(WaveOut::Query(0, MakeGsm610Format()), WAVERR_BADFORMAT);
    EXPECT_EQ(WaveOut::Query(1, kPcm8k16), MMSYSERR_BADDEVICEID);
}

// Catches blocks declared played as soon as written (the null device takes them at once) or out of order.
TEST_F(AlsaNullTest, WaveOutReturnsBlocksInOrderAfterTheirPlayingTime) {
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(WaveOut::Open(0, kPcm8k16, collector.Callback(), out), MMSYSERR_NOERROR);
    TestBlock a(std::vector<uint8_t>(800, 1)), b(std::vector<uint8_t>(800, 2)); // 50 ms each
    auto start = std::chrono::steady_clock::now();
    for (TestBlock* t : {&a, &b}) {
        out->PrepareHeader(t->header);
        ASSERT_EQ(out->Write(t->header), MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(collector.WaitFor(2));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 90ms);
    EXPECT_EQ(collector.Headers(), (std::vector<WAVEHDR*>{&a.header, &b.header}));
    EXPECT_TRUE(b.header.dwFlags & WHDR_DONE);
    out->Close();
}

// Catches Reset waiting for playback or losing blocks.
TEST_F(AlsaNullTest, WaveOutResetReturnsLongBlocksAtOnce) {
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(WaveOut::Open(WAVE_MAPPER, kPcm8k16, collector.Callback(), out), MMSYSERR_NOERROR);
    TestBlock a(std::vector<uint8_t>(160000)), b(std::vector<uint8_t>(160000)); // 10 s each
    for (TestBlock* t : {&a, &b}) {
        out->PrepareHeader(t->header);
        out->Write(t->header);
    }
    out->Reset();
    EXPECT_EQ(collector.Count(), 2u);
    out->Close();
    EXPECT_EQ(collector.Count(), 2u);
}

// Catches capture on the null device running faster than real time or handing back stale bytes.
TEST_F(AlsaNullTest, WaveInRecordsSilenceInRealTime) {
    std::unique_ptr<WaveIn> in;
    ASSERT_EQ(WaveIn::Open(0, kPcm8k16, collector.Callback(), in), MMSYSERR_NOERROR);
    TestBlock a(std::vector<uint8_t>(800, 0xAA)), b(std::vector<uint8_t>(800, 0xAA));
    for (TestBlock* t : {&a, &b}) {
        in->PrepareHeader(t->header);
        in->AddBuffer(t->header);
    }
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(in->Start(), MMSYSERR_NOERROR);
    ASSERT_TRUE(collector.WaitFor(2));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
    EXPECT_EQ(collector.BytesRecorded(), (std::vector<uint32_t>{800, 800}));
    EXPECT_EQ(a.data, std::vector<uint8_t>(800, 0));
    in->Close();
}

// Catches a mixer without the program's wave-out mute, or a line-in switch invented without a card.
TEST_F(AlsaNullTest, MixerHasTheWaveOutMuteOnly) {
    ASSERT_EQ(Mixer::GetNumDevs(), 1u);
    std::unique_ptr<Mixer> mixer;
    ASSERT_EQ(Mixer::Open(0, {}, mixer), MMSYSERR_NOERROR);
    MIXERLINE speakers;
    ASSERT_EQ(mixer->GetLineInfoByDestination(0, speakers), MMSYSERR_NOERROR);
    EXPECT_EQ(speakers.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    ASSERT_EQ(speakers.cConnections, 1u);
    MIXERLINE wave;
    ASSERT_EQ(mixer->GetLineInfoBySource(0, 0, wave), MMSYSERR_NOERROR);
    EXPECT_EQ(wave.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
}
