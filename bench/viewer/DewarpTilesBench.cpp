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
#include "client/core/ProgramGlobals.h"
#include "client/playback/Player.h"
#include "client/playback/RecExtract.h"
#include "client/recording/RecFileBuilder.h"
#include "client/recording/RecManager.h"
#include "client/recording/tests/RecTestFixture.h"
#include "client/video/Compress.h"
#include "platform/messages/MessageTarget.h"
#include "player/CameraPlaybackLink.h"
#include "player/CameraWindowHost.h"
#include "player/DibImage.h"
#include "player/Dewarpers.h"
#include "player/ViewerRules.h"
#include "client/video/SlotDewarpers.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"
#include "player/fullscreen/FullScreen.h"
#include "player/fullscreen/FullScreenViewHost.h"
#include "player/fullscreen/FullSmallWnd.h"
#include "ui/LoopBridge.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <time.h>

#ifndef KX_DEWARP_BENCH_RUNS
#define KX_DEWARP_BENCH_RUNS 4
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCameras = 16;
constexpr int kDewarped = 4; // cameras 0 to 3
constexpr int kDewarpWidth = 640, kDewarpHeight = 480;
#include "bench/viewer/TileBenchSupport.h"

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

// A view in full-screen multi view: its camera windows hand every new frame
// to the full-screen window, whose tiles compose the camera window's picture
// (through the tile's own slot dewarper when the camera's fisheye dewarping
// is on) stretched over the tile with its caption, as the player's view does.
class FullScreenBenchView : public QWidget,
                            public kxviewer::ICameraWindowHost,
                            public kxviewer::IFullScreenViewHost {
public:
    FullScreenBenchView() {
        for (int i = 0; i < kCameras; ++i) {
            m_windows[static_cast<size_t>(i)] = new kxviewer::CVWnd(*this, i, this);
        }
        m_big = new kxviewer::CVBigWnd(*this, this);
        m_dewarpers = std::make_unique<CSlotDewarpers>(
            kCameras, std::make_shared<BenchSlotCameras>([this](int n) { return GetCameraWindow(n); }));
        m_full = std::make_unique<kxviewer::CFullScreen>(*this);
    }
    ~FullScreenBenchView() override {
        m_full.reset();
        m_dewarpers.reset();
        delete m_big;
        m_big = nullptr;
        for (auto*& window : m_windows) {
            delete window;
            window = nullptr;
        }
    }
    kxviewer::CFullScreen& Full() { return *m_full; }

    // ICameraWindowHost
    int GetTheme() const override { return 0; }
    int GetWindowCountIndex() const override { return 16; }
    int GetLayoutMode() const override { return 0; }
    bool IsFullScreen() const override { return true; }
    int GetPlaySpeed() const override { return 0; }
    std::string GetNotRecordedText() const override { return "Not Recorded"; }
    QFont GetOsdFont() const override { return QFont(); }
    kxviewer::CVWnd* GetCameraWindow(int n) const override {
        return n >= 0 && n < kCameras ? m_windows[static_cast<size_t>(n)] : nullptr;
    }
    kxviewer::CVBigWnd* GetBigWnd() const override { return m_big; }
    void RedrawLayoutWindows(int camera) override { m_full->RedrawCamera(camera); }
    void SwitchToFullScreen() override {}
    void OnSelectedCamera(int) override {}

    // IFullScreenViewHost
    int GetCameraCount() const override { return kCameras; }
    QRect GetMonitorArea() const override { return QRect(0, 0, 1920, 1080); }
    bool IsControlWindowEnabled() const override { return false; }
    bool IsFourThreeMargin() const override { return true; }
    QWidget* OwnerWidget() const override { return nullptr; }
    int GetSelectedCamera() const override { return 0; }
    void SetSelectedCamera(int, bool) override {}
    int GetQuadCellCamera(int cell) const override { return cell; }
    void SetQuadCellCamera(int, int) override {}
    bool HasPicture(int camera) const override { return GetCameraWindow(camera)->HasPicture(); }
    std::string GetCameraCaption(int camera) const override { return GetCameraWindow(camera)->GetCaption(); }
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
    void SendDewarpCommand(int, int, int, int) override {}
    void SetupSlotDewarper(int, int) override {}
    void SetLayout(int, bool) override {}
    void OnViewCommand(int) override {}
    bool HasPlaybackDialog() const override { return false; }
    bool IsPlaybackDialogShown() const override { return false; }
    void ShowPlaybackDialog(bool) override {}
    void CopySnapshot(int) override {}

    int Composed() const { return composedPlain + composedDewarped; }
    int composedPlain = 0;
    int composedDewarped = 0;
    double plainSeconds = 0;
    double dewarpedSeconds = 0;

private:
    std::array<kxviewer::CVWnd*, kCameras> m_windows{};
    kxviewer::CVBigWnd* m_big = nullptr;
    std::unique_ptr<CSlotDewarpers> m_dewarpers;
    std::unique_ptr<kxviewer::CFullScreen> m_full;
};

bool AnyDrawPending(FullScreenBenchView& view) {
    for (int i = 0; i < kCameras; ++i) {
        if (plat::IsPending(view.GetCameraWindow(i)->GetTargetId(), WTM_PLAYFRAME)) {
            return true;
        }
    }
    return false;
}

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
    auto ended = std::make_shared<std::atomic<bool>>(false);
    FullScreenBenchView view;
    view.Full().ApplyLayout(0);
    QApplication::processEvents();

    std::vector<std::shared_ptr<CPlaybackPicture>> pictures;
    for (int i = 0; i < kCameras; ++i) {
        pictures.push_back(tiles ? view.GetCameraWindow(i)->GetPlaybackPicture()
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
    PlayTimeAnswer dialog(player);
    link->SetPlaybackDialog(dialog.GetTargetId());
    const plat::SYSTEMTIME start = At(0);
    player.GoToTime(&start, true);
    while (tiles ? !view.GetCameraWindow(kCameras - 1)->HasPicture()
                 : !link->GetPlaybackPicture(kCameras - 1)->hasPicture) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const FullScreenBenchView& v = view;
    const Played before{0, 0, v.composedPlain, v.composedDewarped, v.plainSeconds, v.dewarpedSeconds};
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    player.Play(1);
    while (!ended->load() || AnyDrawPending(view)) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    Played r;
    r.seconds = Seconds(Clock::now() - t0);
    r.cpu = CpuSeconds() - cpu0;
    r.plain = v.composedPlain - before.plain;
    r.dewarped = v.composedDewarped - before.dewarped;
    r.plainSeconds = v.plainSeconds - before.plainSeconds;
    r.dewarpedSeconds = v.dewarpedSeconds - before.dewarpedSeconds;
    link->SetPlaybackDialog(plat::kNoTarget);
    return r;
}

void BM_SixteenTilesFourDewarpedVsReadDecode(benchmark::State& state) {
    static Store store(kCameras);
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

struct Ui {
    Ui() {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        static int argc = 1;
        static char name[] = "viewer_dewarp_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        bridge = std::make_unique<ui::LoopBridge>();
    }
    std::unique_ptr<QApplication> app;
    std::unique_ptr<ui::LoopBridge> bridge;
};

void StartUi(const benchmark::State&) {
    static Ui* ui = new Ui;
    (void)ui;
    static rectest::TempDir settings;
    setenv("KX_REGISTRY_DIR", settings.Sub("registry").c_str(), 1);
    kxviewer::InstallDewarpers();
    // Fisheye dewarping on for the first cameras: a circle over the D1 picture.
    kxviewer::LensSettings lens;
    lens.centerX = kWidth / 2;
    lens.centerY = kHeight / 2;
    lens.sizeCX = kHeight / 2;
    lens.sizeCY = kHeight / 2;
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
