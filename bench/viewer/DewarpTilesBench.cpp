// Full screen on a 1920 x 1080 monitor (offscreen): sixteen tiles show
// sixteen D1 cameras recorded at 25 frames a second, four of them with
// fisheye dewarping on, each tile dewarping through its own slot dewarper
// (the project's fisheye dewarper, 640 x 480 out). The playback engine at its
// fastest speed feeds the player's camera windows; every new frame is
// composed into its tile on the user-interface thread. The time runs from
// the play command until the engine reached the end and every queued drawing
// was done. Against it: the common reader's read and decode of the same
// frames alone. Reader time / played time is the figure (target 0.8); the
// repaint cost is the time spent composing tiles (per tile picture, dewarped
// and plain apart) and the process CPU time of each side.
// Argument 0 plays the same engine into pictures no window takes.
//
// Recorded on the shared 8-core build machine (load average 7 to 13), four
// runs each, two sittings: tiles median 0.82 and 0.83 (0.73 to 0.87 and 0.72
// to 0.89), every frame composed (1,198 to 1,200 of 1,200); a plain tile
// 0.11 ms, a dewarped tile 1.55 to 1.77 ms, repaint 0.56 to 0.65 s of 0.77 to
// 0.95 s played; process CPU 1.50 to 1.81 s against the reader's 0.66 to
// 0.68 s (the engine alone 1.43 to 1.55 s); engine alone median 0.88 and 1.08.
#include "bench/viewer/ViewerBenchSupport.h"
#include "client/core/ProgramGlobals.h"
#include "client/video/SlotDewarpers.h"
#include "player/Dewarpers.h"
#include "player/DibImage.h"
#include "player/ViewerRules.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <time.h>

#ifndef KX_DEWARP_BENCH_RUNS
#define KX_DEWARP_BENCH_RUNS 4
#endif

namespace {

using benchplay::Clock;
using benchplay::ReadAndDecodeAll;
using benchplay::Seconds;
using benchplay::Store;
constexpr int kCameras = 16;
constexpr int kDewarped = 4; // cameras 0 to 3
constexpr int kDewarpWidth = 640, kDewarpHeight = 480;
constexpr int kBlockMs = 40; // 25 frames a second
constexpr int kBlocks = 75;  // three seconds

// The bench view's camera windows as the slot dewarpers read them (the
// player's view reads its own the same way).
class BenchSlotCameras : public ISlotCameraSource {
public:
    explicit BenchSlotCameras(std::function<kxviewer::CVWnd*(int)> window) : m_window(std::move(window)) {}
    bool GetLens(int camera, Lens& lens) const override {
        const kxviewer::CVWnd* window = m_window(camera);
        if (window == nullptr) {
            return false;
        }
        const kxviewer::LensSettings& s = window->GetLens();
        lens = {s.centerX, s.centerY, s.sizeCX, s.sizeCY, s.mountCeiling ? 1 : 0, s.pan, s.tilt, s.zoom};
        return true;
    }
    bool IsWarpingActive(int camera) const override {
        const kxviewer::CVWnd* window = m_window(camera);
        return window != nullptr && window->IsWarpingActive();
    }
    bool IsPanomorphActive(int) const override { return false; }
    bool WithFrame(int camera, const FrameUse& use) const override {
        kxviewer::CVWnd* window = m_window(camera);
        if (window == nullptr) {
            return false;
        }
        BITMAPINFOHEADER out{};
        FillBitmapInfoHeader24(out, kDewarpWidth, kDewarpHeight);
        use(window->GetBitmapInfo(), window->GetFrameBits(), out);
        return true;
    }

private:
    std::function<kxviewer::CVWnd*(int)> m_window;
};

// The tiles compose the camera window's picture (through the tile's own slot
// dewarper when the camera's fisheye dewarping is on) stretched over the tile
// with its caption, as the player's view does.
class FullScreenBenchView : public benchviewer::TileBenchView<kCameras> {
public:
    FullScreenBenchView()
        : m_dewarpers(std::make_unique<CSlotDewarpers>(
              kCameras, std::make_shared<BenchSlotCameras>([this](int n) { return GetCameraWindow(n); }))) {
        StartFullScreen();
    }
    ~FullScreenBenchView() override { StopFullScreen(); }

    bool IsDewarpOn(int camera) const override { return GetCameraWindow(camera)->IsDewarpOn(); }
    bool IsWarpingActive(int camera) const override { return GetCameraWindow(camera)->IsWarpingActive(); }
    bool ComposeTile(QImage& frame, CBaseWndCore& core, int camera, int slot) override {
        const auto t0 = Clock::now();
        kxviewer::CVWnd* window = GetCameraWindow(camera);
        QPainter painter(&frame);
        if (window == nullptr || !window->HasPicture()) {
            painter.fillRect(frame.rect(), QColor(128, 128, 128));
            return true;
        }
        QImage picture;
        bool dewarped = false;
        if (window->IsWarpingActive()) {
            BITMAPINFOHEADER own{};
            FillBitmapInfoHeader24(own, kDewarpWidth, kDewarpHeight);
            const std::span<uint8_t> buffer = core.EnsureDewarpBuffer();
            const std::span<uint8_t> out = buffer.first(std::min<size_t>(buffer.size(), own.biSizeImage));
            dewarped = m_dewarpers->DewarpOmniImage(slot, camera, out);
            if (dewarped) {
                picture = kxviewer::DibView(own, buffer);
            }
        }
        if (!dewarped) {
            picture = kxviewer::DibView(window->GetBitmapInfo(), window->GetFrameBits());
        }
        // One nearest-pixel pass from the bottom-up picture to the tile's size,
        // as the full-screen multi view stretches.
        const QImage stretched = kxviewer::StretchNearest(picture, picture.rect(), frame.size());
        painter.drawImage(0, 0, stretched);
        painter.setPen(QColor(0xFF, 0xFF, 0xF0));
        painter.drawText(2, frame.height() - 4, QString::fromStdString(window->GetCaption()));
        const double spent = Seconds(Clock::now() - t0);
        if (dewarped) {
            ++composedDewarped;
            dewarpedSeconds += spent;
        } else {
            ++composedPlain;
            plainSeconds += spent;
        }
        return true;
    }

    int Composed() const { return composedPlain + composedDewarped; }
    int composedPlain = 0;
    int composedDewarped = 0;
    double plainSeconds = 0;
    double dewarpedSeconds = 0;

private:
    std::unique_ptr<CSlotDewarpers> m_dewarpers;
};

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Played {
    double seconds = 0;
    double cpu = 0;
    int plain = 0;
    int dewarped = 0;
    double plainSeconds = 0;
    double dewarpedSeconds = 0;
};

// tiles false: the same engine and dialog, with pictures that no window
// takes (the engine's own share of the figure).
Played PlayIntoFullScreen(Store& store, bool tiles) {
    FullScreenBenchView view;
    view.Full().ApplyLayout(0);
    QApplication::processEvents();
    const FullScreenBenchView& v = view;
    Played before;
    double cpu0 = 0;
    Played r;
    r.seconds = benchviewer::PlayToTheEnd(store, view, kCameras, kCameras, tiles, [&] {
        before = Played{0, 0, v.composedPlain, v.composedDewarped, v.plainSeconds, v.dewarpedSeconds};
        cpu0 = CpuSeconds();
    });
    r.cpu = CpuSeconds() - cpu0;
    r.plain = v.composedPlain - before.plain;
    r.dewarped = v.composedDewarped - before.dewarped;
    r.plainSeconds = v.plainSeconds - before.plainSeconds;
    r.dewarpedSeconds = v.dewarpedSeconds - before.dewarpedSeconds;
    return r;
}

void BM_SixteenTilesFourDewarpedVsReadDecode(benchmark::State& state) {
    static Store store(kCameras, kBlocks, kBlockMs);
    std::vector<double> ratios;
    int run = 0;
    const bool tiles = state.range(0) != 0;
    for (auto _ : state) {
        // The order alternates, so that drift in the machine's load favours neither.
        const bool readerFirst = (run++ % 2) == 1;
        double plain = 0;
        double plainCpu = 0;
        const auto readAlone = [&] {
            const double c0 = CpuSeconds();
            plain = ReadAndDecodeAll(store.manager, kCameras);
            plainCpu = CpuSeconds() - c0;
        };
        if (readerFirst) {
            readAlone();
        }
        const Played played = PlayIntoFullScreen(store, tiles);
        if (!readerFirst) {
            readAlone();
        }
        ratios.push_back(plain / played.seconds);
        std::vector<double> sorted = ratios;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        const auto perTile = [](double seconds, int n) { return n > 0 ? seconds * 1000 / n : 0.0; };
        state.SetIterationTime(played.seconds);
        state.counters["tiles_plain"] = played.plain;
        state.counters["tiles_dewarped"] = played.dewarped;
        state.counters["plain_tile_ms"] = perTile(played.plainSeconds, played.plain);
        state.counters["dewarped_tile_ms"] = perTile(played.dewarpedSeconds, played.dewarped);
        state.counters["player_s"] = played.seconds;
        state.counters["player_cpu_s"] = played.cpu;
        state.counters["reader_s"] = plain;
        state.counters["reader_cpu_s"] = plainCpu;
        state.counters["ratio_median_run"] = sorted[sorted.size() / 2];
        std::printf("%s: played %.3f s (CPU %.3f s); %d plain tile pictures at %.3f ms, %d dewarped at "
                    "%.3f ms, of %d frames (%d dewarped); repaint %.3f s; reader read+decode %.3f s "
                    "(CPU %.3f s); ratio %.3f\n",
                    tiles ? "16 tiles, 4 dewarped" : "engine alone", played.seconds, played.cpu, played.plain,
                    perTile(played.plainSeconds, played.plain), played.dewarped,
                    perTile(played.dewarpedSeconds, played.dewarped), kCameras * kBlocks, kDewarped * kBlocks,
                    played.plainSeconds + played.dewarpedSeconds, plain, plainCpu, plain / played.seconds);
    }
}

void StartUi(const benchmark::State&) {
    benchviewer::StartUi("viewer_dewarp_bench");
    kxviewer::InstallDewarpers();
    // Fisheye dewarping on for the first cameras: a circle over the D1 picture.
    kxviewer::LensSettings lens;
    lens.centerX = benchplay::kD1Width / 2;
    lens.centerY = benchplay::kD1Height / 2;
    lens.sizeCX = benchplay::kD1Height / 2;
    lens.sizeCY = benchplay::kD1Height / 2;
    lens.fisheyeOn = true;
    for (int c = 0; c < kDewarped; ++c) {
        kxviewer::SaveLensSettings(g_strSettingsKey, c, lens);
    }
}

} // namespace

// Argument 0: the engine alone; 1: the engine into the sixteen tiles, four dewarped.
BENCHMARK(BM_SixteenTilesFourDewarpedVsReadDecode)
    ->Arg(0)
    ->Arg(1)
    ->Setup(StartUi)
    ->UseManualTime()
    ->Iterations(KX_DEWARP_BENCH_RUNS)
    ->Unit(benchmark::kMillisecond);
