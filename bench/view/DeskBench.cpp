// Sixteen test hosts of four D1 cameras at 25 frames per second, connected to
// the desk as one group on loopback. Measured over the same seconds: the
// processor time of the view's own handlers (the session notices, the status
// window's timers, the alarm blink with every window alarmed, the view's
// command states), and of the whole user-interface thread, against the
// sessions' own threads, which receive and decode the pictures. The run is
// made twice: with the idle command-state pass as the shell runs it (after
// input, after a command, else at most once per period) and, for comparison,
// with a pass after every batch of events, as it once ran.
#include "bench/view/ViewBenchSupport.h"
#include "client/shell/MainFrame.h"
#include "client/core/ProgramGlobals.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/GroupEntry.h"
#include "client/directory/HostEntry.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/MainWnd.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/AmbrelView.h"
#include "client/view/HostedControls.h"
#include "client/view/ViewGlobals.h"
#include "client/view/gui/CallWinWnd.h"
#include "ui/CommandState.h"
#include "platform/registry/Registry.h"
#include "tools/testhost/LiveHost.h"
#include "ui/LoopBridge.h"
#include "ui/StringTable.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

constexpr int kHosts = 16;
constexpr int kCamerasPerHost = 4;
constexpr int kWindows = kHosts * kCamerasPerHost;
constexpr int kFramesPerSecond = 25;
constexpr double kSeconds = 4.0;

using benchview::SumCpu;
using benchview::Threads;

bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

double ThreadCpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor seconds spent in the view's own handlers on the user-interface thread.
double g_viewOwnSeconds = 0;

struct OwnTime {
    double start = ThreadCpuNow();
    ~OwnTime() { g_viewOwnSeconds += ThreadCpuNow() - start; }
};

// The desk's view with its handlers timed: the notices, its messages and timers
// (the alarm blink), and its part of the command-state pass.
class TimedView : public CAmbrelView {
public:
    using CAmbrelView::CAmbrelView;
    void OnSessionEvent(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        OwnTime t;
        CAmbrelView::OnSessionEvent(message, wParam, lParam);
    }
    bool OnUpdateCommand(ui::CmdUI& cmd) override {
        OwnTime t;
        return CAmbrelView::OnUpdateCommand(cmd);
    }

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override {
        OwnTime t;
        return CAmbrelView::WindowProc(message, wParam, lParam);
    }
};

// The status window's own window with its timers (date, bit rate, keep-alive, reconnects) timed.
class TimedStatusWindow : public CCallWinWnd {
public:
    using CCallWinWnd::CCallWinWnd;

protected:
    void OnTimer(ui::UINT timerId) override {
        OwnTime t;
        CCallWinWnd::OnTimer(timerId);
    }
};

struct Result {
    double uiCores = 0;       // the user-interface thread
    double passesPerSecond = 0; // idle command-state passes
    double viewCores = 0;     // the view's own handlers on it
    double sessionCores = 0;  // the sessions' threads
    double framesPerSecond = 0;
    bool live = false;
};

std::array<Result, 2> g_results; // [0] passes as the shell runs them, [1] a pass per batch

Result RunDesk(bool passEveryBatch) {
    std::vector<std::unique_ptr<testhost::LiveHost>> hosts;
    for (int h = 0; h < kHosts; ++h) {
        testhost::LiveHost::Options options;
        options.cameras = kCamerasPerHost;
        options.framesPerSecond = kFramesPerSecond;
        options.systemId = 100 + static_cast<uint32_t>(h);
        options.colour = h;
        hosts.push_back(std::make_unique<testhost::LiveHost>(options));
    }

    auto frame = std::make_unique<CMainFrame>();
    CAmbrelView* view = nullptr;
    frame->Create([&](CMainFrame& owner) {
        CAmbrelView::Options options;
        options.createSnapshotControl = []() -> std::unique_ptr<CKXSnapshot> { return nullptr; };
        options.createStatusWindow = [](QWidget& parent) -> std::unique_ptr<ICallWinWindow> {
            auto window = std::make_unique<TimedStatusWindow>(&parent, 350, 285, 320, 165);
            window->hide();
            return window;
        };
        options.createDirectory = [&] {
            auto directory = std::make_unique<CConnectionEntryMngr>(true);
            auto group = std::make_unique<tagGROUPENTRY>();
            group->Name = "Desk";
            group->CameraView = kWindows;
            for (int h = 0; h < kHosts; ++h) {
                auto entry = std::make_unique<tagHOSTENTRY>();
                entry->Name = "Host " + std::to_string(h + 1);
                entry->Phone = "127.0.0.1";
                entry->Connection = kConnectionTcpIp;
                entry->IsUserDefinedPort = 1;
                entry->IPProtocolPort = hosts[static_cast<size_t>(h)]->Port();
                entry->Login = "operator";
                entry->Password = "secret";
                entry->VCompressorID = 0x67706a6d;
                for (int c = 0; c < kCamerasPerHost; ++c) {
                    auto cell = std::make_unique<tagCAMERAENTRY>();
                    cell->Index = h * kCamerasPerHost + c;
                    cell->HostName = entry->Name;
                    cell->ID = c;
                    cell->CameraName = "Lobby " + std::to_string(c);
                    group->Cells.push_back(std::move(cell));
                }
                directory->AppendHostEntry(std::move(entry));
            }
            directory->AppendGroupEntry(std::move(group));
            return directory;
        };
        auto made = std::make_unique<TimedView>(owner, options);
        view = made.get();
        return made;
    });
    hostcomm::SetMainWndTarget(frame->GetTargetId());
    frame->show();
    ProcessUntil([&] { return view->GetFullScreenList() != nullptr; }, 3000);

    const std::set<int> before = Threads();
    view->GetStatusWindow()->ConnectEntry("Desk", true);
    Result result;
    result.live = ProcessUntil(
        [&] {
            for (int i = 0; i < kWindows; ++i) {
                const auto w = GetVWnd(i);
                if (!w || w->LiveHeader().biWidth != 704) {
                    return false;
                }
            }
            return true;
        },
        30000);
    // Every window alarmed with a visual warning: the blink redraws all titles.
    for (int i = 0; i < kWindows; ++i) {
        GetVWnd(i)->ModifyState([](VWndCameraState& s) {
            s.bAlarmActive = 1;
            s.bVisualWarning = 1;
        });
    }
    view->StartBlinkTimer();
    ProcessUntil([] { return false; }, 1000);

    std::set<int> sessions;
    for (int tid : Threads()) {
        if (before.count(tid) == 0) {
            sessions.insert(tid);
        }
    }
    uint64_t framesBefore = 0;
    for (const auto& host : hosts) {
        framesBefore += host->FramesSent();
    }
    // For comparison, a pass whenever the loop is about to wait.
    QMetaObject::Connection everyBatch;
    if (passEveryBatch) {
        everyBatch = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                      [] { ui::IdleHook::RunNow(); });
    }
    const uint64_t passes0 = ui::IdleHook::PassCount();
    const double own0 = g_viewOwnSeconds;
    timespec ui0{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ui0);
    const double sessions0 = SumCpu(sessions);
    const auto wall0 = std::chrono::steady_clock::now();
    // The program's own loop: it sleeps until something is to be done.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(kSeconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    timespec ui1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ui1);
    const double sessions1 = SumCpu(sessions);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const uint64_t passes1 = ui::IdleHook::PassCount();
    QObject::disconnect(everyBatch);
    uint64_t framesAfter = 0;
    for (const auto& host : hosts) {
        framesAfter += host->FramesSent();
    }

    const double ui = static_cast<double>(ui1.tv_sec - ui0.tv_sec) + static_cast<double>(ui1.tv_nsec - ui0.tv_nsec) * 1e-9;
    result.uiCores = ui / wall;
    result.viewCores = (g_viewOwnSeconds - own0) / wall;
    result.sessionCores = (sessions1 - sessions0) / wall;
    result.framesPerSecond = static_cast<double>(framesAfter - framesBefore) / wall;
    result.passesPerSecond = static_cast<double>(passes1 - passes0) / wall;

    view->ResetAlarms();
    view->DisconnectAllSessions();
    frame.reset();
    hosts.clear();
    return result;
}

// Argument 0: the idle pass as the shell runs it; 1: a pass after every batch.
void BM_DeskWithSixteenLiveHosts(benchmark::State& state) {
    const bool everyBatch = state.range(0) != 0;
    Result& result = g_results[everyBatch ? 1 : 0];
    for (auto _ : state) {
        result = RunDesk(everyBatch);
    }
    state.counters["ui_cores"] = result.uiCores;
    state.counters["view_cores"] = result.viewCores;
    state.counters["session_cores"] = result.sessionCores;
    state.counters["frames_per_s"] = result.framesPerSecond;
    state.counters["idle_passes_per_s"] = result.passesPerSecond;
}

BENCHMARK(BM_DeskWithSixteenLiveHosts)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Settings, state and data of the run's own, removed at the end.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxdeskbenchXXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_root = pattern;
            setenv("KX_REGISTRY_DIR", (m_root + "/registry").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
            setenv("XDG_STATE_HOME", (m_root + "/state").c_str(), 1);
            setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
            plat::RegistryResetForTests();
        }
    }
    ~ScratchHome() {
        if (!m_root.empty()) {
            std::error_code error;
            std::filesystem::remove_all(m_root, error);
        }
    }

private:
    std::string m_root;
};

} // namespace

int main(int argc, char** argv) {
    ScratchHome home;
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
    for (size_t i = 0; i < g_results.size(); ++i) {
        const Result& r = g_results[i];
        if (!r.live) {
            std::printf("\nnot every window got live pictures; the figures below are not the full load\n");
        }
        const auto percent = [&r](double part) { return r.sessionCores > 0 ? 100.0 * part / r.sessionCores : 0.0; };
        std::printf("\n%s:\n"
                    "%d hosts x %d D1 cameras at %d fps (%.0f frames/s sent): sessions %.3f cores\n"
                    "the view's own handlers (notices, status window, blink, command states) %.5f cores: "
                    "on top %.2f %% (target <= 5 %%)\n"
                    "the whole user-interface thread (with the shell's idle pass, socket notices, repaints) "
                    "%.4f cores: %.2f %%; idle command-state passes %.1f per second\n",
                    i == 0 ? "idle pass after input, a command, or at most once per 100 ms"
                           : "for comparison, an idle pass after every batch of events",
                    kHosts, kCamerasPerHost, kFramesPerSecond, r.framesPerSecond, r.sessionCores, r.viewCores,
                    percent(r.viewCores), r.uiCores, percent(r.uiCores), r.passesPerSecond);
    }
    return 0;
}
