// The player's application and main frame offscreen: migration at start,
// placement, caption, bars, command line and closing.
#include "client/core/FileVersion.h"
#include "client/core/Monitors.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "client/shell/StatusBars.h"
#include "player/AmbrelApp.h"
#include "player/AppGlobals.h"
#include "player/AmbrelView.h"
#include "player/MainFrame.h"
#include "player/tests/ViewerTestSupport.h"
#include "platform/file/tests/TestSupport.h"
#include "ui/ScreenMonitorProvider.h"
#include "ui/ToolBar.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

using namespace kxviewer;

namespace {

class TwoMonitors : public IMonitorProvider {
public:
    std::vector<MonitorInfo> EnumerateMonitors() const override {
        return {MonitorInfo{1, MonitorRect{0, 0, 1920, 1080}, true},
                MonitorInfo{2, MonitorRect{1920, 0, 3840, 1080}, false}};
    }
    uint32_t CountAttachedDisplays() const override { return 2; }
};

class ViewerFrame : public ::testing::Test {
protected:
    void SetUp() override { viewertest::StartPlayerTest(); }
    void TearDown() override {
        ui::ScreenMonitorProvider::Install();
        viewertest::ResetPlayerSettings();
    }

    static CAmbrelApp::Services Services() {
        CAmbrelApp::Services services;
        services.createView = [](CMainFrame& frame) -> std::unique_ptr<IViewerView> {
            return std::make_unique<CAmbrelView>(&frame);
        };
        services.currentFolder = "/home/op";
        services.languageFolder = "/nonexistent";
        return services;
    }

    // Closes the frame as the system menu does and ends the application.
    static int Close(CAmbrelApp& app) {
        CMainFrame* frame = app.MainFrame();
        frame->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
        EXPECT_TRUE(ui::test::ProcessUntil([frame] { return !frame->isVisible(); }));
        return app.ExitInstance();
    }
};

} // namespace

// Catches an old tree that is not moved (or moved with its oversized value),
// a stored position off the desktop that is used as it is, a caption without
// the version, the wrong buttons or captions, the recording bar shown, a
// switch that changes what is opened, and a close that stores nothing.
TEST_F(ViewerFrame, StartsFromMigratedSettingsAndStoresItsPlaceOnClose) {
    const std::string old = kOldSettingsKey;
    ASSERT_TRUE(RegSetIntEx(plat::HKEY_CURRENT_USER, old, "MainFrame.X", -5));
    ASSERT_TRUE(RegSetIntEx(plat::HKEY_CURRENT_USER, old, "MainFrame.Y", 20));
    ASSERT_TRUE(RegSetIntEx(plat::HKEY_CURRENT_USER, old + "1\\Nested\\", "Value", 9));
    const std::vector<uint8_t> big(600, 1);
    ASSERT_TRUE(RegSetBinaryEx(plat::HKEY_CURRENT_USER, old, "Big", big.data(), 600));

    CAmbrelApp app(Services());
    EXPECT_EQ(RegGetIntEx(plat::HKEY_CURRENT_USER, nullptr, std::string(kSettingsKey) + "1\\Nested\\", "Value", 0), 9);
    EXPECT_TRUE(RegGetBytesEx(plat::HKEY_CURRENT_USER, nullptr, old, "Big").has_value());
    EXPECT_EQ(RegGetIntEx(plat::HKEY_CURRENT_USER, nullptr, old, "MainFrame.X", 99), 99);

    ASSERT_TRUE(app.InitInstance({"-p", "f.kxr"}));
    EXPECT_EQ(g_strOpenFileName, "/home/op/f.kxr");
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frameGeometry().topLeft(), QPoint(10, 20));
    // Eight windows ("ScreenSize" 2) take the second size class.
    EXPECT_EQ(frame->frameGeometry().size(), QSize(800, 575));

    uint16_t major = 0, minor = 0, build = 0, revision = 0;
    ASSERT_TRUE(GetFileVersion(major, minor, build, revision));
    EXPECT_EQ(frame->Caption(), CaptionWithVersion(kBuiltInTitle, " V. %d.%d%d", major, minor, build));
    EXPECT_EQ(frame->windowTitle().toStdString(), frame->Caption());

    ui::ToolBar* bar = frame->ToolBar();
    const std::pair<int, const char*> buttons[] = {{32794, "Views"},   {32782, "Clipboard"}, {32796, "Setup"},
                                                   {32791, "ViewSize"}, {57670, "Help"},      {57665, "Exit"}};
    ASSERT_EQ(bar->ButtonCount(), 6);
    for (size_t i = 0; i < std::size(buttons); ++i) {
        EXPECT_EQ(bar->CommandToIndex(buttons[i].first), static_cast<int>(i));
        EXPECT_EQ(bar->Button(buttons[i].first)->text().toStdString(), buttons[i].second);
        EXPECT_EQ(bar->HasDropDown(buttons[i].first), buttons[i].first == 32794) << buttons[i].second;
    }
    EXPECT_EQ(bar->Button(32794)->height(), CMainFrame::kToolBarButtonHeightPx);
    EXPECT_TRUE(frame->DriveStat()->isVisible());
    EXPECT_FALSE(frame->RecStat()->isVisible());

    // The frame moves; closing stores where it is now.
    frame->move(120, 45);
    EXPECT_EQ(Close(app), 0);
    EXPECT_EQ(RegGetInt(g_strSettingsKey, kSettingMainFrameX, 0), 120);
    EXPECT_EQ(RegGetInt(g_strSettingsKey, kSettingMainFrameY, 0), 45);
}

// Catches a full-screen-interface frame that does not cover its monitor, and
// stored positions beyond the desktop that are used as they are.
TEST_F(ViewerFrame, PlacementByThemeAndMonitor) {
    SetMonitorProvider(std::make_shared<TwoMonitors>());
    struct Case {
        int theme, monitor, x, y;
        QRect frame;
    };
    const Case cases[] = {
        {1, 2, 40, 0, QRect(1920, 0, 1920, 1080)},
        {1, 1, 40, 0, QRect(0, 0, 1920, 1080)},
        {0, 2, -5, 0, QRect(10, 0, 800, 575)},
        {0, 1, 40, 100000, QRect(40, 0, 800, 575)},
    };
    for (const Case& c : cases) {
        viewertest::ResetPlayerSettings();
        RegSetInt(g_strSettingsKey, kSettingTheme, c.theme);
        RegSetInt(g_strSettingsKey, kSettingDefaultMonitor, c.monitor);
        RegSetInt(g_strSettingsKey, kSettingMainFrameX, c.x);
        RegSetInt(g_strSettingsKey, kSettingMainFrameY, c.y);
        CAmbrelApp app(Services());
        ASSERT_TRUE(app.InitInstance({}));
        EXPECT_EQ(app.MainFrame()->frameGeometry(), c.frame) << "theme " << c.theme << " monitor " << c.monitor;
        EXPECT_TRUE(g_strOpenFileName.empty());
        EXPECT_EQ(Close(app), 0);
    }
}

// Catches a program that stays open (or ends with a failure status) when the
// open dialog of a start without a file is cancelled.
TEST_F(ViewerFrame, CancelledOpenDialogEndsWithZero) {
    int asked = 0;
    ui::SetFileDialogResponder([&asked](const ui::FileDialogRequest&) {
        ++asked;
        return std::optional<std::string>();
    });
    CAmbrelApp app(Services());
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainFrame();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return asked == 1 && !frame->isVisible(); }));
    EXPECT_EQ(app.ExitInstance(), 0);
}

// Catches a stop (Ctrl-C, SIGTERM) that takes the view and its playback
// dialog down while the dialog's "not a valid recording" box still runs its
// loop inside them (freed memory used once the box returns), and a close
// that waits for an answer to the box that nobody gives.
TEST_F(ViewerFrame, StopWhileABoxIsOpenClosesOnceTheBoxReturned) {
    plat::test::ScratchDir dir;
    const std::string damaged = dir.Path() + "/damaged.kxa";
    std::ofstream(damaged, std::ios::binary) << std::string(600, 'x');

    CAmbrelApp app(Services());
    // The stop comes while the box waits in its own loop.
    struct BoxWatch : QObject {
        CAmbrelApp* app = nullptr;
        int boxes = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
                if (++boxes == 1) {
                    QTimer::singleShot(0, qApp, [a = app] { a->RequestClose(); });
                }
            }
            return false;
        }
    } watch;
    watch.app = &app;
    qApp->installEventFilter(&watch);
    ASSERT_TRUE(app.InitInstance({damaged}));
    CMainFrame* frame = app.MainFrame();
    const bool closed = ui::test::ProcessUntil([&] { return watch.boxes >= 1 && !frame->isVisible(); });
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(closed);
    EXPECT_EQ(watch.boxes, 1);
    EXPECT_EQ(app.ExitInstance(), 0);
}
