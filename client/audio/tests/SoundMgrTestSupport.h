#pragma once

#include "client/audio/PlaySound.h"
#include "client/audio/SoundMgr.h"
#include "client/audio/tests/AudioTestSupport.h"
#include "client/audio/tests/FakeBoardLibrary.h"
#include "platform/messages/MessageTarget.h"
#include "platform/sound/MemorySoundBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The main view as the sound manager sees it.
class ViewDouble : public ISoundMgrView {
public:
    struct Captured {
        int channel;
        int format;
        std::vector<uint8_t> bytes;
    };

    bool IsExiting() const override { return exiting.load(); }
    void OnAudioCaptured(int channel, const uint8_t* data, int length, int format) override {
        std::lock_guard lock(mutex);
        captured.push_back({channel, format, std::vector<uint8_t>(data, data + length)});
    }
    int GetAudioCompression() const override { return compression.load(); }
    int GetSoundOutputDevice() const override { return outputDevice.load(); }
    void FeedPlaybackSound() override {
        if (onFeed) {
            onFeed();
        }
        feeds.Add();
    }

    size_t CapturedCount() {
        std::lock_guard lock(mutex);
        return captured.size();
    }

    std::atomic<bool> exiting{false};
    std::atomic<int> compression{0};
    std::atomic<int> outputDevice{0};
    EventCounter feeds;
    std::function<void()> onFeed; // set before playback starts
    std::mutex mutex;
    std::vector<Captured> captured;
};

// The recording store's current recorder.
class RecorderDouble : public ISoundRecorder {
public:
    struct Block {
        uint32_t channel;
        std::vector<uint8_t> bytes;
        plat::SYSTEMTIME time;
    };

    bool IsRecordingSound() const override { return recording.load(); }
    void AddSoundBlock(uint32_t channel, const uint8_t* bytes, int32_t length,
                       const plat::SYSTEMTIME* time) override {
        std::lock_guard lock(mutex);
        blocks.push_back(
            {channel, std::vector<uint8_t>(bytes, bytes + length), time ? *time : plat::SYSTEMTIME{}});
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return blocks.size();
    }

    std::atomic<bool> recording{true};
    std::mutex mutex;
    std::vector<Block> blocks;
};

// A window that collects the messages posted to it (on the test's own loop).
class NotifyWindow : public plat::MessageTarget {
public:
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM, plat::LPARAM) override {
        got.push_back(message);
        return 0;
    }
    size_t Count(plat::UINT message) const {
        size_t n = 0;
        for (plat::UINT m : got) {
            n += m == message ? 1 : 0;
        }
        return n;
    }
    std::vector<plat::UINT> got;
};

// A sound manager on in-memory sound devices, bound to the fake capture
// library, with a view and a recorder. Its waits for the device do not sleep:
// they are counted and return once the playback thread has done what was
// posted to it.
class SoundMgrFixture : public ::testing::Test {
protected:
    SoundMgrFixture() : SoundMgrFixture(plat::MemorySoundBackend::Options{}) {}
    explicit SoundMgrFixture(plat::MemorySoundBackend::Options deviceOptions, CSoundMgr::Options options = {})
        : backend(std::make_shared<plat::MemorySoundBackend>(std::move(deviceOptions))), scope(backend) {
        options.sleep = [this](uint32_t ms) {
            {
                std::lock_guard lock(sleepMutex);
                sleeps.push_back(ms);
            }
            SyncPlayback();
        };
        mgr = std::make_unique<CSoundMgr>(std::move(options));
        mgr->Init(KX_FAKE_BOARD);
        mgr->SetView(view);
        mgr->SetRecorder(recorder);
        SetBoardAudioSink(mgr.get());
        // The library learns where blocks go at the first channel opening.
        mgr->StartCapture(0);
    }
    ~SoundMgrFixture() override {
        SetBoardAudioSink(nullptr);
        mgr.reset();
    }

    // Delivers a block the way the capture library does.
    void Capture(int format, const std::vector<uint8_t>& bytes, int channel = 0) {
        ASSERT_NE(board->callback, nullptr);
        std::vector<uint8_t> lent = bytes;
        plat::SYSTEMTIME start{2026, 12, 4, 17, 8, 30, 15, 250};
        board->callback(channel, format, static_cast<uint32_t>(lent.size()), lent.data(), &start);
    }

    void SyncPlayback() { ASSERT_TRUE(RunsPosted(mgr->PlaybackThread().Handle())); }

    std::vector<uint32_t> Sleeps() {
        std::lock_guard lock(sleepMutex);
        return sleeps;
    }

    FakeLibrary board{KX_FAKE_BOARD};
    std::shared_ptr<plat::MemorySoundBackend> backend;
    plat::ScopedSoundBackend scope;
    std::shared_ptr<ViewDouble> view = std::make_shared<ViewDouble>();
    std::shared_ptr<RecorderDouble> recorder = std::make_shared<RecorderDouble>();
    std::mutex sleepMutex;
    std::vector<uint32_t> sleeps;
    std::unique_ptr<CSoundMgr> mgr;
};

// 16-bit PCM samples, all of the same value.
inline std::vector<uint8_t> Pcm16Block(size_t samples, int16_t value) {
    std::vector<uint8_t> b(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        b[2 * i] = static_cast<uint8_t>(value & 0xFF);
        b[2 * i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
    return b;
}
