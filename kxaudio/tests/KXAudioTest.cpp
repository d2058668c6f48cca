#include "kxaudio/KXAudio.h"
#include "client/audio/tests/AudioTestSupport.h"
#include "client/core/LogFile.h"
#include "kxaudio/Library.h"
#include "platform/log/DiagnosticLog.h"
#include "platform/sound/MemorySoundBackend.h"
#include "platform/sync/Event.h"
#include "platform/time/WallClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern "C" {
int ExpGetNumAudioChannels();
void ExpSetAudioCallback(PFNAUDIOCALLBACK callback);
int ExpOpenChannel(int device, int channel, int inputVolume);
int ExpCloseChannel(int channel);
int ExpAudioBoardPresent();
int ExpCloseAllChannels();
void ExpPlayLive(int on, int unused1, int unused2);
}

namespace {

using namespace std::chrono_literals;

// What the library handed to the host's callback.
struct Received {
    int channel;
    int format;
    std::vector<uint8_t> data;
    plat::SYSTEMTIME start;
};

struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Received> blocks;
    plat::Event* block = nullptr; // when set, the callback waits for it
    std::atomic<int> entered{0};

    bool WaitFor(size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return blocks.size() >= count; });
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return blocks.size();
    }
};

Recorder g_recorder;

void HostCallback(int channel, int soundFormat, uint32_t byteCount, uint8_t* data,
                  plat::SYSTEMTIME* startTime) {
    ++g_recorder.entered;
    if (g_recorder.block != nullptr) {
        g_recorder.block->Wait(plat::INFINITE);
    }
    std::lock_guard lock(g_recorder.mutex);
    g_recorder.blocks.push_back(
        {channel, soundFormat, std::vector<uint8_t>(data, data + byteCount), *startTime});
    g_recorder.changed.notify_all();
}

class KXAudioTest : public ::testing::Test {
protected:
    void SetUp() override { Load({}); }

    void Load(plat::MemorySoundBackend::Options options) {
        kxaudio::UnloadLibraryState();
        scope.reset();
        backend = std::make_shared<plat::MemorySoundBackend>(options);
        scope = std::make_unique<plat::ScopedSoundBackend>(backend);
        {
            std::lock_guard lock(g_recorder.mutex);
            g_recorder.blocks.clear();
        }
        g_recorder.entered = 0;
        kxaudio::LoadLibraryState();
        ExpSetAudioCallback(&HostCallback);
    }

    void TearDown() override {
        kxaudio::UnloadLibraryState();
        g_recorder.block = nullptr;
    }

    // Opens channel 1 of device 0 and waits until the device records into its five buffers.
    void StartCapture() {
        ASSERT_EQ(ExpOpenChannel(0, 1, -1), 1);
        ASSERT_TRUE(WaitUntil([&] { return backend->StartedWaveInCount() == 1; }));
        EXPECT_EQ(backend->QueuedWaveInBuffers(), 5u);
    }

    std::shared_ptr<plat::MemorySoundBackend> backend;
    std::unique_ptr<plat::ScopedSoundBackend> scope;
};

} // namespace

// Catches blocks of the wrong size, content, channel or format, a start time that is not one second back
// (here across midnight), or buffers not being replaced after the first five.
TEST_F(KXAudioTest, DeliversOneSecondBlocksWithTheirStartTime) {
    plat::ScopedClockOverride clock(plat::SYSTEMTIME{2024, 3, 0, 10, 0, 0, 0, 250});
    EXPECT_EQ(ExpAudioBoardPresent(), 1);
    EXPECT_EQ(ExpGetNumAudioChannels(), 1);
    StartCapture();
    std::vector<uint8_t> second(16000);
    std::iota(second.begin(), second.end(), 0);
    backend->FeedCapture(0, second);
    backend->AdvanceMs(999);
    EXPECT_EQ(g_recorder.Count(), 0u);
    backend->AdvanceMs(1);
    ASSERT_TRUE(g_recorder.WaitFor(1));
    for (size_t i = 2; i <= 7; ++i) {
        backend->AdvanceMs(1000);
        ASSERT_TRUE(g_recorder.WaitFor(i));
    }

    std::lock_guard lock(g_recorder.mutex);
    const Received& first = g_recorder.blocks[0];
    EXPECT_EQ(first.channel, 0);
    EXPECT_EQ(first.format, 1);
    EXPECT_EQ(first.data, second);
    plat::SYSTEMTIME expected{2024, 3, 6, 9, 23, 59, 59, 250};
    EXPECT_EQ(first.start, expected);
    EXPECT_EQ(g_recorder.blocks[6].data, std::vector<uint8_t>(16000, 0));
}

// Catches a second open starting a second device while capture runs.
TEST_F(KXAudioTest, OpenTwiceStartsOnce) {
    StartCapture();
    ASSERT_EQ(ExpOpenChannel(0, 2, 50), 1);
    backend->AdvanceMs(1000);
    // The block's notice is queued behind the second start request.
    ASSERT_TRUE(g_recorder.WaitFor(1));
    EXPECT_EQ(backend->OpenWaveInCount(), 1);
    EXPECT_EQ(g_recorder.Count(), 1u);
}

// Catches closing one channel number leaving capture running, or capture not starting again afterwards.
TEST_F(KXAudioTest, CloseOfAnyChannelStopsAllAndOpenStartsAgain) {
    StartCapture();
    EXPECT_EQ(ExpCloseChannel(7), 1);
    ASSERT_TRUE(WaitUntil([&] { return backend->OpenWaveInCount() == 0; }));
    backend->AdvanceMs(2000);
    EXPECT_EQ(ExpCloseAllChannels(), 1);
    StartCapture();
    backend->AdvanceMs(1000);
    ASSERT_TRUE(g_recorder.WaitFor(1));
    EXPECT_EQ(g_recorder.Count(), 1u);
}

// Catches a device that cannot be opened leaving the thread unable to start capture later.
TEST_F(KXAudioTest, FailedStartCapturesNothingAndLaterStartsWork) {
    EXPECT_EQ(ExpOpenChannel(5, 1, -1), 1);
    StartCapture();
    backend->AdvanceMs(1000);
    ASSERT_TRUE(g_recorder.WaitFor(1));
    EXPECT_EQ(backend->OpenWaveInCount(), 1);
}

// Catches a wrong sense of the line-in switch: any positive value unmutes, anything else mutes, twice is
// once.
TEST_F(KXAudioTest, PlayLiveSetsTheLineInMute) {
    backend->SetLineInMuted(true);
    struct Step {
        int on;
        bool muted;
    };
    for (Step s : {Step{2, false}, Step{1, false}, Step{0, true}, Step{-1, true}, Step{1, false}}) {
        ExpPlayLive(s.on, 0, 0);
        EXPECT_EQ(backend->LineInMuted(), s.muted) << "on " << s.on;
    }
}

// Catches the unload leaving the line-in open, the device running, or taking longer than its time-out.
TEST_F(KXAudioTest, UnloadWhileCapturingMutesAndEndsTheThread) {
    StartCapture();
    ExpPlayLive(1, 0, 0);
    auto start = std::chrono::steady_clock::now();
    kxaudio::UnloadLibraryState();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(kxaudio::Board(), nullptr);
    EXPECT_TRUE(backend->LineInMuted());
    EXPECT_EQ(backend->OpenWaveInCount(), 0);
    EXPECT_EQ(ExpOpenChannel(0, 1, -1), 0);
}

// Catches a board being reported when no capture device takes the format.
TEST_F(KXAudioTest, NoDeviceForTheFormatMeansNoBoard) {
    plat::MemorySoundBackend::Options eightBitOnly;
    eightBitOnly.accepts = [](const plat::WAVEFORMATEX& f) { return f.wBitsPerSample == 8; };
    plat::MemorySoundBackend::Options noInputs;
    noInputs.waveInDevices.clear();
    for (const auto& options : {eightBitOnly, noInputs}) {
        Load(options);
        EXPECT_EQ(ExpAudioBoardPresent(), 0);
        EXPECT_EQ(ExpGetNumAudioChannels(), 0);
    }
}

// Catches an unload that leaves a capture thread stuck in the host's callback running (it
// would return into the unloaded library) or kills it: the unload logs, then waits for the host.
TEST_F(KXAudioTest, StuckThreadIsLoggedAndWaitedFor) {
    // The host program's log, as KXClient sets it.
    const plat::DiagnosticLogScope programLog(g_ExceptionsLog);
    plat::Event release(true, false);
    g_recorder.block = &release;
    StartCapture();
    // Earlier tests entered the callback too: wait for this test's own entry.
    const int enteredBefore = g_recorder.entered;
    backend->AdvanceMs(1000);
    ASSERT_TRUE(WaitUntil([&] { return g_recorder.entered > enteredBefore; }));
    auto loggedLines = [] {
        std::ifstream log(g_ExceptionsLog.GetPath());
        std::stringstream text;
        text << log.rdbuf();
        const std::string s = text.str();
        size_t n = 0;
        for (size_t at = s.find("did not end within 200 ms"); at != std::string::npos;
             at = s.find("did not end within 200 ms", at + 1)) {
            ++n;
        }
        return n;
    };
    const size_t before = loggedLines();
    std::atomic<bool> logged{false};
    std::thread host([&] {
        logged = WaitUntil([&] { return loggedLines() > before; });
        std::this_thread::sleep_for(300ms);
        release.Set(); // the host lets go
    });
    auto start = std::chrono::steady_clock::now();
    kxaudio::UnloadLibraryState(200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 490ms);
    // The thread finished its block and ended before the unload returned.
    EXPECT_EQ(g_recorder.Count(), 1u);
    EXPECT_EQ(backend->OpenWaveInCount(), 0);
    host.join();
    EXPECT_TRUE(logged);
    g_recorder.block = nullptr;
}

namespace {

std::atomic<int> g_throwingCalls{0};

void ThrowingCallback(int, int, uint32_t, uint8_t*, plat::SYSTEMTIME*) {
    if (g_throwingCalls++ == 0) {
        throw std::runtime_error("host failure");
    }
}

} // namespace

// Catches an exception from the host's callback ending the capture thread (or leaving the
// callback semaphore held): the next block must still arrive.
TEST_F(KXAudioTest, HostExceptionEndsOnlyThatBlock) {
    g_throwingCalls = 0;
    ExpSetAudioCallback(&ThrowingCallback);
    StartCapture();
    backend->AdvanceMs(1000);
    ASSERT_TRUE(WaitUntil([&] { return g_throwingCalls >= 1; }));
    backend->AdvanceMs(1000);
    EXPECT_TRUE(WaitUntil([&] { return g_throwingCalls >= 2; }));
}
