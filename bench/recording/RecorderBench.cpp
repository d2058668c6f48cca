// The recorder's writing of compressed pictures against a plain sequential write
// of the same bytes, and the common reader's random seek plus decode of one D1
// picture (p50 and p99 over 300 seeks, files warm in the page cache).
#include "client/playback/RecExtract.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "platform/file/File.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace rectest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCameras = 4;
constexpr int kBlocks = 100;
constexpr int kWidth = 704, kHeight = 480;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Pictures that differ from block to block like a moving scene.
void Scene(RigCameras& cams, int block) {
    for (int c = 0; c < cams.count; ++c) {
        cams.SetPicture(c, kWidth, kHeight, static_cast<uint32_t>(block * 7 + c));
    }
}

// The recorder encodes inside its own step, so it is measured end to end against
// the least a program must do for the same result: the same encodes plus a plain
// sequential write of the same records.
void BM_RecorderWriteVsPlain(benchmark::State& state) {
    for (auto _ : state) {
        TempDir dir;
        Rig rig(dir.path);
        rig.cameras.count = kCameras;
        rig.manager->DriveSettings().recFileSizeMiB = 64;
        Scene(rig.cameras, 0);
        rig.Start();
        // Recorder, encoding included.
        Clock::duration recorder{};
        std::vector<std::vector<uint8_t>> written;
        for (int b = 1; b <= kBlocks; ++b) {
            Scene(rig.cameras, b);
            const auto t0 = Clock::now();
            rig.Block();
            recorder += Clock::now() - t0;
            for (int c = 0; c < kCameras; ++c) {
                const auto enc = rig.cameras.W(c).encoder->GetEncoded();
                written.emplace_back(enc.begin(), enc.end());
            }
        }
        rig.Stop();
        // The same encodes alone.
        std::array<std::unique_ptr<CCompress>, kCameras> encoders;
        Clock::duration encode{};
        for (int b = 0; b <= kBlocks; ++b) {
            Scene(rig.cameras, b);
            const auto t0 = Clock::now();
            for (int c = 0; c < kCameras; ++c) {
                auto& w = rig.cameras.W(c);
                if (!encoders[c]) {
                    encoders[c] =
                        std::make_unique<CCompress>(w.header, 10, 5000, MakeFourCC('m', 'j', 'p', 'g'));
                }
                bool key = false;
                encoders[c]->Compress(&w.header, w.pixels, key);
            }
            if (b > 0) { // block 0 warms the encoders up, as the recorder's start did
                encode += Clock::now() - t0;
            }
        }
        // Plain sequential writes of the same records (one write each).
        uint64_t bytes = 0;
        const auto p0 = Clock::now();
        {
            plat::File f(dir.Sub("plain.bin"), plat::File::modeCreate | plat::File::modeWrite);
            std::vector<uint8_t> record;
            for (const auto& data : written) {
                record.assign(50, 0);
                record.insert(record.end(), data.begin(), data.end());
                f.Write(record.data(), record.size());
                bytes += record.size();
            }
            f.Close();
        }
        const double plain = Seconds(Clock::now() - p0);
        const double rec = Seconds(recorder);
        const double frames = static_cast<double>(written.size());
        state.SetIterationTime(rec);
        state.counters["frames_per_s"] = frames / rec;
        state.counters["MB_per_s"] = static_cast<double>(bytes) / 1e6 / rec;
        state.counters["plain_write_MB_per_s"] = static_cast<double>(bytes) / 1e6 / plain;
        state.counters["encode_ms_per_frame"] = Seconds(encode) * 1000 / frames;
        state.counters["ratio_vs_encode_plus_plain"] = (Seconds(encode) + plain) / rec;
    }
}

void BM_ReaderSeekDecodeD1(benchmark::State& state) {
    TempDir dir;
    const plat::SYSTEMTIME t0 = Time(10, 0, 0);
    Rig rig(dir.path, t0);
    rig.cameras.count = 1;
    Scene(rig.cameras, 0);
    rig.Start();
    constexpr int kSeconds = 300;
    for (int s = 1; s < kSeconds; ++s) {
        Scene(rig.cameras, s);
        rig.Block();
    }
    rig.Stop();
    CRecExtract reader(nullptr, *rig.manager);
    std::mt19937 rng(7);
    std::vector<double> us;
    for (auto _ : state) {
        us.clear();
        for (int i = 0; i < 300; ++i) {
            plat::SYSTEMTIME t = t0;
            uint64_t ft = 0;
            plat::SystemTimeToFileTime(t, ft);
            ft += static_cast<uint64_t>(rng() % (kSeconds - 1)) * 10000000ULL;
            plat::FileTimeToSystemTime(ft, t);
            const auto a = Clock::now();
            CPlayPosition pos;
            reader.FindPosition(t, pos);
            const std::vector<uint8_t> dib = reader.GetFrame(0, pos, true);
            benchmark::DoNotOptimize(dib.data());
            us.push_back(Seconds(Clock::now() - a) * 1e6);
        }
        std::sort(us.begin(), us.end());
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[us.size() * 99 / 100];
    }
}

} // namespace

BENCHMARK(BM_RecorderWriteVsPlain)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderSeekDecodeD1)->Iterations(3)->Unit(benchmark::kMillisecond);
