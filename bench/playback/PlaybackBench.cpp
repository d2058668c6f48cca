// One hour of four D1 cameras with motion records. The player at its fastest
// speed, showing and decoding every block (a block every 10 s), against the
// common reader's read and decode of the same blocks alone; and the motion
// search over that same hour against a plain scan of the same motion records.
// A second search runs over an hour at a block a second whose later pictures
// are small stand-ins: its motion records lie so close together that one read
// window serves dozens of blocks, a scanned block costs next to nothing, and
// the search's reports (each one a wake of the receiving thread) weigh about
// as much as the scan itself.
// A third run plays that hour through the real playback dialog (offscreen),
// which answers every play time the player posts, against the engine alone
// with a dialog that answers at once.
#include "bench/support/PlaybackBenchSupport.h"
#include "client/playback/Player.h"
#include "client/playback/RecExtract.h"
#include "client/playback/SearchMotion.h"
#include "client/playback/gui/PlaybackDlg.h"
#include "client/recording/RecFileBuilder.h"
#include "client/recording/RecManager.h"
#include "client/recording/tests/RecTestFixture.h"
#include "client/video/Compress.h"
#include "platform/messages/MessageLoop.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/MessageThread.h"
#include "ui/LoopBridge.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCameras = 4;
constexpr int kPlayBlockSeconds = 10;
constexpr int kSearchBlockSeconds = 1;
const CRect kArea{100, 80, 140, 120};

using benchplay::BenchClock;
using benchplay::Seconds;

plat::SYSTEMTIME At(int second) {
    return benchplay::TimeAtMs(int64_t{second} * 1000);
}

// An hour of the four cameras with motion in every block: in the area during
// the first 40 s of every five minutes (coordinates in 704 x 480). Without
// pictures, every picture after the first is a small stand-in.
struct Store {
    Store(int blockSeconds, bool pictures)
        : recording(
              kCameras, 3600 / blockSeconds, blockSeconds * 1000,
              [pictures, standIn = std::vector<uint8_t>(64, 0xAB)](const benchplay::RecordedCamera& at) {
                  return pictures || at.block == 0 ? at.picture : std::span<const uint8_t>(standIn);
              },
              [blockSeconds](CRecFileBuilder& b, tagRECTABLEENTRY540& e,
                             const benchplay::RecordedCamera& at) {
                  static const CRecFileBuilder::Rect miss[] = {{600, 400, 700, 470}, {10, 10, 30, 30}};
                  static const CRecFileBuilder::Rect hit[] = {{600, 400, 700, 470}, {230, 180, 260, 220}};
                  const bool inArea = at.block * blockSeconds % 300 < 40;
                  const size_t ch = static_cast<size_t>(at.camera);
                  e.motionOffset[ch] =
                      b.AddMotion(static_cast<uint8_t>(at.camera), inArea ? std::span(hit) : std::span(miss));
                  e.flags[ch] |= kRecFlagMotion;
              }),
          manager(recording.manager) {
        setenv("KX_REGISTRY_DIR", recording.dir.Sub("registry").c_str(), 1);
    }

    benchplay::Store recording;
    CRecManager& manager;
};

Store& PlayStore() {
    static Store store(kPlayBlockSeconds, true);
    return store;
}

Store& SearchStore() {
    static Store store(kSearchBlockSeconds, false);
    return store;
}

class BenchView : public IPlayerView {
public:
    BenchView() {
        for (int i = 0; i < kCameras; ++i) {
            pictures.push_back(std::make_shared<CPlaybackPicture>());
        }
    }
    int GetCameraWindowCount() const override { return kCameras; }
    std::shared_ptr<CPlaybackPicture> GetPlaybackPicture(int w) override {
        return pictures[static_cast<size_t>(w)];
    }
    void InvalidateCameraWindow(int) override {}
    void SetCameraCaption(int, const std::string&) override {}
    int GetLayoutMode() const override { return 0; }
    bool IsFullScreenDisplay() const override { return false; }
    void InPlaybackMode(const std::function<void()>&) override { ++shown; }
    plat::TargetId GetPlaybackDialog() const override { return dialog->GetTargetId(); }
    void OnEndOfRecordings() override {
        std::lock_guard guard(lock);
        ended = true;
        cv.notify_all();
    }
    void StepForwardCommand() override {}
    int GetSoundOutputDevice() const override { return -1; }
    int GetPlaybackSoundFormat() const override { return 0; }

    std::vector<std::shared_ptr<CPlaybackPicture>> pictures;
    std::unique_ptr<plat::MessageTarget> dialog;
    std::atomic<int> shown{0};
    std::mutex lock;
    std::condition_variable cv;
    bool ended = false;
};

// The search dialog: takes the reports on the thread whose loop it belongs to.
class DoneWindow : public plat::MessageTarget {
public:
    explicit DoneWindow(const plat::LoopHandle& loop) : plat::MessageTarget(loop) {}
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM, plat::LPARAM lParam) override {
        delete reinterpret_cast<CSearchReport*>(lParam);
        if (message == WTM_MOTIONCHANGE) {
            ++changes;
        }
        if (message == WTM_SEARCHDONE) {
            done = true;
        }
        return 0;
    }
    int changes = 0;
    bool done = false;
};

// The reader alone: every block's four frames read and decoded.
double ReadAndDecodeAll(CRecManager& manager) {
    return benchplay::ReadAndDecodeAll(manager, kCameras);
}

void BM_PlayFastestVsReadDecode(benchmark::State& state) {
    double totalPlayer = 0, totalReader = 0;
    double bestPlayer = 1e9, bestReader = 1e9;
    int run = 0;
    Store& store = PlayStore();
    plat::MessageThread loop;
    loop.Start();
    for (auto _ : state) {
        auto view = std::make_shared<BenchView>();
        view->dialog = std::make_unique<plat::MessageTarget>(loop.Handle());
        CPlayer::Services s;
        s.manager = &store.manager;
        s.view = view;
        s.clock = std::make_shared<BenchClock>();
        // The order alternates, so that drift in the machine's load favours neither.
        const bool readerFirst = (run++ % 2) == 1;
        double plain = readerFirst ? ReadAndDecodeAll(store.manager) : 0;
        double played = 0;
        {
            CPlayer player(s);
            const plat::SYSTEMTIME start = At(0);
            player.GoToTime(&start, true);
            while (view->shown.load() < 1) {
                std::this_thread::yield();
            }
            const auto t0 = Clock::now();
            player.Play(1);
            std::unique_lock lock(view->lock);
            view->cv.wait(lock, [&] { return view->ended; });
            played = Seconds(Clock::now() - t0);
        }
        if (!readerFirst) {
            plain = ReadAndDecodeAll(store.manager);
        }
        totalPlayer += played;
        totalReader += plain;
        bestPlayer = std::min(bestPlayer, played);
        bestReader = std::min(bestReader, plain);
        state.SetIterationTime(played);
        state.counters["blocks_shown"] = view->shown.load();
        state.counters["player_s"] = played;
        state.counters["reader_s"] = plain;
        state.counters["ratio_reader_over_player"] = totalReader / totalPlayer; // over the runs so far
        // Fastest run of each against the other: what a loaded machine disturbs least.
        state.counters["ratio_best_runs"] = bestReader / bestPlayer;
        std::printf("play fastest: player %.3f s, reader read+decode %.3f s, ratio %.3f\n", played, plain,
                    plain / played);
        view->dialog.reset();
    }
    loop.Stop(5000);
}

// --- The playback dialog against an instant answer ---

// The camera windows; the play time goes to whichever dialog is set.
class DialogBenchView : public BenchView {
public:
    plat::TargetId GetPlaybackDialog() const override { return target.load(); }
    std::atomic<plat::TargetId> target{plat::kNoTarget};
};

// A dialog that answers each play time at once.
class InstantDialog : public plat::MessageTarget {
public:
    explicit InstantDialog(const plat::LoopHandle& loop) : plat::MessageTarget(loop) {}
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM, plat::LPARAM) override {
        if (message == WTM_PLAYTIME) {
            if (CPlayer* p = player.load()) {
                (void)p->GetPlayTime();
                p->SetFrameShown();
            }
        }
        return 0;
    }
    std::atomic<CPlayer*> player{nullptr};
};

class BenchDialogHost : public IPlaybackDlgHost {
public:
    BenchDialogHost(CRecManager& m, std::shared_ptr<DialogBenchView> v) : manager(m), view(std::move(v)) {}
    std::shared_ptr<IPlayerView> GetPlayerView() override { return view; }
    CRecManager& GetRecManager() override { return manager; }
    CSoundMgr* GetSoundMgr() override { return nullptr; }
    QWidget* GetMessageOwner() override { return nullptr; }
    bool IsTwelveHourClock() const override { return false; }
    void OnPlaybackTimeChanged(const plat::SYSTEMTIME&) override {}
    void OnPlaySpeedChanged(int) override {}
    void RunHostCommand(int) override {}
    int GetBigWindowChannel() const override { return 0; }
    std::string GetProductTitle() const override { return "KXClient"; }
    void SaveSelection(bool, int64_t, int64_t, CRecording*, CRecExtract*, QWidget*) override {}
    CRecManager& manager;
    std::shared_ptr<DialogBenchView> view;
};

QApplication& BenchApp() {
    static int argc = 1;
    static char arg0[] = "playback_bench";
    static char* argv[] = {arg0, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    static ui::LoopBridge bridge;
    return app;
}

// Runs the Qt loop until pred holds (at most a minute).
bool ProcessUntil(const std::function<bool()>& pred) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > 60000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool Ended(DialogBenchView& view) {
    std::lock_guard guard(view.lock);
    return view.ended;
}

// The hour at fast forward 2 through the real dialog, from the start shown.
double PlayThroughDialog(CRecManager& manager) {
    auto view = std::make_shared<DialogBenchView>();
    BenchDialogHost host(manager, view);
    auto dialog = std::make_unique<CPlaybackDlg>(host, At(0), std::string(), nullptr);
    view->target = dialog->GetTargetId();
    ProcessUntil([&] { return dialog->GetPlayer() != nullptr && view->shown.load() >= 1; });
    const auto t0 = Clock::now();
    dialog->OnCommand(playdlg::kFastForward);
    ProcessUntil([&] { return Ended(*view); });
    const double played = Seconds(Clock::now() - t0);
    view->target = plat::kNoTarget;
    dialog.reset();
    return played;
}

// The same with the engine alone and an instant answer.
double PlayWithInstantAnswer(CRecManager& manager, plat::MessageThread& loop) {
    auto view = std::make_shared<DialogBenchView>();
    InstantDialog answer(loop.Handle());
    view->target = answer.GetTargetId();
    CPlayer::Services s;
    s.manager = &manager;
    s.view = view;
    CPlayer player(s);
    answer.player = &player;
    const plat::SYSTEMTIME start = At(0);
    player.GoToTime(&start, true);
    while (view->shown.load() < 1) {
        std::this_thread::yield();
    }
    const auto t0 = Clock::now();
    player.Play(2);
    {
        std::unique_lock lock(view->lock);
        view->cv.wait(lock, [&] { return view->ended; });
    }
    const double played = Seconds(Clock::now() - t0);
    answer.player = nullptr;
    return played;
}

void BM_PlayDialogVsInstantAnswer(benchmark::State& state) {
    BenchApp();
    Store& store = PlayStore();
    plat::MessageThread loop;
    loop.Start();
    double totalDialog = 0, totalInstant = 0;
    int run = 0;
    for (auto _ : state) {
        const bool dialogFirst = (run++ % 2) == 0;
        double instant = dialogFirst ? 0 : PlayWithInstantAnswer(store.manager, loop);
        const double dialog = PlayThroughDialog(store.manager);
        if (dialogFirst) {
            instant = PlayWithInstantAnswer(store.manager, loop);
        }
        totalDialog += dialog;
        totalInstant += instant;
        state.SetIterationTime(dialog);
        state.counters["dialog_s"] = dialog;
        state.counters["instant_s"] = instant;
        state.counters["ratio_instant_over_dialog"] = totalInstant / totalDialog;
        std::printf("play through the dialog %.3f s, instant answer %.3f s, ratio %.3f\n", dialog, instant,
                    instant / dialog);
    }
    loop.Stop(5000);
}

// A plain scan: each block's motion record read and tested against the area.
// Like the search's, the reader has its file open (block 0 read) before the
// clock starts, and the blocks are those after block 0.
double ScanMotion(CRecManager& manager, int& hits) {
    CRecExtract reader(nullptr, manager);
    CPlayPosition pos;
    hits = 0;
    std::vector<CRect> rects;
    tagRECTABLEENTRY540 entry;
    reader.MovePosition(pos, 1, 0);
    reader.GetPositionMotion(0, pos, entry, rects);
    const auto t0 = Clock::now();
    while (reader.MovePosition(pos, 1, 0)) {
        // The least a scan reads: each block's entry and its motion record.
        reader.GetPositionMotion(0, pos, entry, rects);
        for (const CRect& r : rects) {
            const CRect scaled(r.left * 320 / benchplay::kD1Width, r.top * 240 / benchplay::kD1Height,
                               r.right * 320 / benchplay::kD1Width, r.bottom * 240 / benchplay::kD1Height);
            if (std::max(scaled.left, kArea.left) < std::min(scaled.right, kArea.right) &&
                std::max(scaled.top, kArea.top) < std::min(scaled.bottom, kArea.bottom)) {
                ++hits;
                break;
            }
        }
    }
    return Seconds(Clock::now() - t0);
}

// The search from the first block to the end of the recordings, from the
// command to the receipt of the end by the window on this thread's loop.
double RunSearch(CSearchMotion& search, plat::MessageLoop& loop, int& changes) {
    DoneWindow window(loop.Handle());
    search.LoadPreviewFrame(At(0));
    search.ClearSearchRects();
    search.AddSearchRect(kArea);
    search.SetAnalyseStep(1);
    const auto t0 = Clock::now();
    search.StartSearch(0, At(0), At(3600), window.GetTargetId());
    loop.RunUntil([&] { return window.done; }, 60000);
    const double searched = Seconds(Clock::now() - t0);
    changes = window.changes;
    return searched;
}

void RunMotionSearchVsScan(benchmark::State& state, Store& store, const char* name) {
    double totalSearch = 0, totalScan = 0;
    double bestSearch = 1e9, bestScan = 1e9;
    std::vector<double> ratios;
    int run = 0;
    // This thread plays the user-interface thread the search dialog lives on.
    plat::MessageLoop loop;
    // One engine for every search, as its dialog holds it.
    CSearchMotion::Services s;
    s.manager = &store.manager;
    CSearchMotion search(s);
    for (auto _ : state) {
        // The order alternates, so that drift in the machine's load favours neither.
        const bool scanFirst = (run++ % 2) == 1;
        int hits = 0, changes = 0;
        double plain = scanFirst ? ScanMotion(store.manager, hits) : 0;
        const double searched = RunSearch(search, loop, changes);
        if (!scanFirst) {
            plain = ScanMotion(store.manager, hits);
        }
        totalSearch += searched;
        totalScan += plain;
        bestSearch = std::min(bestSearch, searched);
        bestScan = std::min(bestScan, plain);
        state.SetIterationTime(searched);
        state.counters["changes"] = changes;
        state.counters["scan_hits"] = hits;
        state.counters["ratio_scan_over_search"] = totalScan / totalSearch; // over the runs so far
        state.counters["ratio_best_runs"] = bestScan / bestSearch;
        // The middle run's: a run that a busy machine slowed moves it least.
        ratios.push_back(plain / searched);
        std::vector<double> sorted = ratios;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        state.counters["ratio_median_run"] = sorted[sorted.size() / 2];
        std::printf("%s: engine %.4f s, plain scan %.4f s, ratio %.3f\n", name, searched, plain,
                    plain / searched);
    }
}

// The hour the player plays: real pictures lie between the motion records.
void BM_MotionSearchVsScan(benchmark::State& state) {
    RunMotionSearchVsScan(state, PlayStore(), "motion search");
}

// A block a second with stand-in pictures: the cost of the reports against a
// scan that reads almost nothing from the disk.
void BM_MotionSearchVsScanStandIns(benchmark::State& state) {
    RunMotionSearchVsScan(state, SearchStore(), "motion search, stand-ins");
}

} // namespace

BENCHMARK(BM_PlayDialogVsInstantAnswer)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayFastestVsReadDecode)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionSearchVsScan)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionSearchVsScanStandIns)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
