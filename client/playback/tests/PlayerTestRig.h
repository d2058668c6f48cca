#pragma once

// A player on recordings made by the project's recorder, with a clock that
// moves only when the worker waits, camera windows and a dialog that collect
// what the player posts, and a view double that logs every shown block.
#include "client/playback/Player.h"
#include "client/playback/RecExtract.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/MessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace playertest {

using namespace rectest;

inline int64_t Key(const plat::SYSTEMTIME& t) {
    uint64_t k = 0;
    EXPECT_TRUE(plat::SystemTimeToFileTime(t, k));
    return static_cast<int64_t>(k);
}

inline plat::SYSTEMTIME FromKey(int64_t key) {
    plat::SYSTEMTIME t{};
    EXPECT_TRUE(plat::FileTimeToSystemTime(static_cast<uint64_t>(key), t));
    return t;
}

// Time stands still until the worker waits: a wait that nothing ends moves the
// clock by the whole span at once (after a real millisecond, so that an idle
// worker does not spin).
class StepClock : public IPlayerClock {
public:
    int64_t Now() override { return now.load(); }
    void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t span,
                 const std::function<bool()>& ready) override {
        Call(m_onWait, span);
        if (cv.wait_for(lock, std::chrono::milliseconds(1), ready)) {
            return;
        }
        now += span;
        Call(m_onAdvance, span);
    }
    // The hooks run on the player's worker, at each wait and each move of the
    // clock. They may be set or cleared while the worker runs: once a setter
    // returns, the hook it replaced has finished and will not run again.
    // Lock order: the player's lock (held around WaitFor), then m_hooks.
    void SetOnWait(std::function<void(int64_t span)> hook) {
        std::lock_guard guard(m_hooks);
        m_onWait = std::move(hook);
    }
    void SetOnAdvance(std::function<void(int64_t span)> hook) {
        std::lock_guard guard(m_hooks);
        m_onAdvance = std::move(hook);
    }
    std::atomic<int64_t> now{int64_t{1} << 40};

private:
    void Call(const std::function<void(int64_t span)>& hook, int64_t span) {
        std::lock_guard guard(m_hooks);
        if (hook) {
            hook(span);
        }
    }
    std::mutex m_hooks;
    std::function<void(int64_t span)> m_onWait;
    std::function<void(int64_t span)> m_onAdvance;
};

// Messages as a window gets them, on a loop of its own.
class Inbox : public plat::MessageTarget {
public:
    explicit Inbox(const plat::LoopHandle& loop) : plat::MessageTarget(loop) {}
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (onMessage) {
            onMessage(message, wParam, lParam);
        }
        std::lock_guard guard(lock);
        got.push_back(message);
        return 0;
    }
    size_t Count(plat::UINT message) {
        std::lock_guard guard(lock);
        size_t n = 0;
        for (plat::UINT m : got) {
            n += m == message ? 1 : 0;
        }
        return n;
    }
    std::function<void(plat::UINT, plat::WPARAM, plat::LPARAM)> onMessage;
    std::mutex lock;
    std::vector<plat::UINT> got;
};

struct Shown {
    int64_t clock;
    plat::SYSTEMTIME playTime;
    CPlayPosition position;
};

// The main view, its camera windows and the playback dialog as the player sees them.
class ViewDouble : public IPlayerView {
public:
    ViewDouble(const plat::LoopHandle& loop, int windows) {
        for (int i = 0; i < windows; ++i) {
            boxes.push_back(std::make_unique<Inbox>(loop));
            pictures.push_back(std::make_shared<CPlaybackPicture>(boxes.back()->GetTargetId(), 200));
        }
        dialog = std::make_unique<Inbox>(loop);
    }

    int GetCameraWindowCount() const override { return static_cast<int>(pictures.size()); }
    std::shared_ptr<CPlaybackPicture> GetPlaybackPicture(int window) override {
        if (clock && decodeCost > 0) {
            clock->now += decodeCost; // what showing the window's frame costs
        }
        return window >= 0 && window < GetCameraWindowCount() ? pictures[static_cast<size_t>(window)] : nullptr;
    }
    void InvalidateCameraWindow(int) override { ++invalidations; }
    void SetCameraCaption(int window, const std::string& caption) override {
        std::lock_guard guard(lock);
        captions[window] = caption;
    }
    int GetLayoutMode() const override { return layoutMode; }
    bool IsFullScreenDisplay() const override { return false; }
    void InPlaybackMode(const std::function<void()>& action) override {
        if (player) {
            const plat::SYSTEMTIME t = player->GetPlayTime();
            const CPlayPosition p = player->GetPosition();
            std::lock_guard guard(lock);
            shown.push_back({clock ? clock->Now() : 0, t, p});
        }
        if (onShow) {
            onShow();
        }
        if (playbackMode) {
            action();
        }
    }
    plat::TargetId GetPlaybackDialog() const override { return dialog->GetTargetId(); }
    void OnEndOfRecordings() override {
        ++ends;
        if (player && player->GetState() != CPlayer::kPaused) {
            player->Pause();
        }
    }
    void StepForwardCommand() override {
        ++stepCommands;
        if (player) {
            player->StepForward();
        }
    }
    int GetSoundOutputDevice() const override { return 0; }
    int GetPlaybackSoundFormat() const override { return 0; }

    std::vector<Shown> Log() {
        std::lock_guard guard(lock);
        return shown;
    }
    void ClearLog() {
        std::lock_guard guard(lock);
        shown.clear();
    }

    std::vector<std::unique_ptr<Inbox>> boxes;
    std::vector<std::shared_ptr<CPlaybackPicture>> pictures;
    std::unique_ptr<Inbox> dialog;
    CPlayer* player = nullptr; // set once the player exists
    StepClock* clock = nullptr;
    bool playbackMode = false;
    int64_t decodeCost = 0;
    int layoutMode = 0;
    std::function<void()> onShow;
    std::atomic<int> invalidations{0}, ends{0}, stepCommands{0};
    std::mutex lock;
    std::vector<Shown> shown;
    std::map<int, std::string> captions;
};

// Waits (really) until pred holds; false after 10 s.
inline bool Eventually(const std::function<bool()>& pred) {
    for (int i = 0; i < 10000; ++i) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

// Sound whose every few bytes tell where in the stream they are.
inline uint8_t SoundByte(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<uint8_t>(x ^ (x >> 31));
}

// A recording of `seconds` one-second blocks of four cameras with 8-bit sound
// on channel 0, made by the recorder against a wall clock the rig moves. The
// sound of second s is 8000 bytes that say where they are.
struct RecordedStore {
    // fileSizeMiB below 100: noisy pictures, so that files fill and rotate.
    // compression: the view's "Audio Compression" (0: 8-bit sound, 1: 16-bit).
    explicit RecordedStore(int seconds, int fileSizeMiB = 100, int compression = 0, uint64_t blockMs = 1000)
        : rig(dir.path, Time(10, 0, 0)) {
        RecorderSettings settings;
        settings.sound = true;
        rig.recorder->SetSettings(settings);
        rig.cameras.audioCompression = compression;
        rig.manager->DriveSettings().recFileSizeMiB = fileSizeMiB;
        bigPictures = fileSizeMiB < 100;
        Record(seconds, blockMs);
    }

    // A recording of its own; gapAfter: blocks after which the recording pauses gapMs.
    // beforeBlock(s) may change the cameras before block s.
    void Record(int seconds, uint64_t blockMs = 1000, int gapAfter = -1, uint64_t gapMs = 0,
                const std::function<void(int)>& beforeBlock = {}) {
        // The recorder takes a first picture of every window at the start.
        for (int i = 0; i < rig.cameras.count; ++i) {
            rig.cameras.W(i).time = plat::GetLocalTime();
        }
        rig.Start();
        for (int s = 0; s < seconds; ++s) {
            if (s == gapAfter) {
                rig.clock.Advance(gapMs);
            }
            if (beforeBlock) {
                beforeBlock(s);
            }
            for (int i = 0; i < rig.cameras.count; ++i) {
                rig.cameras.SetPicture(i, bigPictures ? 160 : 32, bigPictures ? 120 : 24,
                                       static_cast<uint32_t>(sound.size() + static_cast<size_t>(i)), bigPictures);
            }
            const plat::SYSTEMTIME t = plat::GetLocalTime();
            const int compression = rig.cameras.audioCompression;
            const uint64_t perSecond = compression == 0 ? 8000 : compression == 1 ? 16000 : 32000;
            std::vector<uint8_t> pcm(perSecond * blockMs / 1000);
            for (size_t b = 0; b < pcm.size(); ++b) {
                pcm[b] = SoundByte(sound.size() + b);
            }
            rig.recorder->AddSoundBlock(0, pcm.data(), static_cast<int32_t>(pcm.size()), &t);
            sound.insert(sound.end(), pcm.begin(), pcm.end());
            rig.Block(blockMs);
        }
        rig.Stop();
    }

    std::vector<CRecording*> Recordings() {
        std::lock_guard guard(rig.manager->GetLock());
        return rig.manager->GetRecordingsNoLock();
    }

    TempDir dir;
    Rig rig;
    std::vector<uint8_t> sound; // every byte given to the recorder, in order
    bool bigPictures = false;
};

// The player on a store, with its view double and clock.
struct PlayerRig {
    // realClock: the machine's steady clock instead of the stepping one.
    explicit PlayerRig(CRecManager& manager, CSoundMgr* sound = nullptr, bool realClock = false, int windows = 4)
        : view(std::make_shared<ViewDouble>((loop.Start(), loop.Handle()), windows)),
          clock(std::make_shared<StepClock>()) {
        view->clock = realClock ? nullptr : clock.get();
        CPlayer::Services s;
        s.manager = &manager;
        s.view = view;
        s.clock = realClock ? MakeSteadyPlayerClock() : std::shared_ptr<IPlayerClock>(clock);
        s.sound = sound;
        player = std::make_unique<CPlayer>(s);
        view->player = player.get();
    }
    ~PlayerRig() {
        player.reset();
        loop.Stop(5000);
    }

    // Waits until the worker has shown a block whose time is t.
    bool WaitShown(const plat::SYSTEMTIME& t) {
        return Eventually([&] {
            for (const Shown& s : view->Log()) {
                if (BlockTime(s.position) == t) {
                    return true;
                }
            }
            return false;
        });
    }
    plat::SYSTEMTIME BlockTime(const CPlayPosition& p) {
        plat::SYSTEMTIME t{};
        if (std::shared_ptr<CRecExtract> reader = player->GetCurrentReader()) {
            reader->GetPositionTime(t, p);
        }
        return t;
    }
    bool WaitEnd(int ends = 1) {
        return Eventually([&] { return view->ends.load() >= ends && player->GetState() == CPlayer::kPaused; });
    }

    plat::MessageThread loop;
    std::shared_ptr<ViewDouble> view;
    std::shared_ptr<StepClock> clock;
    std::unique_ptr<CPlayer> player;
};

} // namespace playertest
