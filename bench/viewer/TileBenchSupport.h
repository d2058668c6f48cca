/*
 * Builds a short recording on disk and supplies both ways of running through it. Store encodes a
 * few synthetic pictures, writes them as one recording file and registers that with its manager.
 * ReadAndDecodeAll then times a plain walk over the manager's frames, while BenchClock and
 * PlayTimeAnswer stand in for real time and for the dialog when a CPlayer plays them.
 */
#pragma once

// What the full-screen tile benches share: a recording of D1 pictures made
// for the bench, the engine's clock that runs as fast as the engine does,
// the reader's reads and decodes alone, and the play-time answer the engine
// asks for. Include inside the bench's own anonymous namespace, after its
// includes and `using Clock = std::chrono::steady_clock;`.

constexpr int kWidth = 704, kHeight = 480;
constexpr int kBlockMs = 40; // 25 frames a second
constexpr int kBlocks = 75;  // three seconds

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Adds the offset as file-time ticks so that carries into seconds and minutes come out right: 2960
// ms, the last block, gives 09:00:02.960.
plat::SYSTEMTIME At(int ms) {
    plat::SYSTEMTIME t{2024, 3, 0, 5, 9, 0, 0, 0};
    uint64_t ft = 0;
    plat::SystemTimeToFileTime(t, ft);
    plat::FileTimeToSystemTime(ft + static_cast<uint64_t>(ms) * (plat::kFileTimeTicksPerSecond / 1000), t);
    return t;
}

std::pair<std::vector<uint8_t>, std::vector<uint8_t>> Jpeg(uint32_t seed) {
    BITMAPINFOHEADER in{};
    FillBitmapInfoHeader24(in, kWidth, kHeight);
    std::vector<uint8_t> pixels(in.biSizeImage);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // i / 3 is the pixel index, so the value is column * 3 + row + seed * 29, modulo 256;
        // column 10, row 2, seed 1 gives 61. Rows of 704 * 3 = 2112 bytes need no padding.
        pixels[i] = static_cast<uint8_t>((i / 3 % kWidth) * 3 + (i / 3 / kWidth) + seed * 29);
    }
    CCompress enc(in, 10, 6500, MakeFourCC('m', 'j', 'p', 'g'));
    bool key = false;
    const uint32_t n = enc.Compress(&in, pixels, key);
    const auto data = enc.GetEncoded();
    BITMAPINFOHEADER out = enc.GetOutHeader();
    // The stored header must carry this picture's compressed length.
    out.biSizeImage = n;
    std::vector<uint8_t> format(40);
    WriteLE(out, std::span<uint8_t, 40>(format.data(), 40));
    return {format, {data.begin(), data.begin() + n}};
}

struct Store {
    explicit Store(int cameras) {
        std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> jpegs;
        for (uint32_t s = 0; s < 8; ++s) {
            jpegs.push_back(Jpeg(s));
        }
        CRecFileBuilder b;
        b.Header().cameraCount = cameras;
        for (int i = 0; i < kBlocks; ++i) {
            tagRECTABLEENTRY540 e;
            e.time = At(i * kBlockMs);
            for (int c = 0; c < cameras; ++c) {
                // Neighbouring cameras and successive blocks get different pictures: camera 3 in
                // block 6 takes number 1.
                const auto& [format, data] = jpegs[static_cast<size_t>((i + c) % 8)];
                const size_t ch = static_cast<size_t>(c);
                e.frameOffset[ch] = b.AddFrame(static_cast<uint8_t>(c), format, data);
                e.flags[ch] = kRecFlagPicture | kRecFlagKey | (i == 0 ? kRecFlagFirstOfRun : 0);
            }
            b.AddBlock(e);
        }
        const std::string folder = dir.Sub("rec");
        std::filesystem::create_directories(folder);
        rectest::WriteBytes(folder + "/00000001.kxr", b.Finish());
        auto r = std::make_unique<CRecording>(folder);
        auto f = std::make_unique<CRecFile>(folder + "/00000001.kxr");
        f->ReadHeader();
        r->AddFile(std::move(f));
        std::lock_guard guard(manager.GetLock());
        manager.InsertRecording(std::move(r));
    }
    // Declared before manager, so it is destroyed after it and outlasts the recording registered
    // there.
    rectest::TempDir dir;
    CRecManager manager;
};

class BenchClock : public IPlayerClock {
public:
    int64_t Now() override { return now; }
    void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t span,
                 const std::function<bool()>& ready) override {
        // Spans under 250 ms pass without waiting; longer ones wait at most 1 ms of real time,
        // less once ready holds. Either way the clock then jumps by the whole span.
        if (span >= 250 * kSpanMs) {
            cv.wait_for(lock, std::chrono::milliseconds(1), ready);
        }
        now += span;
    }
    std::atomic<int64_t> now{int64_t{1} << 40};
};

double ReadAndDecodeAll(CRecManager& manager, int cameras) {
    CRecExtract reader(nullptr, manager);
    CPlayPosition pos;
    const auto t0 = Clock::now();
    reader.MovePosition(pos, 1, 0);
    do {
        for (int c = 0; c < cameras; ++c) {
            // A fresh copy per camera keeps pos unchanged for the next camera and for the step to
            // the next block.
            CPlayPosition at = pos;
            const std::vector<uint8_t> frame = reader.GetFrame(c, at, false);
            benchmark::DoNotOptimize(frame.data());
        }
    } while (reader.MovePosition(pos, 1, 0));
    return Seconds(Clock::now() - t0);
}

// Keeps only a reference, so the player must outlive it.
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
