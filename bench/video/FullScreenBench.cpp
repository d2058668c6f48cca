// 64 full-screen tiles of D1 live pictures at 25 frames per second per camera:
// the processor time (cores) of decoding and drawing every frame into its
// tile, and the time from a frame's arrival to its tile's repaint, against
// decoding the same frames alone. Frames are decoded and drawn on a worker
// thread, as a session's worker does; the user-interface thread repaints.
#include "client/core/MonitorsConfiguration.h"
#include "client/video/Decompress.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenServices.h"
#include "client/video/FullScreenTiles.h"
#include "client/video/FullSmallWnd.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndServices.h"
#include "client/video/ViewManager.h"
#include "client/video/tests/FullScreenDoubles.h"
#include "tools/testhost/JpegFrames.h"
#include "ui/LoopBridge.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int kCameras = 64;
constexpr int kWidth = 704;
constexpr int kHeight = 480;
constexpr int kFramesPerSecond = 25;
constexpr double kSeconds = 4.0;
// Sessions, each with its own worker: four hosts of sixteen cameras.
constexpr int kWorkers = 4;
constexpr uint32_t kMjpg = 0x67706a6d; // "mjpg", as the host sends it

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Notes when each tile is repainted, and how long after its frame arrived.
class PaintWatch : public QObject {
public:
    std::array<std::atomic<int64_t>, kCameras> arrived{};
    std::array<int64_t, kCameras> lastPainted{};
    std::vector<double> latenciesMs;
    std::map<QObject*, int> tileOf;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const auto it = tileOf.find(watched);
            if (it != tileOf.end()) {
                const int64_t arrival = arrived[static_cast<size_t>(it->second)].load();
                if (arrival > lastPainted[static_cast<size_t>(it->second)]) {
                    latenciesMs.push_back(static_cast<double>(NowNs() - arrival) * 1e-6);
                    lastPainted[static_cast<size_t>(it->second)] = arrival;
                }
            }
        }
        return false;
    }
};

struct Result {
    double cores = 0;
    double meanLatencyMs = 0;
    double p95LatencyMs = 0;
    double maxLatencyMs = 0;
    double wallSeconds = 0;
};

// How a frame is decoded: whole, as every frame was before the tiles' size
// steered it, or the way a session decodes it now (reduced to the tiles).
enum class Decode { Whole, AsSession };

// Streams frames at 25 per second per camera for kSeconds; draws them into
// the tiles when draw is set.
Result Run(bool draw, Decode decode) {
    fstest::Desk desk(kCameras);
    desk.view->cameraCount = kCameras;
    desk.view->layoutMode = 0;
    for (int i = 0; i < kCameras; ++i) {
        desk.Assign(i, "Camera " + std::to_string(i + 1));
    }
    auto viewManager = std::make_shared<CViewManager>();
    desk.fullScreen->viewManager = viewManager;
    const std::vector<uint8_t> jpeg = testhost::MakeJpegFrame(kWidth, kHeight, 90, 140, 60, 75);

    PaintWatch watch;
    std::unique_ptr<CFullScreen> screen;
    if (draw) {
        screen = std::make_unique<CFullScreen>(CRect{0, 0, 1920, 1080}, 1, true);
        screen->ApplyLayout(13, 0);
        for (int i = 0; i < kCameras; ++i) {
            screen->GetTile(i)->installEventFilter(&watch);
            watch.tileOf[screen->GetTile(i)] = i;
        }
        desk.view->onUpdate = [tiles = screen->Tiles()](int camera) { tiles->DrawCamera(camera); };
    }
    QApplication::processEvents();

    BITMAPINFOHEADER in;
    FillBitmapInfoHeader24(in, kWidth, kHeight);
    in.biCompression = kMjpg;
    in.biSizeImage = static_cast<uint32_t>(jpeg.size());
    std::vector<std::unique_ptr<CDecompress>> decoders;
    for (int i = 0; i < kCameras; ++i) {
        decoders.push_back(std::make_unique<CDecompress>(in));
        desk.windows[static_cast<size_t>(i)]->LiveDecoder() = std::make_unique<CDecompress>(in);
    }

    // The user-interface thread sleeps in its loop between events, as the
    // program's does; the last worker to finish ends it. (Polling the loop
    // instead would count a spinning thread as the tiles' cost.)
    QEventLoop loop;
    const double cpuStart = ProcessCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::atomic<int> running{kWorkers};
    const auto work = [&](int firstCamera) {
        const auto period = std::chrono::microseconds(1000000 / kFramesPerSecond);
        auto next = std::chrono::steady_clock::now();
        const int periods = static_cast<int>(kSeconds * kFramesPerSecond);
        for (int p = 0; p < periods; ++p) {
            for (int i = firstCamera; i < firstCamera + kCameras / kWorkers; ++i) {
                CVWnd& window = *desk.windows[static_cast<size_t>(i)];
                if (!window.LockBmp("bench")) {
                    continue;
                }
                if (decode == Decode::AsSession) {
                    window.DecodeLivePicture(in, jpeg, false);
                } else {
                    BITMAPINFOHEADER out;
                    FillBitmapInfoHeader24(out, kWidth, kHeight);
                    decoders[static_cast<size_t>(i)]->Decompress(&in, jpeg, &out, window.LiveBits(), true);
                    window.LiveHeader() = out;
                }
                window.UnlockBmp();
                watch.arrived[static_cast<size_t>(i)] = NowNs();
                window.OnFrameReceived();
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
        if (--running == 0) {
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back(work, w * (kCameras / kWorkers));
    }
    loop.exec();
    for (auto& worker : workers) {
        worker.join();
    }
    QApplication::processEvents();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    Result result;
    // Processor seconds per second of video streamed: on a loaded machine the
    // workers may fall behind the pace, and the wall time would then hide cost.
    result.cores = (ProcessCpuSeconds() - cpuStart) / kSeconds;
    result.wallSeconds = wall;
    if (!watch.latenciesMs.empty()) {
        std::vector<double> sorted = watch.latenciesMs;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted) {
            sum += v;
        }
        result.meanLatencyMs = sum / static_cast<double>(sorted.size());
        result.p95LatencyMs = sorted[sorted.size() * 95 / 100];
        result.maxLatencyMs = sorted.back();
    }
    desk.view->onUpdate = nullptr;
    screen.reset();
    return result;
}

std::map<std::string, Result> g_results;

void BM_DecodeAndDrawTiles(benchmark::State& state) {
    for (auto _ : state) {
        g_results["draw"] = Run(true, Decode::AsSession);
    }
    state.counters["cores"] = g_results["draw"].cores;
    state.counters["latency_ms"] = g_results["draw"].meanLatencyMs;
}

void BM_DecodeWholeAndDrawTiles(benchmark::State& state) {
    for (auto _ : state) {
        g_results["whole"] = Run(true, Decode::Whole);
    }
    state.counters["cores"] = g_results["whole"].cores;
    state.counters["latency_ms"] = g_results["whole"].meanLatencyMs;
}

void BM_DecodeAlone(benchmark::State& state) {
    for (auto _ : state) {
        g_results["decode"] = Run(false, Decode::Whole);
    }
    state.counters["cores"] = g_results["decode"].cores;
}

BENCHMARK(BM_DecodeAlone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeWholeAndDrawTiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeAndDrawTiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Carries the tiles' repaint requests to this thread, as the program's loop does.
    ui::LoopBridge bridge;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double load[3] = {};
    if (getloadavg(load, 3) == 3) {
        std::printf("\nload average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    const auto w = g_results.find("whole");
    const auto t = g_results.find("draw");
    if (w != g_results.end() && t != g_results.end()) {
        std::printf("\n64 x D1 at %d fps, decoded and drawn: whole pictures %.2f cores, at the tiles' size %.2f "
                    "cores (target <= 0.5); ratio %.2f\n",
                    kFramesPerSecond, w->second.cores, t->second.cores,
                    w->second.cores > 0 ? t->second.cores / w->second.cores : 0.0);
        std::printf("frame arrival to repaint, whole pictures: mean %.1f ms, p95 %.1f ms, max %.1f ms\n",
                    w->second.meanLatencyMs, w->second.p95LatencyMs, w->second.maxLatencyMs);
    }
    const auto d = g_results.find("decode");
    if (d != g_results.end() && w != g_results.end() && t != g_results.end()) {
        std::printf("whole pictures: decode alone %.2f cores, drawing adds %.2f cores\n", d->second.cores,
                    w->second.cores - d->second.cores);
        std::printf("%.1f s of video took %.1f s (decode alone), %.1f s (whole) and %.1f s (tiles' size)\n",
                    kSeconds, d->second.wallSeconds, w->second.wallSeconds, t->second.wallSeconds);
        std::printf("frame arrival to repaint at the tiles' size: mean %.1f ms, p95 %.1f ms, max %.1f ms "
                    "(target p95 < 20 ms)\n",
                    t->second.meanLatencyMs, t->second.p95LatencyMs, t->second.maxLatencyMs);
    }
    return 0;
}
