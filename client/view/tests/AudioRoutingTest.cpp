#include "client/view/AudioRouting.h"
#include "client/audio/PlaySound.h"
#include "client/audio/SoundMgr.h"
#include "platform/messages/MessageLoop.h"
#include "platform/sound/MemorySoundBackend.h"
#include "platform/sync/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

namespace {

// The main view as the sound manager sees it: plays on the memory device 0.
class SoundViewDouble : public ISoundMgrView {
public:
    bool IsExiting() const override { return false; }
    void OnAudioCaptured(int, const uint8_t*, int, int) override {}
    int GetAudioCompression() const override { return 0; }
    int GetSoundOutputDevice() const override { return 0; }
    void FeedPlaybackSound() override {}
};

// The main view and connection manager as the routing sees them.
class RoutingViewDouble : public IAudioRoutingView {
public:
    struct Sent {
        std::vector<uint8_t> bytes;
        uint32_t format;
    };
    bool IsExiting() const override { return exiting.load(); }
    bool IsHostAudioHeldBack() const override { return heldBack.load(); }
    bool IsHighQualityAudioForHost() const override { return highQuality.load(); }
    void SendAudioBlock(std::span<const uint8_t> block, uint32_t format) override {
        std::lock_guard lock(mutex);
        sent.push_back({{block.begin(), block.end()}, format});
    }
    void SendReceiveAudioOption(bool on) override { options.push_back(on); }

    std::vector<Sent> Taken() {
        std::lock_guard lock(mutex);
        return std::exchange(sent, {});
    }

    std::atomic<bool> exiting{false};
    std::atomic<bool> heldBack{false};
    std::atomic<bool> highQuality{false};
    std::vector<bool> options;
    std::mutex mutex;
    std::vector<Sent> sent;
};

bool RunsPosted(const plat::LoopHandle& loop) {
    auto done = std::make_shared<plat::Event>(true, false);
    return loop.Post([done] { done->Set(); }) && done->Wait(5000) == plat::WAIT_OBJECT_0;
}

std::vector<uint8_t> Tone8(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(0x80 + ((i / 10) % 2 ? 40 : -40));
    }
    return b;
}

std::vector<uint8_t> Pcm16(size_t samples, int16_t value) {
    std::vector<uint8_t> b(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        b[2 * i] = static_cast<uint8_t>(value & 0xFF);
        b[2 * i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
    return b;
}

// A sound manager playing on in-memory devices, with the routing in front of it.
class AudioRoutingTest : public ::testing::Test {
protected:
    AudioRoutingTest() : backend(std::make_shared<plat::MemorySoundBackend>()), scope(backend) {
        CSoundMgr::Options options;
        options.sleep = [this](uint32_t) { Sync(); };
        mgr = std::make_unique<CSoundMgr>(std::move(options));
        mgr->SetView(soundView);
        routing = std::make_unique<CAudioRouting>(*mgr, view);
        mgr->StartPlayback(0, SOUND_FORMAT_PCM8);
        routing->SetReceiving(true);
    }
    ~AudioRoutingTest() override {
        routing.reset();
        mgr.reset();
    }

    void Sync() { ASSERT_TRUE(RunsPosted(mgr->PlaybackThread().Handle())); }
    // Lets the device play that much and the playback thread take back what it played.
    void Play(uint32_t ms) {
        Sync();
        backend->AdvanceMs(ms);
        Sync();
    }
    HostAudioResult Receive(const std::vector<uint8_t>& block, uint32_t format) {
        return routing->OnAudioReceived(block, format);
    }
    // The host audio the mix buffer holds for a recording, as it changes silence.
    std::vector<uint8_t> MixedIntoSilence() {
        std::vector<uint8_t> silence(8000, 0x80);
        mgr->MixInto(silence.data(), static_cast<int>(silence.size()));
        return silence;
    }
    std::vector<uint8_t> Gsm(size_t blocks) {
        std::vector<uint8_t> tone = Tone8(blocks * 320);
        std::vector<uint8_t> gsm(blocks * 65);
        EXPECT_EQ(mgr->EncodeGsm(gsm.data(), static_cast<int>(gsm.size()), tone.data(),
                                 static_cast<int>(tone.size())),
                  static_cast<int>(gsm.size()));
        return gsm;
    }

    // Conversions with streams of their own, for reference results.
    CSoundConverter& Fresh() {
        reference = std::make_unique<CSoundConverter>(formats);
        return *reference;
    }

    CSoundFormats formats;
    std::unique_ptr<CSoundConverter> reference;
    std::shared_ptr<plat::MemorySoundBackend> backend;
    plat::ScopedSoundBackend scope;
    std::shared_ptr<SoundViewDouble> soundView = std::make_shared<SoundViewDouble>();
    RoutingViewDouble view;
    std::unique_ptr<CSoundMgr> mgr;
    std::unique_ptr<CAudioRouting> routing;
};

} // namespace

// Catches host audio of the three wire formats played out of order, in the wrong device format, or a GSM
// second not played as 8000 bytes of 8-bit sound.
TEST_F(AudioRoutingTest, HostAudioOfEachFormatReachesTheDeviceInOrder) {
    const std::vector<uint8_t> pcm8 = Tone8(800);
    ASSERT_EQ(Receive(pcm8, 0), HostAudioResult::Played);
    Play(100);
    const std::vector<uint8_t> pcm16 = Pcm16(800, 0x0A0B);
    ASSERT_EQ(Receive(pcm16, 1), HostAudioResult::Played);
    EXPECT_EQ(mgr->GetPlayFormat(), SOUND_FORMAT_PCM16);
    Play(100);
    const std::vector<uint8_t> gsm = Gsm(25);
    ASSERT_EQ(Receive(gsm, 3), HostAudioResult::Played);
    EXPECT_EQ(mgr->GetPlayFormat(), SOUND_FORMAT_PCM8);
    Play(1000);

    // GSM streams carry state from block to block: the reference decodes with a fresh one, as the
    // routing's first block was.
    std::vector<uint8_t> decoded(8000);
    ASSERT_EQ(Fresh().DecodeGsm(decoded.data(), 8000, gsm.data(), static_cast<int>(gsm.size())), 8000);
    std::vector<uint8_t> expected = pcm8;
    expected.insert(expected.end(), pcm16.begin(), pcm16.end());
    expected.insert(expected.end(), decoded.begin(), decoded.end());
    EXPECT_EQ(backend->Played(0), expected);
    EXPECT_EQ(MixedIntoSilence(), decoded) << "the GSM second is not what a recording gets";
}

// Catches host blocks of impossible lengths reaching the decoder or the device (a format-1 block over
// 16000 bytes overran the decode buffer), or acceptable lengths refused.
TEST_F(AudioRoutingTest, BlockLengthsByFormat) {
    struct Case {
        uint32_t format;
        size_t length;
        bool accepted;
    } cases[] = {
        {3, 1625, true},  {3, 65, true},    {3, 1690, false},  {3, 1624, false},
        {3, 0, false},    {1, 16000, true}, {1, 16002, false}, {1, 15999, false},
        {1, 2, true},     {0, 8000, true},  {0, 4000, true},   {0, 9000, false},
        {0, 8001, false}, {7, 8000, true},  {7, 8001, false},  {0, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CAudioRouting::IsAcceptableHostBlock(c.format, c.length), c.accepted)
            << "format " << c.format << " length " << c.length;
    }
    // A refused block changes nothing of what plays.
    ASSERT_EQ(Receive(Tone8(800), 0), HostAudioResult::Played);
    EXPECT_EQ(Receive(Pcm16(8001, 7), 1), HostAudioResult::Refused);
    EXPECT_EQ(Receive(std::vector<uint8_t>(1624, 0), 3), HostAudioResult::Refused);
    EXPECT_EQ(Receive(Tone8(9000), 0), HostAudioResult::Refused);
    Play(100);
    EXPECT_EQ(backend->Played(0), Tone8(800));
}

// Catches a short 8-bit block stored over the whole mix buffer (instead of appended), or a full one appended.
TEST_F(AudioRoutingTest, ShortEightBitBlocksAreAppendedToTheMixBuffer) {
    const std::vector<uint8_t> half = Tone8(4000);
    ASSERT_EQ(Receive(half, 0), HostAudioResult::Played);
    EXPECT_EQ(MixedIntoSilence(), std::vector<uint8_t>(8000, 0x80)) << "half a second is not a whole one yet";
    ASSERT_EQ(Receive(half, 0), HostAudioResult::Played);
    ASSERT_EQ(Receive(half, 0), HostAudioResult::Played);
    std::vector<uint8_t> both = half;
    both.insert(both.end(), half.begin(), half.end());
    EXPECT_EQ(MixedIntoSilence(), both);

    const std::vector<uint8_t> full = Tone8(8000);
    ASSERT_EQ(Receive(full, 0), HostAudioResult::Played);
    EXPECT_EQ(MixedIntoSilence(), full);
}

// Catches host audio played while receiving is off, while the remote playback dialog or the archive wizard
// is open, while the program closes, or beyond the queue limit.
TEST_F(AudioRoutingTest, HeldBackAudioIsNotPlayed) {
    const std::vector<uint8_t> block = Tone8(800);
    routing->SetReceiving(false);
    EXPECT_EQ(Receive(block, 0), HostAudioResult::Ignored);
    routing->SetReceiving(true);
    view.heldBack = true;
    EXPECT_EQ(Receive(block, 0), HostAudioResult::Ignored);
    view.heldBack = false;
    view.exiting = true;
    EXPECT_EQ(Receive(block, 0), HostAudioResult::Ignored);
    view.exiting = false;
    Play(100);
    EXPECT_TRUE(backend->Played(0).empty());

    for (int i = 0; i < CAudioRouting::kMaxQueuedBlocks; ++i) {
        mgr->PlaySoundBlock(block.data(), static_cast<int>(block.size()), SOUND_FORMAT_PCM8);
    }
    Sync();
    // Nothing is played back until the device clock moves, so all four are still queued.
    ASSERT_EQ(mgr->GetQueuedBlockCount(), CAudioRouting::kMaxQueuedBlocks);
    EXPECT_EQ(Receive(block, 0), HostAudioResult::Ignored);
    EXPECT_EQ(mgr->GetQueuedBlockCount(), CAudioRouting::kMaxQueuedBlocks) << "the queue was reset";
}

// Catches captured audio compressed although "HighQualityAudioForHost" is on, sent raw although it is off,
// or encoded from the wrong sample width.
TEST_F(AudioRoutingTest, CapturedAudioToTheHosts) {
    const std::vector<uint8_t> second16 = Pcm16(8000, 1200);
    view.highQuality = true;
    routing->OnAudioCaptured(0, second16.data(), static_cast<int>(second16.size()), SOUND_FORMAT_PCM16);
    std::vector<RoutingViewDouble::Sent> sent = view.Taken();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].format, 1u);
    EXPECT_EQ(sent[0].bytes, second16);

    view.highQuality = false;
    routing->OnAudioCaptured(0, second16.data(), static_cast<int>(second16.size()), SOUND_FORMAT_PCM16);
    const std::vector<uint8_t> second8 = Tone8(8000);
    routing->OnAudioCaptured(0, second8.data(), static_cast<int>(second8.size()), SOUND_FORMAT_PCM8);
    sent = view.Taken();
    ASSERT_EQ(sent.size(), 2u);
    // Each encoder's first second, as the routing's were.
    std::vector<uint8_t> gsm16(1625), gsm8(1625);
    ASSERT_EQ(Fresh().EncodeGsmFrom16(gsm16.data(), 1625, second16.data(), 16000), 1625);
    ASSERT_EQ(Fresh().EncodeGsm(gsm8.data(), 1625, second8.data(), 8000), 1625);
    EXPECT_EQ(sent[0].format, 3u);
    EXPECT_EQ(sent[0].bytes, gsm16);
    EXPECT_EQ(sent[1].format, 3u);
    EXPECT_EQ(sent[1].bytes, gsm8);

    view.exiting = true;
    routing->OnAudioCaptured(0, second8.data(), static_cast<int>(second8.size()), SOUND_FORMAT_PCM8);
    EXPECT_TRUE(view.Taken().empty());
}

// Catches captured audio sent through a session while the view holds the lock to remove it.
TEST_F(AudioRoutingTest, CapturedAudioWaitsWhileASessionIsRemoved) {
    const std::vector<uint8_t> second8 = Tone8(8000);
    std::unique_lock removing(routing->SessionLock());
    auto capture = std::async(std::launch::async, [&] {
        routing->OnAudioCaptured(0, second8.data(), static_cast<int>(second8.size()), SOUND_FORMAT_PCM8);
    });
    EXPECT_EQ(capture.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_TRUE(view.Taken().empty());
    removing.unlock();
    capture.get();
    EXPECT_EQ(view.Taken().size(), 1u);
}

// Catches the receive switch not told to the host, the send switch told to it, or menu states that do not
// follow the switches and the supervisor right.
TEST_F(AudioRoutingTest, SwitchesAndTheirMenu) {
    routing->ResetSwitches();
    routing->OnReceiveAudio();
    routing->OnSendAudio();
    EXPECT_TRUE(routing->IsReceiving());
    EXPECT_TRUE(routing->IsSending());
    routing->OnReceiveAudio();
    EXPECT_EQ(view.options, (std::vector<bool>{true, false}));

    std::vector<AudioMenuItem> menu = routing->BuildAudioMenu(false);
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].id, ID_RECEIVE_AUDIO);
    EXPECT_FALSE(menu[0].checked);
    EXPECT_EQ(menu[1].id, 0);
    EXPECT_EQ(menu[2].id, ID_SEND_AUDIO);
    EXPECT_TRUE(menu[2].checked);
    EXPECT_FALSE(menu[2].enabled);
    EXPECT_TRUE(routing->BuildAudioMenu(true)[2].enabled);
}
