#pragma once

// What the playback and player benches share: D1 pictures compressed as the
// recorder would, a recording made of them, the engine's clock that runs as
// fast as the engine does, the reader's reads and decodes alone, and the
// playback dialog's answer to each play time.

#include "client/playback/Player.h"
#include "client/playback/RecExtract.h"
#include "client/recording/RecFileBuilder.h"
#include "client/recording/RecManager.h"
#include "client/recording/tests/RecTestFixture.h"
#include "client/video/Compress.h"
#include "platform/messages/MessageTarget.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace benchplay {

using Clock = std::chrono::steady_clock;
inline constexpr int kD1Width = 704, kD1Height = 480;

inline double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// 5 March 2024, 09:00:00, and `ms` milliseconds.
inline plat::SYSTEMTIME TimeAtMs(int64_t ms) {
    plat::SYSTEMTIME t{2024, 3, 0, 5, 9, 0, 0, 0};
    uint64_t ft = 0;
    plat::SystemTimeToFileTime(t, ft);
    plat::FileTimeToSystemTime(ft + static_cast<uint64_t>(ms) * (plat::kFileTimeTicksPerSecond / 1000), t);
    return t;
}

// A D1 picture that differs with the seed, compressed as the recorder would:
// the format block and the compressed bytes.
inline std::pair<std::vector<uint8_t>, std::vector<uint8_t>> D1Jpeg(uint32_t seed) {
    BITMAPINFOHEADER in{};
    FillBitmapInfoHeader24(in, kD1Width, kD1Height);
    std::vector<uint8_t> pixels(in.biSizeImage);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>((i / 3 % kD1Width) * 3 + (i / 3 / kD1Width) + seed * 29);
    }
    CCompress enc(in, 10, 6500, MakeFourCC('m', 'j', 'p', 'g'));
    bool key = false;
    const uint32_t n = enc.Compress(&in, pixels, key);
    const auto data = enc.GetEncoded();
    BITMAPINFOHEADER out = enc.GetOutHeader();
    out.biSizeImage = n;
    std::vector<uint8_t> format(40);
    WriteLE(out, std::span<uint8_t, 40>(format.data(), 40));
    return {format, {data.begin(), data.begin() + n}};
}

// How one camera of one block is recorded; by default the block's D1 picture
// as a key frame and nothing more.
struct RecordedCamera {
    int block = 0;
    int camera = 0;
    std::span<const uint8_t> picture;
};
using PictureChoice = std::function<std::span<const uint8_t>(const RecordedCamera&)>;
using EntryExtras = std::function<void(CRecFileBuilder&, tagRECTABLEENTRY540&, const RecordedCamera&)>;

// One recording file in `folder` of `blocks` blocks `blockMs` apart from
// TimeAtMs(0), every camera with one of eight D1 pictures in each block;
// handed to `manager`.
inline void AddD1Recording(CRecManager& manager, const std::string& folder, int cameras, int blocks,
                           int blockMs, const PictureChoice& choose = {}, const EntryExtras& extras = {}) {
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> jpegs;
    for (uint32_t s = 0; s < 8; ++s) {
        jpegs.push_back(D1Jpeg(s));
    }
    CRecFileBuilder b;
    b.Header().cameraCount = cameras;
    for (int i = 0; i < blocks; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = TimeAtMs(int64_t{i} * blockMs);
        for (int c = 0; c < cameras; ++c) {
            const auto& [format, data] = jpegs[static_cast<size_t>((i + c) % 8)];
            const RecordedCamera at{i, c, data};
            const size_t ch = static_cast<size_t>(c);
            e.frameOffset[ch] = b.AddFrame(static_cast<uint8_t>(c), format, choose ? choose(at) : at.picture);
            e.flags[ch] = kRecFlagPicture | kRecFlagKey | (i == 0 ? kRecFlagFirstOfRun : 0);
            if (extras) {
                extras(b, e, at);
            }
        }
        b.AddBlock(e);
    }
    std::filesystem::create_directories(folder);
    rectest::WriteBytes(folder + "/00000001.kxr", b.Finish());
    auto r = std::make_unique<CRecording>(folder);
    auto f = std::make_unique<CRecFile>(folder + "/00000001.kxr");
    f->ReadHeader();
    r->AddFile(std::move(f));
    std::lock_guard guard(manager.GetLock());
    manager.InsertRecording(std::move(r));
}

// A recording in a folder of its own, with its manager.
struct Store {
    Store(int cameras, int blocks, int blockMs, const PictureChoice& choose = {},
          const EntryExtras& extras = {}) {
        AddD1Recording(manager, dir.Sub("rec"), cameras, blocks, blockMs, choose, extras);
    }
    rectest::TempDir dir;
    CRecManager manager;
};

// Time that moves only by the worker's waits; a paused worker waits for real
// so that it does not spin.
class BenchClock : public IPlayerClock {
public:
    int64_t Now() override { return now; }
    void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t span,
                 const std::function<bool()>& ready) override {
        if (span >= 250 * kSpanMs) {
            cv.wait_for(lock, std::chrono::milliseconds(1), ready);
        }
        now += span;
    }
    std::atomic<int64_t> now{int64_t{1} << 40};
};

// The reader alone: every block's frames of the first `cameras` cameras read
// and decoded; seconds taken.
inline double ReadAndDecodeAll(CRecManager& manager, int cameras) {
    CRecExtract reader(nullptr, manager);
    CPlayPosition pos;
    const auto t0 = Clock::now();
    reader.MovePosition(pos, 1, 0);
    do {
        for (int c = 0; c < cameras; ++c) {
            CPlayPosition at = pos;
            const std::vector<uint8_t> frame = reader.GetFrame(c, at, false);
            benchmark::DoNotOptimize(frame.data());
        }
    } while (reader.MovePosition(pos, 1, 0));
    return Seconds(Clock::now() - t0);
}

// The playback dialog's part: it answers each play time as shown.
class PlayTimeAnswer : public plat::MessageTarget {
public:
    explicit PlayTimeAnswer(CPlayer& player) : m_player(player) {}
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM, plat::LPARAM) override {
        if (message == WTM_PLAYTIME) {
            m_player.GetPlayTime();
            m_player.SetFrameShown();
        }
        return 0;
    }

private:
    CPlayer& m_player;
};

} // namespace benchplay
