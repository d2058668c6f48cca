// Full screen on a 1920 x 1080 monitor (offscreen): sixty-four tiles show
// sixty-four D1 cameras recorded at 25 frames a second, fed by the playback
// engine at its fastest speed through the player's camera windows, each new
// frame composed into its tile on the user-interface thread. The time runs
// from the play command until the engine reached the end and every queued
// drawing was done. Against it: the common reader's read and decode of the
// same frames alone. Reader time / played time is the figure (target 0.8).
// Argument 0 plays the same engine into pictures no window takes.
//
// Recorded on the shared 8-core build machine (load average 8 to 17), four
// runs each, two sittings: tiles 0.84 to 0.87 and 0.77 to 0.89 (every frame
// composed, 4,800 of 4,800); engine alone 0.63 to 0.85 and 0.79 to 0.94.
// Tiles drawn through a transformed QPainter instead of one nearest-pixel
// pass gave 0.43 to 0.57 (load 17).
#include "bench/viewer/ViewerBenchSupport.h"
#include "player/DibImage.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#ifndef KX_FULLSCREEN_BENCH_RUNS
#define KX_FULLSCREEN_BENCH_RUNS 4
#endif

namespace {

using benchplay::ReadAndDecodeAll;
using benchplay::Store;
constexpr int kCameras = 64;
constexpr int kBlockMs = 40; // 25 frames a second
constexpr int kBlocks = 75;  // three seconds

// The tiles compose the camera window's picture stretched over the tile with
// its caption, as the player's view does.
class FullScreenBenchView : public benchviewer::TileBenchView<kCameras> {
public:
    FullScreenBenchView() { StartFullScreen(); }
    ~FullScreenBenchView() override { StopFullScreen(); }

    bool ComposeTile(QImage& frame, CBaseWndCore&, int camera, int) override {
        kxviewer::CVWnd* window = GetCameraWindow(camera);
        QPainter painter(&frame);
        if (window == nullptr || !window->HasPicture()) {
            painter.fillRect(frame.rect(), QColor(128, 128, 128));
            return true;
        }
        // One nearest-pixel pass from the bottom-up picture to the tile's size,
        // as the camera windows stretch.
        const QImage picture = window->DisplayView();
        const QImage stretched = kxviewer::StretchNearest(picture, picture.rect(), frame.size());
        painter.drawImage(0, 0, stretched);
        painter.setPen(QColor(0xFF, 0xFF, 0xF0));
        painter.drawText(2, frame.height() - 4, QString::fromStdString(window->GetCaption()));
        ++composed;
        return true;
    }

    int composed = 0;
};

// tiles false: the same engine and dialog, with pictures that no window
// takes (the engine's own share of the figure).
double PlayIntoFullScreen(Store& store, int& composed, bool tiles) {
    FullScreenBenchView view;
    view.Full().ApplyLayout(0);
    QApplication::processEvents();
    int before = 0;
    const double played =
        benchviewer::PlayToTheEnd(store, view, kCameras, kCameras, tiles, [&] { before = view.composed; });
    composed = view.composed - before;
    return played;
}

void BM_FullScreen64TilesVsReadDecode(benchmark::State& state) {
    static Store store(kCameras, kBlocks, kBlockMs);
    std::vector<double> ratios;
    int run = 0;
    for (auto _ : state) {
        // The order alternates, so that drift in the machine's load favours neither.
        const bool readerFirst = (run++ % 2) == 1;
        int composed = 0;
        double plain = readerFirst ? ReadAndDecodeAll(store.manager, kCameras) : 0;
        const double played = PlayIntoFullScreen(store, composed, state.range(0) != 0);
        if (!readerFirst) {
            plain = ReadAndDecodeAll(store.manager, kCameras);
        }
        ratios.push_back(plain / played);
        std::vector<double> sorted = ratios;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        state.SetIterationTime(played);
        state.counters["tiles_composed"] = composed;
        state.counters["player_s"] = played;
        state.counters["reader_s"] = plain;
        state.counters["ratio_median_run"] = sorted[sorted.size() / 2];
        std::printf("%s: played and composed %.3f s (%d tile pictures of %d frames), reader "
                    "read+decode %.3f s, ratio %.3f\n",
                    state.range(0) != 0 ? "64 full-screen tiles" : "engine alone", played, composed,
                    kCameras * kBlocks, plain, plain / played);
    }
}

void StartUi(const benchmark::State&) {
    benchviewer::StartUi("viewer_fullscreen_bench");
}

} // namespace

// Argument 0: the engine alone; 1: the engine into the full-screen tiles.
BENCHMARK(BM_FullScreen64TilesVsReadDecode)
    ->Arg(0)
    ->Arg(1)
    ->Setup(StartUi)
    ->UseManualTime()
    ->Iterations(KX_FULLSCREEN_BENCH_RUNS)
    ->Unit(benchmark::kMillisecond);
