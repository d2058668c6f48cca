// The player's view: opening a recording, a list or nothing, the layouts
// around the playback dialog, the six-window scroll, the screen sizes, the
// views cycle, full screen and the quad cells.
#include "client/audio/SoundMgr.h"
#include "client/core/Settings.h"
#include "client/playback/PlaybackList.h"
#include "client/playback/gui/PlaybackDlg.h"
#include "client/recording/Recording.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "client/settings/gui/DlgSound.h"
#include "client/video/VWndDewarpers.h"
#include "client/video/VWndServices.h"
#include "player/AmbrelApp.h"
#include "player/AmbrelView.h"
#include "player/AppGlobals.h"
#include "player/LargeView.h"
#include "player/MainFrame.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"
#include "player/ViewFullScreen.h"
#include "player/ViewManager.h"
#include "player/fullscreen/FullScreen.h"
#include "player/fullscreen/FullScreenDlg.h"
#include "player/fullscreen/FullSmallWnd.h"
#include "platform/file/KnownFolders.h"
#include "platform/sound/MemorySoundBackend.h"
#include "player/tests/ViewerTestSupport.h"
#include "ui/ComboBox.h"
#include "ui/MessageBox.h"
#include "ui/ScrollBar.h"
#include "ui/tests/GalleryShots.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

using namespace kxviewer;

namespace {

// Records `files` recordings of `cameras` cameras; returns their files in order.
std::vector<std::string> Record(const std::string& root, int cameras, int files) {
    rectest::Rig rig(root, rectest::Time(10, 0, 0));
    rig.cameras.count = cameras;
    for (int f = 0; f < files; ++f) {
        rig.Start();
        for (int s = 0; s < 3; ++s) {
            rig.Block();
        }
        rig.Stop();
        rig.clock.Advance(60000);
    }
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() == ".kxr") {
            found.push_back(entry.path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

QRect Geometry(const QWidget& widget) {
    return widget.geometry();
}

class PlayerView : public ::testing::Test {
protected:
    void SetUp() override { viewertest::StartPlayerTest(); }
    void TearDown() override {
        view.reset();
        g_strOpenFileName.clear();
        viewertest::ResetPlayerSettings();
    }

    // A view opened on path as the start-up timer opens it; the file's
    // reader is there when this returns.
    void Open(const std::string& path, int expectedCameras) {
        g_strOpenFileName = path;
        CAmbrelView::Hooks hooks;
        hooks.closeProgram = [this] { ++closes; };
        view = std::make_unique<CAmbrelView>(nullptr, nullptr, hooks);
        view->resize(795, 480);
        view->show();
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->StartupDone(); }));
        ASSERT_NE(view->PlaybackDialog(), nullptr);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->GetCameraCount() == expectedCameras; }));
    }
    bool Visible(int window) const { return view->GetCameraWindow(window)->isVisible(); }
    int VisibleCount() const {
        int n = 0;
        for (int i = 0; i < CAmbrelView::kCameraWindows; ++i) {
            n += Visible(i) ? 1 : 0;
        }
        return n;
    }

    rectest::TempDir dir;
    std::unique_ptr<CAmbrelView> view;
    int closes = 0;
};

} // namespace

// Catches a start-up that does not open the named recording, lays out the
// wrong number of windows, or leaves the playback dialog away from its slot;
// and a view that answers the shared code with a local-playback flag set.
TEST_F(PlayerView, OpensRecordingWithDialogDocked) {
    const auto files = Record(dir.Sub("rec"), 16, 1);
    ASSERT_EQ(files.size(), 1u);
    Open(files[0], 16);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(VisibleCount(), 8);
    CPlaybackDlg* dialog = view->PlaybackDialog();
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_EQ(Geometry(*dialog), QRect(471, 279, 320, 170));
    EXPECT_EQ(Geometry(*view->GetBigWnd()), QRect(471, 3, 320, 270));
    EXPECT_EQ(Geometry(*view->GetCameraWindow(7)), QRect(155, 303, 158, 147));
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->GetCameraWindow(0)->HasPicture(); }));
    EXPECT_FALSE(view->IsLocalPlayback());
    ASSERT_NE(GetVWndServices(), nullptr);
    EXPECT_FALSE(GetVWndServices()->IsPlaybackMode());
    EXPECT_FALSE(GetVWndServices()->IsRecording());
    ui::test::SaveShot(*view, "viewer-view-16-cameras");
}

// Catches an open dialog whose cancel leaves the program running, or that
// asks for other files than the player's.
TEST_F(PlayerView, NoFileAsksAndCancelCloses) {
    ui::FileDialogRequest asked;
    ui::SetFileDialogResponder([&asked](const ui::FileDialogRequest& request) {
        asked = request;
        return std::optional<std::string>();
    });
    CAmbrelView::Hooks hooks;
    hooks.closeProgram = [this] { ++closes; };
    view = std::make_unique<CAmbrelView>(nullptr, nullptr, hooks);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->StartupDone(); }));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(view->PlaybackDialog(), nullptr);
    EXPECT_EQ(asked.defaultExtension, "kxa");
    EXPECT_EQ(asked.filter.substr(0, 40), "All Video Files (*.kxa;*.kxr;*.kxl)|*.kx");
    // Without a dialog the layout commands do nothing.
    view->OnCommand(ID_QUAD_VIEW);
    EXPECT_EQ(view->GetLayoutMode(), kLayoutMulti);
}

// Catches a list whose files are not all played (only the first, or none).
TEST_F(PlayerView, ListPlaysEveryFileItNames) {
    const auto files = Record(dir.Sub("rec"), 4, 3);
    ASSERT_EQ(files.size(), 3u);
    const std::string list = dir.Sub("backup.kxl");
    const std::string root = playlist::LocateList(list, plat::ProgramFolder()).root;
    {
        std::ofstream out(list);
        for (const std::string& file : files) {
            out << std::filesystem::relative(file, root).string() << "\r\n";
        }
    }
    Open(list, 4);
    const CRecording* archive = view->PlaybackDialog()->GetArchiveRecording();
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->GetFileCount(), 3);
}

// Catches hostile files named on the command line that hold the start-up
// for good (a FIFO in a recording's or a list's place, also behind a link:
// its open waits for a writer) or for minutes (a list of 100,000 lines), and
// a refusal without a message.
TEST_F(PlayerView, HostileFilesAreRefusedWithAMessage) {
    const std::string fifoList = dir.Sub("fifo.kxl");
    const std::string fifoArchive = dir.Sub("fifo.kxa");
    const std::string link = dir.Sub("link.kxa");
    const std::string longList = dir.Sub("long.kxl");
    ASSERT_EQ(::mkfifo(fifoList.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifoArchive.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifoArchive.c_str(), link.c_str()), 0);
    {
        std::ofstream out(longList);
        for (int i = 0; i < 100000; ++i) {
            out << "\\DEZOVODE\\cam01\\r" << i << ".kxr\r\n";
        }
    }
    const auto invalid = [](const std::string& path) { return "File " + path + " is not a valid recording."; };
    const std::pair<std::string, std::string> cases[] = {
        {fifoList, invalid(fifoList)},
        {fifoArchive, invalid(fifoArchive)},
        {link, invalid(link)},
        {longList, "File " + longList + " names more than 4096 recordings and is not opened."},
    };
    std::vector<ui::MessageBoxRequest> boxes;
    ui::SetMessageBoxResponder([&boxes](const ui::MessageBoxRequest& request) {
        boxes.push_back(request);
        return ui::IDOK;
    });
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        boxes.clear();
        g_strOpenFileName = path;
        view = std::make_unique<CAmbrelView>(nullptr, nullptr, CAmbrelView::Hooks{});
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return view->StartupDone() && !boxes.empty(); }));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        view.reset();
    }
    ui::SetMessageBoxResponder(nullptr);
}

// Catches a six-window view that scrolls past its last row, a screen size
// that lays out again when it did not change, a views cycle that does not
// come back, F5 that changes the layout mode, and a quad cell that forgets
// its camera; and the playback dialog docked outside the multi view.
TEST_F(PlayerView, ScrollSizesViewsFullScreenAndQuadCells) {
    RegSetDword(g_strSettingsKey, "ScreenSize", 1);
    const auto files = Record(dir.Sub("rec"), 64, 1);
    Open(files[0], 64);
    ui::ScrollBar* bar = view->ScrollBarControl();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(VisibleCount(), 6);
    view->OnScroll(kScrollBarId, kSbThumbPosition, 28);
    EXPECT_EQ(view->GetFirstRow(), 28);
    view->OnScroll(kScrollBarId, kSbPageDown, 0);
    EXPECT_EQ(view->GetFirstRow(), 29);
    view->OnScroll(kScrollBarId, kSbPageDown, 0);
    EXPECT_EQ(view->GetFirstRow(), 29);
    EXPECT_EQ(bar->GetScrollPos(), 29);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(Visible(i), i >= 58) << i;
    }
    EXPECT_EQ(Geometry(*view->GetCameraWindow(63)), QRect(170, 303, 160, 147));

    // "Default size": four windows; the same size again lays out nothing.
    view->OnCommand(ID_SCREEN_SIZE_FIRST);
    EXPECT_EQ(VisibleCount(), 4);
    EXPECT_FALSE(bar->isVisible());
    const int layouts = view->LayoutCount();
    view->OnCommand(ID_SCREEN_SIZE_FIRST);
    EXPECT_EQ(view->LayoutCount(), layouts);
    EXPECT_TRUE(view->BuildScreenSizeMenu().FindItem(ID_SCREEN_SIZE_FIRST)->checked);
    EXPECT_EQ(view->BuildScreenSizeMenu().FindItem(ID_SCREEN_SIZE_FIRST + 1)->text, "6 Cameras view");

    // Views three times: quad, single, multi.
    CViewManager& manager = view->GetViewManager();
    view->OnCommand(ID_VIEWS);
    EXPECT_EQ(view->GetLayoutMode(), kLayoutQuad);
    EXPECT_EQ(VisibleCount(), 0);
    for (int q = 0; q < 4; ++q) {
        ASSERT_NE(manager.QuadView(q), nullptr);
    }
    EXPECT_TRUE(view->PlaybackDialog()->isWindow());
    EXPECT_EQ(view->PlaybackDialog()->windowTitle().toStdString(), "Playback Manager");
    view->OnCommand(ID_VIEWS);
    EXPECT_EQ(view->GetLayoutMode(), kLayoutSingle);
    EXPECT_EQ(manager.QuadView(0), nullptr);
    ASSERT_NE(manager.SingleView(), nullptr);
    view->OnCommand(ID_VIEWS);
    EXPECT_EQ(view->GetLayoutMode(), kLayoutMulti);
    EXPECT_EQ(manager.SingleView(), nullptr);
    EXPECT_EQ(VisibleCount(), 4);
    EXPECT_FALSE(view->PlaybackDialog()->isWindow());
    EXPECT_EQ(Geometry(*view->PlaybackDialog()), QRect(471, 279, 320, 170));

    // F5 in single view: full screen, still single.
    view->OnCommand(ID_SINGLE_VIEW);
    view->OnCommand(ID_FULL_SCREEN_VIEW);
    EXPECT_TRUE(view->IsFullScreen());
    EXPECT_EQ(view->GetLayoutMode(), kLayoutSingle);
    view->OnCommand(ID_FULL_SCREEN_VIEW);
    EXPECT_FALSE(view->IsFullScreen());
    EXPECT_EQ(view->GetLayoutMode(), kLayoutSingle);

    // Quad cell 2 shows camera 5 through multi view and back.
    view->OnCommand(ID_QUAD_VIEW);
    ASSERT_NE(manager.QuadView(1), nullptr);
    EXPECT_EQ(manager.QuadView(1)->GetCamera(), 1);
    manager.QuadView(1)->OnCommand(ID_FIRST_CAMERA_ITEM + 5);
    view->OnCommand(ID_MULTI_VIEW);
    view->OnCommand(ID_QUAD_VIEW);
    EXPECT_EQ(manager.QuadView(1)->GetCamera(), 5);
    EXPECT_EQ(manager.QuadView(0)->GetCamera(), 0);

    // Leaving full screen in quad view keeps the dialog floating; multi docks it.
    view->OnCommand(ID_FULL_SCREEN_VIEW);
    view->OnCommand(ID_FULL_SCREEN_VIEW);
    EXPECT_EQ(view->GetLayoutMode(), kLayoutQuad);
    EXPECT_TRUE(view->PlaybackDialog()->isWindow());
    EXPECT_TRUE(view->PlaybackDialog()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    view->OnCommand(ID_MULTI_VIEW);
    EXPECT_FALSE(view->PlaybackDialog()->isWindow());
}

// Catches a single or quad window that is not 4:3 inside its area.
TEST_F(PlayerView, LayoutWindowsFitFourThirds) {
    const auto files = Record(dir.Sub("rec"), 4, 1);
    Open(files[0], 4);
    view->resize(1600, 900);
    view->OnCommand(ID_SINGLE_VIEW);
    const QRect single = Geometry(*view->GetViewManager().SingleView());
    EXPECT_EQ(single, QRect(203, 2, 1193, 896));
    view->OnCommand(ID_QUAD_VIEW);
    const QRect quad = Geometry(*view->GetViewManager().QuadView(3));
    EXPECT_NEAR(static_cast<double>(quad.width() - 4) / (quad.height() - 4), 4.0 / 3.0, 0.01);
    EXPECT_GE(quad.left(), 800);
    EXPECT_GE(quad.top(), 450);
}

// Catches the player's sound dialog writing the client's key (or none), or a
// view that keeps playing on the device it had before.
TEST_F(PlayerView, SoundSettingsStayUnderThePlayersKey) {
    plat::MemorySoundBackend::Options devices;
    devices.waveOutDevices = {"Speakers", "Headset"};
    auto backend = std::make_shared<plat::MemorySoundBackend>(devices);
    plat::ScopedSoundBackend scope(backend);
    CSoundMgr::Options options;
    options.viewer = true;
    CSoundMgr manager(options);
    manager.EnumDevices();
    g_pSoundMgr = &manager;
    const std::string clientKey = "Software\\Halvent\\Remote\\";
    plat::RegDeleteTree(plat::HKEY_CURRENT_USER, clientKey);

    CAmbrelView::Hooks hooks;
    hooks.closeProgram = [] {};
    view = std::make_unique<CAmbrelView>(nullptr, nullptr, hooks);
    EXPECT_EQ(view->GetSoundOutputIndex(), manager.GetOutputDeviceId("Speakers"));
    bool answered = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(ui::test::ProcessUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        auto* dialog = dynamic_cast<CDlgSound*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Control<ui::ComboBox>(CDlgSound::kPlayback)->SetCurSel(1);
        dialog->ClickButton(ui::kIdOk);
        answered = true;
    });
    view->OnCommand(ID_SOUND_SETTINGS);
    EXPECT_TRUE(answered);
    EXPECT_EQ(RegGetString(g_strSettingsKey, "Sound Device Out", ""), "Headset");
    EXPECT_EQ(RegGetString(clientKey, "Sound Device Out", "none"), "none");
    EXPECT_EQ(view->GetSoundOutputIndex(), manager.GetOutputDeviceId("Headset"));
    view.reset();
    g_pSoundMgr = nullptr;
}

namespace {

// A fisheye dewarper that paints its own shade and logs its commands.
struct SlotLog {
    std::mutex lock;
    int made = 0;
    std::vector<std::tuple<int, int, int>> commands; // dewarper, command, speed
};

class ShadeOmni : public IOmniDewarper {
public:
    ShadeOmni(std::shared_ptr<SlotLog> log, int id) : m_log(std::move(log)), m_id(id) {}
    void SetParameters(int32_t, int32_t, int32_t, int32_t, int) override {}
    void SetViewpoint(double, double, double) override {}
    void SetPTZCommand(int command, int speed) override {
        std::lock_guard guard(m_log->lock);
        m_log->commands.emplace_back(m_id, command, speed);
    }
    void ProcessImage(const BITMAPINFOHEADER&, std::span<const uint8_t>, const BITMAPINFOHEADER&,
                      std::span<uint8_t> out) override {
        std::fill(out.begin(), out.end(), static_cast<uint8_t>(0x20 + 0x30 * (m_id % 4)));
    }

private:
    std::shared_ptr<SlotLog> m_log;
    int m_id;
};

} // namespace

// Catches quad windows that share one dewarped view of a camera (a turn of
// the wheel on one moving the other), or that show the camera window's own
// dewarped picture instead of their slot's.
TEST_F(PlayerView, QuadWindowsSteerTheirOwnDewarpedView) {
    rectest::TempDir big;
    std::vector<std::string> files;
    {
        rectest::Rig rig(big.Sub("rec"), rectest::Time(10, 0, 0));
        rig.cameras.count = 4;
        rig.cameras.SetPicture(0, 704, 480, 3);
        rig.Start();
        for (int s = 0; s < 3; ++s) {
            rig.Block();
        }
        rig.Stop();
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(big.Sub("rec"))) {
        if (entry.path().extension() == ".kxr") {
            files.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(files.size(), 1u);
    auto log = std::make_shared<SlotLog>();
    SetOmniDewarperFactory([log]() -> std::unique_ptr<IOmniDewarper> {
        std::lock_guard guard(log->lock);
        return std::make_unique<ShadeOmni>(log, log->made++);
    });
    Open(files[0], 4);
    CVWnd& camera = *view->GetCameraWindow(0);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return camera.HasPicture(); }));
    camera.OnCommand(ID_FISHEYE_ON_OFF);
    ASSERT_TRUE(camera.IsWarpingActive());
    view->OnCommand(ID_QUAD_VIEW);
    CViewManager& manager = view->GetViewManager();
    manager.QuadView(1)->OnCommand(ID_FIRST_CAMERA_ITEM + 0);
    manager.QuadView(0)->Redraw();
    manager.QuadView(1)->Redraw();
    EXPECT_TRUE(manager.Dewarpers().HasOmniSlot(0));
    EXPECT_TRUE(manager.Dewarpers().HasOmniSlot(1));
    {
        std::lock_guard guard(log->lock);
        log->commands.clear();
    }
    manager.QuadView(1)->OnMouseWheel(120);
    {
        std::lock_guard guard(log->lock);
        ASSERT_EQ(log->commands.size(), 1u);
        EXPECT_EQ(std::get<1>(log->commands[0]), kPtzZoomIn);
        EXPECT_EQ(std::get<2>(log->commands[0]), kWheelSpeed);
    }
    // Each window shows its own dewarper's picture.
    const QImage first = manager.QuadView(0)->ShownFrame();
    const QImage second = manager.QuadView(1)->ShownFrame();
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    const QPoint middle(first.width() / 2, first.height() / 2);
    EXPECT_NE(first.pixelColor(middle).green(), second.pixelColor(middle).green());
    view.reset();
    SetOmniDewarperFactory({});
}

// Catches function keys of the frame, or of the full-screen window's tiles
// (F5 there leaving full screen), that do not reach the view's layouts.
TEST_F(PlayerView, FunctionKeysOfTheFrameAndTheFullScreenWindow) {
    const auto files = Record(dir.Sub("rec"), 4, 1);
    CAmbrelApp::Services services;
    services.createView = [](CMainFrame& frame) -> std::unique_ptr<IViewerView> {
        return std::make_unique<CAmbrelView>(&frame);
    };
    services.languageFolder = "/nonexistent";
    CAmbrelApp app(std::move(services));
    ASSERT_TRUE(app.InitInstance({files[0]}));
    CMainFrame* frame = app.MainFrame();
    auto* player = dynamic_cast<CAmbrelView*>(frame->View());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return player->PlaybackDialog() != nullptr; }));
    // key, pressed in a full-screen tile (else in the frame), the mode and full screen after it
    const std::vector<std::tuple<Qt::Key, bool, int, bool>> keys{
        {Qt::Key_F3, false, kLayoutQuad, false},  {Qt::Key_F5, false, kLayoutQuad, true},
        {Qt::Key_F4, true, kLayoutSingle, true},  {Qt::Key_F5, true, kLayoutSingle, false},
        {Qt::Key_F5, false, kLayoutSingle, true}, {Qt::Key_F2, true, kLayoutMulti, true},
        {Qt::Key_F5, true, kLayoutMulti, false},  {Qt::Key_F2, false, kLayoutMulti, false}};
    for (const auto& [key, inTile, mode, fullScreen] : keys) {
        if (inTile) {
            auto* full = dynamic_cast<CViewFullScreen*>(player->GetViewManager().FullScreenWindow());
            ASSERT_NE(full, nullptr) << key;
            ASSERT_NE(full->Window().Tile(0), nullptr) << key;
            QTest::keyClick(full->Window().Tile(0), key);
        } else {
            QTest::keyClick(frame, key);
        }
        EXPECT_TRUE(ui::test::ProcessUntil(
            [&] { return player->GetLayoutMode() == mode && player->IsFullScreen() == fullScreen; }))
            << key << (inTile ? " in a tile" : " in the frame");
    }
    frame->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_TRUE(ui::test::ProcessUntil([frame] { return !frame->isVisible(); }));
    EXPECT_EQ(app.ExitInstance(), 0);
}

// Catches Escape in full screen that only hides the control window (the
// full-screen window stays over everything, the playback panel floating, and
// no window takes F2 any more), and a frame that does not get the keys back.
TEST_F(PlayerView, EscapeLeavesFullScreenAndTheFrameTakesTheKeysAgain) {
    const auto files = Record(dir.Sub("rec"), 4, 1);
    CAmbrelApp::Services services;
    services.createView = [](CMainFrame& frame) -> std::unique_ptr<IViewerView> {
        return std::make_unique<CAmbrelView>(&frame);
    };
    services.languageFolder = "/nonexistent";
    CAmbrelApp app(std::move(services));
    ASSERT_TRUE(app.InitInstance({files[0]}));
    CMainFrame* frame = app.MainFrame();
    auto* player = dynamic_cast<CAmbrelView*>(frame->View());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return player->PlaybackDialog() != nullptr; }));
    CPlaybackDlg* panel = player->PlaybackDialog();
    // Where Escape is pressed: the full-screen control window, or a tile.
    for (const bool inTile : {false, true}) {
        SCOPED_TRACE(inTile ? "Escape in a tile" : "Escape in the control window");
        QTest::keyClick(frame, Qt::Key_F3);
        QTest::keyClick(frame, Qt::Key_F5);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return player->IsFullScreen(); }));
        auto* full = dynamic_cast<CViewFullScreen*>(player->GetViewManager().FullScreenWindow());
        ASSERT_NE(full, nullptr);
        QWidget* target = full->Window().Tile(0);
        if (!inTile) {
            target = full->Window().ControlWindow();
            ASSERT_NE(target, nullptr);
            ASSERT_TRUE(ui::test::ProcessUntil([&] { return target->isVisible(); }));
        }
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return !player->IsFullScreen(); }));
        EXPECT_EQ(player->GetLayoutMode(), kLayoutQuad);
        EXPECT_TRUE(panel->isWindow()); // quad view keeps it floating
        // F2 reaches the frame, which is active again, and docks the panel.
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return QApplication::activeWindow() == frame; }));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_F2);
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return player->GetLayoutMode() == kLayoutMulti; }));
        EXPECT_FALSE(panel->isWindow());
    }
    frame->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_TRUE(ui::test::ProcessUntil([frame] { return !frame->isVisible(); }));
    EXPECT_EQ(app.ExitInstance(), 0);
}

// Catches a floating playback panel (quad and single view) that reaches past
// the default main window or off the screen, so part of its controls is out
// of sight or clipped.
TEST_F(PlayerView, FloatingPanelStaysInsideTheDefaultWindow) {
    const auto files = Record(dir.Sub("rec"), 4, 1);
    CAmbrelApp::Services services;
    services.createView = [](CMainFrame& frame) -> std::unique_ptr<IViewerView> {
        return std::make_unique<CAmbrelView>(&frame);
    };
    services.languageFolder = "/nonexistent";
    CAmbrelApp app(std::move(services));
    ASSERT_TRUE(app.InitInstance({files[0]}));
    CMainFrame* frame = app.MainFrame();
    auto* player = dynamic_cast<CAmbrelView*>(frame->View());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return player->PlaybackDialog() != nullptr; }));
    CPlaybackDlg* panel = player->PlaybackDialog();
    const QRect screen = frame->screen()->availableGeometry();
    // key, the mode it leads to; multi view in between docks the panel again.
    const std::vector<std::pair<Qt::Key, int>> keys{
        {Qt::Key_F3, kLayoutQuad}, {Qt::Key_F2, kLayoutMulti}, {Qt::Key_F4, kLayoutSingle}, {Qt::Key_F3, kLayoutQuad}};
    for (const auto& [key, mode] : keys) {
        SCOPED_TRACE(mode);
        QTest::keyClick(frame, key);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return player->GetLayoutMode() == mode; }));
        if (mode == kLayoutMulti) {
            EXPECT_FALSE(panel->isWindow());
            continue;
        }
        ui::test::Settle();
        ASSERT_TRUE(panel->isWindow());
        ASSERT_TRUE(panel->isVisible());
        const QRect shown = panel->frameGeometry();
        // Nothing of the panel's controls is cut.
        EXPECT_GE(shown.width(), panel->minimumSizeHint().width());
        EXPECT_GE(shown.height(), panel->minimumSizeHint().height());
        EXPECT_TRUE(frame->frameGeometry().intersected(screen).contains(shown))
            << "panel " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height() << " frame "
            << frame->frameGeometry().x() << "," << frame->frameGeometry().y() << " "
            << frame->frameGeometry().width() << "x" << frame->frameGeometry().height();
        EXPECT_TRUE(screen.contains(shown));
    }
    ui::test::SaveShot(*frame, "viewer-floating-panel");
    frame->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_TRUE(ui::test::ProcessUntil([frame] { return !frame->isVisible(); }));
    EXPECT_EQ(app.ExitInstance(), 0);
}
