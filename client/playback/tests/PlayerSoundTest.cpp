// Recorded sound through the sound manager on the in-memory sound device.
#include "client/audio/PlaySound.h"
#include "client/audio/SoundMgr.h"
#include "client/playback/tests/PlayerTestRig.h"
#include "platform/sound/MemorySoundBackend.h"
#include "platform/sync/Event.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace playertest;

namespace {

bool RunsPosted(const plat::LoopHandle& loop) {
    auto done = std::make_shared<plat::Event>(true, false);
    return loop.Post([done] { done->Set(); }) && done->Wait(5000) == plat::WAIT_OBJECT_0;
}

// The main view as the sound manager sees it: its playback thread asks the
// player for more sound.
class SoundView : public ISoundMgrView {
public:
    bool IsExiting() const override { return false; }
    void OnAudioCaptured(int, const uint8_t*, int, int) override {}
    int GetAudioCompression() const override { return 0; }
    int GetSoundOutputDevice() const override { return 0; }
    void FeedPlaybackSound() override {
        {
            std::lock_guard guard(lock);
            feeds.push_back(std::chrono::steady_clock::now());
        }
        // Held while the player feeds, so that a player taken away is not in use.
        std::lock_guard feeding(playerLock);
        if (player != nullptr) {
            player->FeedSound();
        }
    }
    void SetPlayer(CPlayer* p) {
        std::lock_guard feeding(playerLock);
        player = p;
    }
    std::vector<std::chrono::steady_clock::time_point> Feeds() {
        std::lock_guard guard(lock);
        return feeds;
    }
    std::mutex playerLock; // guards player; taken on the sound thread, never under lock
    CPlayer* player = nullptr;
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> feeds;
};

// The view feeds this player until the end of the scope, which comes before
// the player's own end.
class PlayerFeed {
public:
    PlayerFeed(SoundView& view, CPlayer* player) : m_view(view) { m_view.SetPlayer(player); }
    ~PlayerFeed() { m_view.SetPlayer(nullptr); }
    PlayerFeed(const PlayerFeed&) = delete;
    PlayerFeed& operator=(const PlayerFeed&) = delete;

private:
    SoundView& m_view;
};

class PlayerSoundTest : public ::testing::Test {
protected:
    PlayerSoundTest() : backend(std::make_shared<plat::MemorySoundBackend>(NotingRates(opened))), scope(backend) {
        CSoundMgr::Options options;
        options.sleep = [this](uint32_t) { ASSERT_TRUE(RunsPosted(mgr->PlaybackThread().Handle())); };
        mgr = std::make_unique<CSoundMgr>(options);
        mgr->SetView(view);
    }
    ~PlayerSoundTest() override {
        view->SetPlayer(nullptr);
        mgr.reset();
    }

    // The formats the devices were asked for, as "rate/bits".
    struct Opened {
        std::mutex lock;
        std::vector<std::string> formats;
        std::vector<std::string> Get() {
            std::lock_guard guard(lock);
            return formats;
        }
    };
    static plat::MemorySoundBackend::Options NotingRates(const std::shared_ptr<Opened>& opened) {
        plat::MemorySoundBackend::Options o;
        o.accepts = [opened](const plat::WAVEFORMATEX& f) {
            std::lock_guard guard(opened->lock);
            opened->formats.push_back(std::to_string(f.nSamplesPerSec) + "/" + std::to_string(f.wBitsPerSample));
            return f.wFormatTag == plat::WAVE_FORMAT_PCM;
        };
        return o;
    }

    std::shared_ptr<Opened> opened = std::make_shared<Opened>();
    std::shared_ptr<plat::MemorySoundBackend> backend;
    plat::ScopedSoundBackend scope;
    std::shared_ptr<SoundView> view = std::make_shared<SoundView>();
    std::unique_ptr<CSoundMgr> mgr;
};

// Splits what was played into runs that each copy the recorded stream from a
// block's start on; false when a byte matches nowhere or a run starts before
// the one played before it.
bool PlayedInOrder(const std::vector<uint8_t>& played, const std::vector<uint8_t>& recorded, size_t blockBytes,
                   std::vector<std::pair<size_t, size_t>>& runs) {
    size_t k = 0;
    size_t lastStart = 0;
    while (k < played.size()) {
        size_t best = 0, bestStart = 0;
        // A refill may start again at the block the last one started at, never before it.
        for (size_t o = lastStart; o < recorded.size(); o += blockBytes) {
            size_t n = 0;
            while (k + n < played.size() && o + n < recorded.size() && played[k + n] == recorded[o + n]) {
                ++n;
            }
            if (n > best) {
                best = n;
                bestStart = o;
            }
        }
        if (best < 16 && k + best < played.size()) {
            return false;
        }
        runs.emplace_back(bestStart, best);
        lastStart = bestStart;
        k += best;
    }
    return true;
}

} // namespace

// Catches recorded sound that is fed from the wrong place, out of order, altered on the way, or lost at a
// change of recording file.
TEST_F(PlayerSoundTest, SoundPlaysAsRecordedAcrossFileSwitches) {
    RecordedStore store(40, 1);
    std::vector<CRecFile*> files;
    for (CRecording* r : store.Recordings()) {
        for (int i = 0; i < r->GetFileCount(); ++i) {
            files.push_back(r->GetFile(i));
        }
    }
    ASSERT_GE(files.size(), 2u) << "the recording should span several files";

    PlayerRig rig(*store.rig.manager, mgr.get());
    const PlayerFeed feed(*view, rig.player.get());
    // The device plays as the clock runs; the playback thread has asked for
    // more (and got it) before the clock moves on.
    rig.clock->SetOnAdvance([this](int64_t span) {
        backend->AdvanceMs(static_cast<uint32_t>(span / kSpanMs));
        ASSERT_TRUE(RunsPosted(mgr->PlaybackThread().Handle()));
    });
    const plat::SYSTEMTIME start = Time(10, 0, 0);
    rig.player->GoToTime(&start, true);
    ASSERT_TRUE(rig.WaitShown(start));
    rig.player->Play(0);
    ASSERT_TRUE(rig.WaitEnd());

    const std::vector<uint8_t> played = backend->Played(0);
    std::vector<std::pair<size_t, size_t>> runs;
    ASSERT_TRUE(PlayedInOrder(played, store.sound, 8000, runs)) << played.size() << " bytes played";
    // Sound from the second file on was heard.
    const int64_t secondFile = (Key(*files[1]->m_pStart) - Key(start)) / kSpanSecond;
    ASSERT_FALSE(runs.empty());
    EXPECT_GT(runs.back().first + runs.back().second, static_cast<size_t>(secondFile) * 8000);
    EXPECT_GE(played.size(), store.sound.size() / 2) << "most of the sound should have been played";
}

// Catches recorded sound played at another rate than its file's: 16 kHz sound went to the
// device as 8 kHz.
TEST_F(PlayerSoundTest, EachFilePlaysAtItsOwnRate) {
    const struct {
        int compression;
        const char* format;
    } cases[] = {{0, "8000/8"}, {1, "8000/16"}, {2, "16000/16"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        RecordedStore store(4, 100, c.compression);
        PlayerRig rig(*store.rig.manager, mgr.get());
        const PlayerFeed feed(*view, rig.player.get());
        const plat::SYSTEMTIME start = Time(10, 0, 1);
        rig.player->GoToTime(&start, true);
        ASSERT_TRUE(rig.WaitShown(start));
        rig.player->FeedSound();
        // The last device opening is in the file's format (an earlier case's may still close first).
        EXPECT_TRUE(Eventually([&] {
            const auto formats = opened->Get();
            return !formats.empty() && formats.back() == c.format;
        }));
        view->SetPlayer(nullptr);
        mgr->StopPlayback();
        std::lock_guard guard(opened->lock);
        opened->formats.clear();
    }
}

// Catches a player that queues nothing and never asks again when the channel has no sound, or asks at a
// pace other than 1024 / bits-per-sample milliseconds.
TEST_F(PlayerSoundTest, NoSoundAsksAgainAfterABlockOfTime) {
    for (int compression : {0, 1}) {
        RecordedStore store(4, 100, compression);
        PlayerRig rig(*store.rig.manager, mgr.get());
        const PlayerFeed feed(*view, rig.player.get());
        rig.player->SetSoundChannel(3); // no sound was recorded there
        const plat::SYSTEMTIME start = Time(10, 0, 1);
        rig.player->GoToTime(&start, true);
        ASSERT_TRUE(rig.WaitShown(start));
        const size_t before = view->Feeds().size();
        rig.player->FeedSound();
        ASSERT_TRUE(Eventually([&] { return view->Feeds().size() >= before + 4; }));
        view->SetPlayer(nullptr);
        const auto feeds = view->Feeds();
        auto shortest = std::chrono::steady_clock::duration::max();
        for (size_t i = before + 1; i < feeds.size(); ++i) {
            shortest = std::min(shortest, feeds[i] - feeds[i - 1]);
        }
        const auto expected = std::chrono::milliseconds(compression == 0 ? 128 : 64);
        EXPECT_GE(shortest, expected) << "compression " << compression;
        EXPECT_LT(shortest, expected * 2) << "compression " << compression;
        EXPECT_TRUE(backend->Played(0).empty());
    }
}

// Catches the sound thread reading through a single-recording reader that a switch back to all
// recordings has just freed (the sanitizer build reports the use after free).
TEST_F(PlayerSoundTest, FeedSoundWhileReadersSwitch) {
    RecordedStore store(6);
    CRecording* r = store.Recordings().at(0);
    PlayerRig rig(*store.rig.manager, mgr.get());
    const plat::SYSTEMTIME start = Time(10, 0, 1);
    rig.player->GoToTime(&start, true);
    ASSERT_TRUE(rig.WaitShown(start));
    std::atomic<bool> stop{false};
    std::atomic<int> feeds{0};
    std::thread sound([&] {
        while (!stop.load()) {
            rig.player->FeedSound();
            ++feeds;
        }
    });
    for (int i = 0; i < 50; ++i) {
        rig.player->SetRecording(r);
        rig.player->RestoreAllRecordings();
    }
    ASSERT_TRUE(Eventually([&] { return feeds.load() > 50; }));
    stop = true;
    sound.join();
}
