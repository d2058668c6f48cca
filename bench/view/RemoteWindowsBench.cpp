// Four D1 cameras (704 x 480 MJPEG) played at 25 frames per second by a host
// on loopback through a session into the remote playback layout, against the
// same stream decoded by the session alone. Measured over the same seconds:
// the client's processor time (the session's threads and the user-interface
// thread), the frames drawn, and what one draw costs the user-interface
// thread. Two ratios: the frames drawn a second over the frames decoded a
// second alone (the windows keep up with the host's cameras), and the
// processor time of decoding alone over that of decoding and drawing (what
// the drawing costs). A third pass draws into the same windows while they
// are hidden: every frame is still composed, none is painted onto the screen,
// which shows what painting costs on top of composing.
//
// The host's D1 pictures reach the windows at their own size and are drawn
// a little smaller (the layout's menu takes some height), with bars.
// Recorded on the shared 8-core build machine (load average 4 to 6): decoding
// alone 0.046 to 0.053 cores; one draw on the user-interface thread 0.28 to
// 0.35 ms, ratio 0.59 to 0.64 (before rows were converted 16 pixels at a time
// and a slightly smaller picture by runs of columns: 0.43 to 0.50 ms, ratio
// 0.46 to 0.56). Hidden windows: 0.14 to 0.23 ms a draw, so painting (copying
// the finished frame onto the window) adds about 0.1 ms a draw.
#include "bench/view/RemoteViewBenchHost.h"
#include "bench/view/ViewBenchSupport.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/SessionOwners.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/FakeSessionServices.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/gui/RemoteFullScreen.h"
#include "client/view/gui/RemoteWnd.h"
#include "platform/messages/MessageTarget.h"
#include "tools/testhost/HostSession.h"
#include "tools/testhost/RecordingServer.h"
#include "ui/LoopBridge.h"
#include "ui/StringTable.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

constexpr int kCameras = 4;
constexpr int kFramesPerSecond = 25;
constexpr double kSeconds = 4.0;

using benchview::BenchMainWindow;
using benchview::SumCpu;
using benchview::Threads;

double ProcessCpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double UiCpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs the event loop until done() or the time is up. It sleeps between
// events (a 10 ms tick looks at done() and the clock), so the waits between
// the measured seconds do not keep a processor busy.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class LayoutOwner : public IRemotePlaybackOwner {
public:
    IRemoteViewHost& Host() override { return host; }
    bool IsSingleCameraMode() const override { return false; }
    std::string GetCameraTitle(int camera) const override { return "Host camera " + std::to_string(camera + 1); }
    int GetSpeed() const override { return 1; }
    void SelectCamera(int) override {}
    void SendCamera(int) override {}
    void SendCameraSelection(const std::array<uint8_t, 64>&) override {}
    void SetTimeText(const plat::SYSTEMTIME&) override {}
    benchview::BenchViewHost host{kCameras};
};

// The remote playback dialog as the session sees it: played frames go to the
// layout when drawing is on, else nowhere (the session has decoded them).
class PlaybackOwners : public ISessionOwners, public IRemotePlaybackDlg {
public:
    void OnAlarm(int, int) override {}
    void SetViewHostSettings(const HostSettingsCopy&) override {}
    void SetViewAccessSettings(const AccessSettingsCopy&) override {}
    void SetViewOutput(int, uint8_t, const std::string&, uint8_t) override {}
    void QueuePTZCommand(int32_t, int32_t, const std::string&) override {}
    void OnAudioReceived(std::vector<uint8_t>, uint32_t) override {}
    bool WithRemotePlayback(const std::function<void(IRemotePlaybackDlg&)>& use) override {
        use(*this);
        return true;
    }
    bool WithArchiveWizard(const std::function<void(IHostRecWizard&)>&) override { return false; }

    void SetCurrentCamera(uint64_t, int) override {}
    void OnPlayFrame(uint64_t, bool present, const plat::SYSTEMTIME& time, int window) override {
        frames.fetch_add(1, std::memory_order_relaxed);
        if (draw.load()) {
            layout->OnPlayFrame(present, time, window);
        }
    }
    void SetCameraName(uint64_t, int, const std::string&) override {}
    void SetPlayState(uint64_t, int) override {}
    void PostPlayCommand(uint64_t, std::array<uint8_t, 16>) override {}

    // Lives longer than the session's calls: set before it starts, reset after it ended.
    CRemoteFullScreen* layout = nullptr;
    std::atomic<bool> draw{false};
    std::atomic<uint64_t> frames{0};
};

struct Result {
    double clientCores = 0;  // every thread but the host's
    double uiCores = 0;      // the user-interface thread alone
    double framesPerSecond = 0;
    double drawsPerSecond = 0;
    bool ran = false;
};

// [0] decoding alone, [1] decoding and drawing, [2] drawing into hidden windows
std::array<Result, 3> g_results;

int TotalDraws(const CRemoteFullScreen& layout) {
    int draws = 0;
    for (int i = 0; i < kCameras; ++i) {
        if (const CRemoteWnd* w = layout.GetWnd(i)) {
            draws += w->GetDrawCount();
        }
    }
    return draws;
}

void RunBoth() {
    for (int i = 0; i < kCameras; ++i) {
        SetVWnd(i, std::make_shared<CVWnd>(i));
    }
    BenchMainWindow mainWindow;
    auto services = std::make_shared<hostcomm_test::FakeSessionServices>();
    services->cameraCount = kCameras;
    SetSessionServices(services);
    auto owners = std::make_shared<PlaybackOwners>();
    LayoutOwner layoutOwner;
    auto layout = std::make_unique<CRemoteFullScreen>(layoutOwner, nullptr, QRect(0, 0, 1408, 960));
    layout->ApplyLayout(0);
    layout->show();
    owners->layout = layout.get();
    SetSessionOwners(owners);
    {
        testhost::TestHost host;
        testhost::HostSession hostSide(host, {.cameraCount = kCameras});
        testhost::RecordingServer::Options options;
        options.cameras = kCameras;
        options.recordedCameras = kCameras;
        options.framesPerSecond = kFramesPerSecond;
        testhost::RecordingServer recordings(host, options);
        // The host's threads; everything else the process spends is the
        // client's (the session's threads, the user-interface thread, and the
        // pool threads the painter hands picture conversions to).
        std::set<int> hostThreads = Threads();
        hostThreads.erase(static_cast<int>(::gettid()));
        auto session = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
        SessionEntryOptions entry;
        entry.hostName = "Bench";
        session->SetEntryOptions(entry);
        session->Start("127.0.0.1", 0, "operator", "secret", 0, CKXCommRemote::kCodecMjpg, 5000, 10, 0, false,
                       host.Port());
        const bool up = ProcessUntil([&] { return host.ConnectionCount() > 0; }, 5000) && host.WaitForClient(5000) &&
                        hostSide.SendHostVersion() && ProcessUntil([&] { return mainWindow.ready; }, 10000);
        if (up) {
            session->SendStartRemotePlayback();
            std::array<uint8_t, 64> shown{};
            for (int i = 0; i < kCameras; ++i) {
                shown[static_cast<size_t>(i)] = 1;
            }
            session->SendRemoteViewCameras(shown);
            session->SendRPlayMode(1, 1);
            ProcessUntil([&] { return owners->frames.load() >= 50; }, 10000);
            for (int drawing = 0; drawing < 3; ++drawing) {
                owners->draw = drawing != 0;
                layout->setVisible(drawing != 2);
                ProcessUntil([] { return false; }, 1000); // settle
                const uint64_t frames0 = owners->frames.load();
                const int draws0 = TotalDraws(*layout);
                const double ui0 = UiCpuNow();
                const double client0 = ProcessCpuNow() - SumCpu(hostThreads);
                const auto wall0 = std::chrono::steady_clock::now();
                QEventLoop loop;
                QTimer::singleShot(static_cast<int>(kSeconds * 1000), &loop, &QEventLoop::quit);
                loop.exec();
                const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
                Result& r = g_results[static_cast<size_t>(drawing)];
                r.uiCores = (UiCpuNow() - ui0) / wall;
                r.clientCores = (ProcessCpuNow() - SumCpu(hostThreads) - client0) / wall;
                r.framesPerSecond = static_cast<double>(owners->frames.load() - frames0) / wall;
                r.drawsPerSecond = static_cast<double>(TotalDraws(*layout) - draws0) / wall;
                r.ran = true;
            }
            owners->draw = false;
            session->SendStopRemotePlayback();
        }
        session.reset();
        ProcessUntil([] { return false; }, 50);
        host.CloseClient();
    }
    SetSessionOwners(nullptr);
    owners->layout = nullptr;
    layout.reset();
    SetSessionServices(nullptr);
    for (int i = 0; i < kCameras; ++i) {
        SetVWnd(i, nullptr);
    }
}

void BM_FourCamerasIntoRemoteWindows(benchmark::State& state) {
    for (auto _ : state) {
        RunBoth();
    }
    state.counters["alone_cores"] = g_results[0].clientCores;
    state.counters["drawn_cores"] = g_results[1].clientCores;
    state.counters["draws_per_s"] = g_results[1].drawsPerSecond;
    state.counters["hidden_cores"] = g_results[2].clientCores;
}

BENCHMARK(BM_FourCamerasIntoRemoteWindows)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::LoopBridge bridge;
    ui::Strings().Load(ui::KXClientStringsText());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Result& alone = g_results[0];
    const Result& drawn = g_results[1];
    const Result& hidden = g_results[2];
    if (!alone.ran || !drawn.ran || !hidden.ran) {
        std::printf("\nthe session did not play; no figures\n");
        return 1;
    }
    const auto perDraw = [&alone](const Result& r) {
        return r.drawsPerSecond > 0 ? 1000.0 * (r.uiCores - alone.uiCores) / r.drawsPerSecond : 0.0;
    };
    std::printf(
        "\n%d D1 cameras at %d fps\n"
        "decoding alone:       %.1f frames/s, client %.3f cores (user-interface thread %.3f)\n"
        "decoding and drawing: %.1f frames/s, %.1f draws/s, client %.3f cores (user-interface thread %.3f)\n"
        "one draw on the user-interface thread: %.3f ms\n"
        "frames drawn / frames decoded alone: %.2f (target >= 0.85)\n"
        "processor time, decoding alone / decoding and drawing: %.2f\n"
        "windows hidden (composed, never painted): %.1f draws/s, client %.3f cores (user-interface "
        "thread %.3f), %.3f ms a draw, ratio %.2f\n",
        kCameras, kFramesPerSecond, alone.framesPerSecond, alone.clientCores, alone.uiCores,
        drawn.framesPerSecond, drawn.drawsPerSecond, drawn.clientCores, drawn.uiCores, perDraw(drawn),
        alone.framesPerSecond > 0 ? drawn.drawsPerSecond / alone.framesPerSecond : 0.0,
        drawn.clientCores > 0 ? alone.clientCores / drawn.clientCores : 0.0, hidden.drawsPerSecond,
        hidden.clientCores, hidden.uiCores, perDraw(hidden),
        hidden.clientCores > 0 ? alone.clientCores / hidden.clientCores : 0.0);
    return 0;
}
