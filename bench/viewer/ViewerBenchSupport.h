#pragma once

// What the player's benches share besides the recording (PlaybackBenchSupport):
// the application and loop bridge of a user-interface thread, a full-screen
// view of the player's camera windows for the tile benches, and one played
// run from the play command until the engine reached the end and every
// queued drawing was done.

#include "bench/support/PlaybackBenchSupport.h"
#include "client/recording/tests/RecTestFixture.h"
#include "platform/messages/MessageTarget.h"
#include "player/CameraPlaybackLink.h"
#include "player/CameraWindowHost.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"
#include "player/fullscreen/FullScreen.h"
#include "player/fullscreen/FullScreenViewHost.h"
#include "ui/LoopBridge.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace benchviewer {

using benchplay::Clock;
using benchplay::Seconds;

// Starts the application and the loop bridge once for the process (never
// destroyed: Qt's own globals are gone before static destructors would reach
// them), and gives settings a folder of the benchmark's own.
inline void StartUi(const char* name) {
    struct Ui {
        explicit Ui(const char* name) : programName(name) {
            if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
            }
            argv[0] = programName.data();
            app = std::make_unique<QApplication>(argc, argv.data());
            bridge = std::make_unique<ui::LoopBridge>();
        }
        std::string programName;
        int argc = 1;
        std::array<char*, 2> argv{nullptr, nullptr};
        std::unique_ptr<QApplication> app;
        std::unique_ptr<ui::LoopBridge> bridge;
    };
    static Ui* ui = new Ui(name);
    (void)ui;
    static rectest::TempDir settings;
    setenv("KX_REGISTRY_DIR", settings.Sub("registry").c_str(), 1);
}

// True while a camera window of the first `cameras` still has a drawing queued.
template <class View> bool AnyDrawPending(View& view, int cameras) {
    for (int i = 0; i < cameras; ++i) {
        if (plat::IsPending(view.GetCameraWindow(i)->GetTargetId(), WTM_PLAYFRAME)) {
            return true;
        }
    }
    return false;
}

// A view in full-screen multi view: its camera windows hand every new frame
// to the full-screen window, whose tiles the derived bench composes. The
// derived constructor calls StartFullScreen once its own members exist, and
// its destructor StopFullScreen before they go.
template <int Cameras>
class TileBenchView : public QWidget,
                      public kxviewer::ICameraWindowHost,
                      public kxviewer::IFullScreenViewHost {
public:
    TileBenchView() {
        for (int i = 0; i < Cameras; ++i) {
            m_windows[static_cast<size_t>(i)] = new kxviewer::CVWnd(*this, i, this);
        }
        m_big = new kxviewer::CVBigWnd(*this, this);
    }
    ~TileBenchView() override {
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
        return n >= 0 && n < Cameras ? m_windows[static_cast<size_t>(n)] : nullptr;
    }
    kxviewer::CVBigWnd* GetBigWnd() const override { return m_big; }
    void RedrawLayoutWindows(int camera) override { m_full->RedrawCamera(camera); }
    void SwitchToFullScreen() override {}
    void OnSelectedCamera(int) override {}

    // IFullScreenViewHost
    int GetCameraCount() const override { return Cameras; }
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
    void SendDewarpCommand(int, int, int, int) override {}
    void SetupSlotDewarper(int, int) override {}
    void SetLayout(int, bool) override {}
    void OnViewCommand(int) override {}
    bool HasPlaybackDialog() const override { return false; }
    bool IsPlaybackDialogShown() const override { return false; }
    void ShowPlaybackDialog(bool) override {}
    void CopySnapshot(int) override {}

protected:
    void StartFullScreen() { m_full = std::make_unique<kxviewer::CFullScreen>(*this); }
    void StopFullScreen() { m_full.reset(); }

private:
    std::array<kxviewer::CVWnd*, Cameras> m_windows{};
    kxviewer::CVBigWnd* m_big = nullptr;
    std::unique_ptr<kxviewer::CFullScreen> m_full;
};

// Plays the store's recording at the engine's fastest speed into the view's
// first `cameras` camera windows (toWindows false: into pictures no window
// takes, the engine's own share), with this thread as the windows'
// user-interface thread. `atPlay` runs just before the play command. Seconds
// from the play command until the engine reached the end and no drawing was
// left queued.
template <class View>
double PlayToTheEnd(benchplay::Store& store, View& view, int windowCount, int cameras, bool toWindows,
                    const std::function<void()>& atPlay = {}) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::shared_ptr<CPlaybackPicture>> pictures;
    for (int i = 0; i < windowCount; ++i) {
        pictures.push_back(toWindows ? view.GetCameraWindow(i)->GetPlaybackPicture()
                                     : std::make_shared<CPlaybackPicture>());
    }
    kxviewer::CCameraPlaybackLink::Handlers handlers;
    handlers.onEndOfRecordings = [ended] { *ended = true; };
    auto link = std::make_shared<kxviewer::CCameraPlaybackLink>(std::move(pictures), handlers);

    CPlayer::Services s;
    s.manager = &store.manager;
    s.view = link;
    s.clock = std::make_shared<benchplay::BenchClock>();
    CPlayer player(s);
    benchplay::PlayTimeAnswer dialog(player);
    link->SetPlaybackDialog(dialog.GetTargetId());
    const plat::SYSTEMTIME start = benchplay::TimeAtMs(0);
    player.GoToTime(&start, true);
    while (toWindows ? !view.GetCameraWindow(cameras - 1)->HasPicture()
                     : !link->GetPlaybackPicture(cameras - 1)->hasPicture) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (atPlay) {
        atPlay();
    }
    const auto t0 = Clock::now();
    player.Play(1);
    while (!ended->load() || AnyDrawPending(view, cameras)) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double played = Seconds(Clock::now() - t0);
    link->SetPlaybackDialog(plat::kNoTarget);
    return played;
}

} // namespace benchviewer
