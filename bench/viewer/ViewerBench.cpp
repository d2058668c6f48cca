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
#include "client/core/ProgramGlobals.h"
#include "client/playback/Player.h"
#include "client/playback/RecExtract.h"
#include "client/recording/RecFileBuilder.h"
#include "client/recording/RecManager.h"
#include "client/recording/tests/RecTestFixture.h"
#include "client/video/Compress.h"
#include "player/AmbrelView.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"
#include "platform/messages/MessageTarget.h"
#include "ui/FileDialog.h"
#include "ui/LoopBridge.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifndef KX_VIEWER_BENCH_RUNS
#define KX_VIEWER_BENCH_RUNS 6
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCameras = 16;
constexpr int kWidth = 704, kHeight = 480;
constexpr int kBlockSeconds = 10;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

plat::SYSTEMTIME At(int second) {
    plat::SYSTEMTIME t{2024, 3, 0, 5, 9, 0, 0, 0};
    uint64_t ft = 0;
    plat::SystemTimeToFileTime(t, ft);
    plat::FileTimeToSystemTime(ft + static_cast<uint64_t>(second) * plat::kFileTimeTicksPerSecond, t);
    return t;
}

// A D1 picture that differs with the seed, compressed as the recorder would.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> Jpeg(uint32_t seed) {
    BITMAPINFOHEADER in{};
    FillBitmapInfoHeader24(in, kWidth, kHeight);
    std::vector<uint8_t> pixels(in.biSizeImage);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>((i / 3 % kWidth) * 3 + (i / 3 / kWidth) + seed * 29);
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

struct Store {
    Store() {
        const int blocks = 3600 / kBlockSeconds;
        std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> jpegs;
        for (uint32_t s = 0; s < 8; ++s) {
            jpegs.push_back(Jpeg(s));
        }
        CRecFileBuilder b;
        b.Header().cameraCount = kCameras;
        for (int i = 0; i < blocks; ++i) {
            tagRECTABLEENTRY540 e;
            e.time = At(i * kBlockSeconds);
            for (int c = 0; c < kCameras; ++c) {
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

// The reader alone: every block's sixteen frames read and decoded.
double ReadAndDecodeAll(CRecManager& manager) {
    CRecExtract reader(nullptr, manager);
    CPlayPosition pos;
    const auto t0 = Clock::now();
    reader.MovePosition(pos, 1, 0);
    do {
        for (int c = 0; c < kCameras; ++c) {
            CPlayPosition at = pos;
            const std::vector<uint8_t> frame = reader.GetFrame(c, at, false);
            benchmark::DoNotOptimize(frame.data());
        }
    } while (reader.MovePosition(pos, 1, 0));
    return Seconds(Clock::now() - t0);
}

int TotalRedraws(kxviewer::CAmbrelView& view) {
    int total = 0;
    for (int i = 0; i < kCameras; ++i) {
        total += view.GetCameraWindow(i)->RedrawCount();
    }
    return total;
}

bool AnyDrawPending(kxviewer::CAmbrelView& view) {
    for (int i = 0; i < kCameras; ++i) {
        if (plat::IsPending(view.GetCameraWindow(i)->GetTargetId(), WTM_PLAYFRAME)) {
            return true;
        }
    }
    return false;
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

// The engine plays the hour at its fastest speed into the windows; this
// thread is their user-interface thread.
// windows false: the same engine and dialog, with pictures that no window
// draws (the engine's own share of the figure).
double PlayIntoWindows(Store& store, int& redraws, bool windows = true) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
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
    view.GetBigWnd()->setGeometry(670, 3, kxviewer::CVBigWnd::kDefaultWidth, kxviewer::CVBigWnd::kDefaultHeight);
    view.show();
    QApplication::processEvents();

    // A link of its own, whose end-of-recordings handler tells this thread.
    std::vector<std::shared_ptr<CPlaybackPicture>> pictures;
    for (int i = 0; i < kxviewer::CAmbrelView::kCameraWindows; ++i) {
        pictures.push_back(windows ? view.GetCameraWindow(i)->GetPlaybackPicture()
                                   : std::make_shared<CPlaybackPicture>());
    }
    kxviewer::CCameraPlaybackLink::Handlers handlers;
    handlers.onEndOfRecordings = [ended] { *ended = true; };
    auto link = std::make_shared<kxviewer::CCameraPlaybackLink>(std::move(pictures), handlers);

    CPlayer::Services s;
    s.manager = &store.manager;
    s.view = link;
    s.clock = std::make_shared<BenchClock>();
    CPlayer player(s);
    // The playback dialog: each play time it is sent is taken at once.
    PlayTimeAnswer dialog(player);
    link->SetPlaybackDialog(dialog.GetTargetId());
    const plat::SYSTEMTIME start = At(0);
    player.GoToTime(&start, true);
    while (windows ? !view.GetCameraWindow(kCameras - 1)->HasPicture() : !link->GetPlaybackPicture(kCameras - 1)->hasPicture) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const int before = TotalRedraws(view);
    const auto t0 = Clock::now();
    player.Play(1);
    while (!ended->load() || AnyDrawPending(view)) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double played = Seconds(Clock::now() - t0);
    redraws = TotalRedraws(view) - before;
    link->SetPlaybackDialog(plat::kNoTarget);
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
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        state.SetIterationTime(played);
        state.counters["window_redraws"] = redraws;
        state.counters["player_s"] = played;
        state.counters["reader_s"] = plain;
        state.counters["ratio_best_runs"] = bestReader / bestPlayer;
        state.counters["ratio_median_run"] = sorted[sorted.size() / 2];
        std::printf("windows at fastest: played and drawn %.3f s (%d drawings), reader read+decode %.3f s, ratio %.3f\n",
                    played, redraws, plain, plain / played);
    }
}

// The windows need the application and the loop bridge of a user-interface thread.
struct Ui {
    Ui() {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        static int argc = 1;
        static char name[] = "viewer_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        bridge = std::make_unique<ui::LoopBridge>();
    }
    std::unique_ptr<QApplication> app;
    std::unique_ptr<ui::LoopBridge> bridge;
};

void StartUi(const benchmark::State&) {
    // Never destroyed: Qt's own globals are gone before static destructors
    // would reach the application.
    static Ui* ui = new Ui;
    (void)ui;
    // Settings (lens values) go to a folder of the benchmark's own.
    static rectest::TempDir settings;
    setenv("KX_REGISTRY_DIR", settings.Sub("registry").c_str(), 1);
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
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        state.SetIterationTime(played);
        state.counters["ratio_median_run"] = sorted[sorted.size() / 2];
        std::printf("engine alone at fastest: played %.3f s, reader read+decode %.3f s, ratio %.3f\n", played, plain,
                    plain / played);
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
