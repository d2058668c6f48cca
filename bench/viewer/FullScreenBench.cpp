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

#ifndef KX_FULLSCREEN_BENCH_RUNS
#define KX_FULLSCREEN_BENCH_RUNS 4
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCameras = 64;
#include "bench/viewer/TileBenchSupport.h"

// A view in full-screen multi view: its camera windows hand every new frame
// to the full-screen window, whose tiles compose the camera window's picture
// stretched over the tile with its caption, as the player's view does.
class FullScreenBenchView : public QWidget,
                            public kxviewer::ICameraWindowHost,
                            public kxviewer::IFullScreenViewHost {
public:
    FullScreenBenchView() {
        for (int i = 0; i < kCameras; ++i) {
            m_windows[static_cast<size_t>(i)] = new kxviewer::CVWnd(*this, i, this);
        }
        m_big = new kxviewer::CVBigWnd(*this, this);
        m_full = std::make_unique<kxviewer::CFullScreen>(*this);
    }
    ~FullScreenBenchView() override {
        m_full.reset();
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
    bool IsDewarpOn(int) const override { return false; }
    bool IsWarpingActive(int) const override { return false; }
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
    void SendDewarpCommand(int, int, int, int) override {}
    void SetupSlotDewarper(int, int) override {}
    void SetLayout(int, bool) override {}
    void OnViewCommand(int) override {}
    bool HasPlaybackDialog() const override { return false; }
    bool IsPlaybackDialogShown() const override { return false; }
    void ShowPlaybackDialog(bool) override {}
    void CopySnapshot(int) override {}

    int composed = 0;

private:
    std::array<kxviewer::CVWnd*, kCameras> m_windows{};
    kxviewer::CVBigWnd* m_big = nullptr;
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

// tiles false: the same engine and dialog, with pictures that no window
// takes (the engine's own share of the figure).
double PlayIntoFullScreen(Store& store, int& composed, bool tiles) {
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
    const int before = view.composed;
    const auto t0 = Clock::now();
    player.Play(1);
    while (!ended->load() || AnyDrawPending(view)) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double played = Seconds(Clock::now() - t0);
    composed = view.composed - before;
    link->SetPlaybackDialog(plat::kNoTarget);
    return played;
}

void BM_FullScreen64TilesVsReadDecode(benchmark::State& state) {
    static Store store(kCameras);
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

struct Ui {
    Ui() {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        static int argc = 1;
        static char name[] = "viewer_fullscreen_bench";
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
