// One hour of sixteen D1 cameras (a block every 10 s). The playback engine at
// its fastest speed feeds the player's sixteen camera windows and its big
// window, which draw every frame they are sent on the user-interface thread
// (offscreen); the time runs from the play command until the engine reached
// the end and the windows drew the last frames queued. Against it: the common
// reader's read and decode of the same blocks alone. A second figure runs the
// same engine and dialog without windows, to tell the windows' share.
//
// Recorded on the shared 8-core build machine (load average 10 to 25 while it
// ran), reader time / played time, six runs each: windows median 0.70, best
// runs 0.78 (single runs 0.49 to 0.78, target 0.85); engine alone median 0.56.
// The windows drew 5,650 to 5,760 of the 5,760 frames.
#include "bench/viewer/ViewerBenchSupport.h"
#include "player/AmbrelView.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"
#include "ui/FileDialog.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#ifndef KX_VIEWER_BENCH_RUNS
#define KX_VIEWER_BENCH_RUNS 6
#endif

namespace {

using benchplay::Seconds;
constexpr int kCameras = 16;
constexpr int kBlockSeconds = 10;

struct Store : benchplay::Store {
    Store() : benchplay::Store(kCameras, 3600 / kBlockSeconds, kBlockSeconds * 1000) {}
};

// The reader alone: every block's sixteen frames read and decoded.
double ReadAndDecodeAll(CRecManager& manager) {
    return benchplay::ReadAndDecodeAll(manager, kCameras);
}

int TotalRedraws(kxviewer::CAmbrelView& view) {
    int total = 0;
    for (int i = 0; i < kCameras; ++i) {
        total += view.GetCameraWindow(i)->RedrawCount();
    }
    return total;
}

// The engine plays the hour at its fastest speed into the windows; this
// thread is their user-interface thread.
// windows false: the same engine and dialog, with pictures that no window
// draws (the engine's own share of the figure).
double PlayIntoWindows(Store& store, int& redraws, bool windows = true) {
    kxviewer::CAmbrelView view(nullptr);
    view.resize(1320, 620);
    // Sixteen windows in four rows of four beside the big window.
    for (int i = 0; i < kCameras; ++i) {
        kxviewer::CVWnd* window = view.GetCameraWindow(i);
        window->setGeometry(5 + (i % 4) * 165, 3 + (i / 4) * 150, kxviewer::CVWnd::kDefaultWidth,
                            kxviewer::CVWnd::kDefaultHeight);
        window->RecalcRects();
        window->show();
    }
    view.GetBigWnd()->setGeometry(670, 3, kxviewer::CVBigWnd::kDefaultWidth,
                                  kxviewer::CVBigWnd::kDefaultHeight);
    view.show();
    QApplication::processEvents();

    int before = 0;
    const double played = benchviewer::PlayToTheEnd(store, view, kxviewer::CAmbrelView::kCameraWindows,
                                                    kCameras, windows, [&] { before = TotalRedraws(view); });
    redraws = TotalRedraws(view) - before;
    return played;
}

void BM_WindowsPlayFastestVsReadDecode(benchmark::State& state) {
    static Store store;
    double bestPlayer = 1e9, bestReader = 1e9;
    std::vector<double> ratios;
    int run = 0;
    for (auto _ : state) {
        // The order alternates, so that drift in the machine's load favours neither.
        const bool readerFirst = (run++ % 2) == 1;
        int redraws = 0;
        double plain = readerFirst ? ReadAndDecodeAll(store.manager) : 0;
        const double played = PlayIntoWindows(store, redraws);
        if (!readerFirst) {
            plain = ReadAndDecodeAll(store.manager);
        }
        bestPlayer = std::min(bestPlayer, played);
        bestReader = std::min(bestReader, plain);
        ratios.push_back(plain / played);
        std::vector<double> sorted = ratios;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        state.SetIterationTime(played);
        state.counters["window_redraws"] = redraws;
        state.counters["player_s"] = played;
        state.counters["reader_s"] = plain;
        state.counters["ratio_best_runs"] = bestReader / bestPlayer;
        state.counters["ratio_median_run"] = sorted[sorted.size() / 2];
        std::printf("windows at fastest: played and drawn %.3f s (%d drawings), reader read+decode %.3f s, "
                    "ratio %.3f\n",
                    played, redraws, plain, plain / played);
    }
}

void StartUi(const benchmark::State&) {
    // Settings (lens values) go to a folder of the benchmark's own.
    benchviewer::StartUi("viewer_bench");
    // The view asks for a file at start when none was named: none is opened.
    ui::SetFileDialogResponder([](const ui::FileDialogRequest&) { return std::optional<std::string>(); });
}

} // namespace

// The engine and the dialog alone, for comparison: what the windows add is
// the difference between the two figures.
void BM_EngineAloneVsReadDecode(benchmark::State& state) {
    static Store store;
    std::vector<double> ratios;
    int run = 0;
    for (auto _ : state) {
        const bool readerFirst = (run++ % 2) == 1;
        int redraws = 0;
        double plain = readerFirst ? ReadAndDecodeAll(store.manager) : 0;
        const double played = PlayIntoWindows(store, redraws, false);
        if (!readerFirst) {
            plain = ReadAndDecodeAll(store.manager);
        }
        ratios.push_back(plain / played);
        std::vector<double> sorted = ratios;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        state.SetIterationTime(played);
        state.counters["ratio_median_run"] = sorted[sorted.size() / 2];
        std::printf("engine alone at fastest: played %.3f s, reader read+decode %.3f s, ratio %.3f\n", played,
                    plain, plain / played);
    }
}

BENCHMARK(BM_EngineAloneVsReadDecode)
    ->Setup(StartUi)
    ->UseManualTime()
    ->Iterations(KX_VIEWER_BENCH_RUNS)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_WindowsPlayFastestVsReadDecode)
    ->Setup(StartUi)
    ->UseManualTime()
    ->Iterations(KX_VIEWER_BENCH_RUNS)
    ->Unit(benchmark::kMillisecond);
