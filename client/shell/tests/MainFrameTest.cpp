#include "client/shell/MainFrame.h"
#include "client/shell/AmbrelApp.h"
#include "client/shell/SplashWnd.h"
#include "client/shell/StatusText.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/shell/StatusBars.h"
#include "ui/CommandState.h"
#include "ui/DialogBar.h"
#include "ui/PopupMenu.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

class UpdateDlgDouble : public IUpdateClientDlg {
public:
    bool IsClientRunning() const override { return running; }
    void OnClientNotify(plat::UINT message, plat::WPARAM, plat::LPARAM) override {
        messages.push_back(message);
    }
    void DestroyWindow() override {}
    bool running = true;
    std::vector<plat::UINT> messages;
};

// A main view that keeps the status texts it is sent and runs Exit, as the
// desk does; nothing else has a handler.
class StatusLinesView : public apptest::FakeMainView {
public:
    using FakeMainView::FakeMainView;
    void OnSessionEvent(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (message == WTM_STATUSTEXT && wParam != 0) {
            lines.push_back(TakeStatusText(wParam));
        }
        FakeMainView::OnSessionEvent(message, wParam, lParam);
    }
    bool OnUpdateCommand(ui::CmdUI& cmd) override {
        if (cmd.id == ID_APP_EXIT) {
            cmd.Enable(true);
            return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

class MonitorLayout : public IMonitorProvider {
public:
    std::vector<MonitorInfo> EnumerateMonitors() const override {
        return {MonitorInfo{1, {0, 0, 1920, 1080}, true}, MonitorInfo{2, {1920, 0, 3200, 1024}, false}};
    }
    uint32_t CountAttachedDisplays() const override { return 2; }
};

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        apptest::ResetSettings();
        frame = std::make_unique<CMainFrame>();
        frame->Create([this](CMainFrame& owner) {
            auto fake = std::make_unique<apptest::FakeMainView>(&owner);
            view = fake.get();
            return fake;
        });
    }
    void TearDown() override {
        CSplashWnd::HideSplashScreen();
        frame.reset();
        apptest::ResetSettings();
    }

    std::unique_ptr<CMainFrame> frame;
    apptest::FakeMainView* view = nullptr;
};

} // namespace

// Catches a tool bar with missing or misordered buttons, wrong captions, drop-down
// arrows on the wrong buttons, or pictures that are not 32 x 32; the grabbed
// picture of the frame is written to the build tree for a look.
TEST_F(MainFrameTest, ToolBarButtonsCaptionsAndGrab) {
    ui::ToolBar* bar = frame->ToolBar();
    const struct {
        int command;
        const char* caption;
        bool dropDown;
    } expected[] = {
        {ID_VIEWS, "Views", true},    {ID_PLAYBACK, "Playback", false}, {ID_SNAPSHOT, "Snapshot", true},
        {ID_SETUP, "Setup", false},   {ID_RECORD, "Record", false},     {ID_AUDIO, "Audio", true},
        {ID_HOST, "Host", true},      {ID_CONNECT, "Connect", true},    {ID_LOCK, "Lock", false},
        {ID_TASKS, "Tasko to", true}, {ID_APP_EXIT, "Exit", false},
    };
    ASSERT_EQ(bar->ButtonCount(), 11);
    for (int i = 0; i < 11; ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(bar->CommandToIndex(e.command), i);
        ASSERT_NE(bar->Button(e.command), nullptr);
        EXPECT_EQ(bar->Button(e.command)->text().toStdString(), e.caption);
        EXPECT_EQ(bar->HasDropDown(e.command), e.dropDown) << e.caption;
        EXPECT_EQ(bar->Button(e.command)->height(), 52);
    }
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    // Both bars stand at the bottom; their fields show once there is something to show.
    EXPECT_TRUE(frame->DriveStat()->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->RecStat()->isVisibleTo(frame.get()));
    EXPECT_FALSE(frame->RecStat()->GetDlgItem(IDC_RECSTAT_INDICATOR)->isVisibleTo(frame.get()));
    EXPECT_FALSE(frame->DriveStat()->GetDlgItem(IDC_DRIVESTAT_MODE)->isVisibleTo(frame.get()));
    EXPECT_EQ(frame->Caption().rfind(g_strProductName + " V. ", 0), 0u) << frame->Caption();
    EXPECT_GT(frame->m_dVersion, 0.0);

    frame->resize(900, 575);
    frame->show();
    ui::test::ProcessUntil([] { return false; }, 50);
    const auto path = std::filesystem::current_path() / "KXClient-main-frame.png";
    ASSERT_TRUE(frame->grab().save(QString::fromStdString(path.string())));
    std::printf("Main frame picture: %s\n", path.c_str());

    frame->RemoveToolBarButton(ID_RECORD);
    EXPECT_EQ(bar->ButtonCount(), 10);
    EXPECT_EQ(bar->CommandToIndex(ID_AUDIO), 4);
}

// Catches the close rules: a locked desk that closes, a delay while sessions
// are logged in, no delay without, and a closing view still held up.
TEST_F(MainFrameTest, SystemCloseRules) {
    frame->show();
    view->locked = true;
    EXPECT_EQ(frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE), 1);
    ui::test::ProcessUntil([] { return false; }, 700);
    EXPECT_EQ(view->closeCalls, 0);
    EXPECT_TRUE(frame->isVisible());

    view->locked = false;
    view->connectedSessions = 2;
    EXPECT_EQ(frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE), 1);
    EXPECT_EQ(view->closeCalls, 1);

    view->connectedSessions = 0;
    EXPECT_EQ(frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE), 1);
    EXPECT_EQ(view->closeCalls, 1);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return view->closeCalls == 2; }, 3000));
    EXPECT_TRUE(frame->isVisible());

    // Once the view has disconnected everything and is closing, the next close passes.
    view->closing = true;
    frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_FALSE(frame->isVisible());
}

// Catches a window that closes while a session is logged in, or a position
// that is not saved when it stays.
TEST_F(MainFrameTest, CloseWhileLoggedInSavesPositionAndStays) {
    frame->move(123, 45);
    frame->show();
    view->connectedSessions = 1;
    frame->SendMessage(WM_CLOSE);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(RegGetInt(g_strSettingsKey, kSettingMainFrameX, -1), frame->frameGeometry().left());
    EXPECT_EQ(RegGetInt(g_strSettingsKey, kSettingMainFrameY, -1), frame->frameGeometry().top());
    view->connectedSessions = 0;
    frame->SendMessage(WM_CLOSE);
    EXPECT_FALSE(frame->isVisible());
}

// Catches session notifications that reach the view during an update, or do
// not reach it otherwise.
TEST_F(MainFrameTest, NotificationsGoToUpdateDialogWhileItUpdates) {
    UpdateDlgDouble update;
    frame->SetUpdateDlgSource([&] { return &update; });
    frame->SendMessage(WTM_DISCONNECT);
    update.running = false;
    frame->SendMessage(WTM_CONNECT);
    EXPECT_EQ(update.messages, std::vector<plat::UINT>{WTM_DISCONNECT});
    EXPECT_EQ(view->sessionEvents, std::vector<plat::UINT>{WTM_CONNECT});
}

// Catches task-menu items shown in the wrong mode, and drop-downs that do not
// reach the view's menus or pass the chosen command on.
TEST_F(MainFrameTest, DropDownMenusByMode) {
    const struct {
        bool exportOn, monitoring;
        bool hasExport, hasReview, hasConnect;
    } cases[] = {
        {false, false, false, false, false},
        {true, false, true, false, false},
        {false, true, false, true, true},
        {true, true, true, true, true},
    };
    for (const auto& c : cases) {
        const ui::PopupMenu menu = CMainFrame::BuildTaskMenu(c.exportOn, c.monitoring, true, false);
        EXPECT_EQ(menu.Has(ID_EXPORT_CONLIST), c.hasExport);
        EXPECT_EQ(menu.Has(ID_REVIEW_INCIDENT), c.hasReview);
        EXPECT_EQ(menu.Has(ID_CONNECT_TO_HOST), c.hasConnect);
        EXPECT_TRUE(menu.Has(ID_PLAYBACK_VIDEO));
        EXPECT_TRUE(menu.Has(ID_LOCATION_ALERTS));
    }

    std::vector<int> shown;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu& menu, QPoint) {
        for (const auto& item : menu.Items()) {
            shown.push_back(item.id);
        }
        return ID_CREATE_ARCHIVE;
    });
    view->activateExport = true;
    for (const int id : {ID_VIEWS, ID_AUDIO, ID_HOST, ID_CONNECT, ID_SNAPSHOT, ID_TASKS}) {
        frame->ToolBar()->ClickDropDown(id);
    }
    ui::SetPopupMenuResponder({});
    EXPECT_EQ(view->menus, (std::vector<std::string>{"layout", "audio", "host", "connection"}));
    EXPECT_EQ(shown, (std::vector<int>{ID_PLAYBACK_VIDEO, ID_CREATE_ARCHIVE, ID_CREATE_DISC,
                                       ID_BACKUP_TO_DISC, ID_EXPORT_CONLIST, 0, ID_LOCATION_ALERTS}));
    EXPECT_EQ(view->commands, std::vector<int>{ID_CREATE_ARCHIVE});

    frame->ToolBar()->Button(ID_LOCK)->click();
    EXPECT_EQ(view->commands.back(), ID_LOCK);
    frame->SendMessage(WM_HOTKEY, kHotKeyF2);
    frame->SendMessage(WM_HOTKEY, 1234);
    EXPECT_EQ(view->hotKeys, std::vector<int>{kHotKeyF2});
}

// Catches the theme placement not covering the chosen monitor exactly, and a
// missing monitor not falling back to the default placement.
TEST_F(MainFrameTest, ThemePlacementOnSecondMonitor) {
    SetMonitorProvider(std::make_shared<MonitorLayout>());
    RegSetInt(g_strSettingsKey, kSettingTheme, 1);
    RegSetInt(g_strSettingsKey, kSettingDefaultMonitor, 2);
    frame->PlaceFromSettings();
    EXPECT_EQ(frame->geometry(), QRect(1920, 0, 1280, 1024));

    RegSetInt(g_strSettingsKey, kSettingDefaultMonitor, 3);
    CMainFrame other;
    other.PlaceFromSettings();
    EXPECT_EQ(other.size(), QSize(700, 575));
    SetMonitorProvider(nullptr);
}

// Catches a worker's status text that does not reach the status window on the
// user-interface thread, and posts to a destroyed main window that fail unsafely.
TEST(MainFrameShell, WorkerStatusTextAndPostAfterDestroy) {
    ui::test::App();
    apptest::ResetSettings();
    auto frame = std::make_unique<CMainFrame>();
    StatusLinesView* statusView = nullptr;
    frame->Create([&](CMainFrame& owner) {
        auto made = std::make_unique<StatusLinesView>(&owner);
        statusView = made.get();
        return made;
    });
    hostcomm::SetMainWndTarget(frame->GetTargetId());
    std::thread worker(
        [] { CAmbrelApp::PostToMainWnd(WTM_STATUSTEXT, MakeStatusText("Connecting to North..."), 0); });
    worker.join();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !statusView->lines.empty(); }));
    EXPECT_EQ(statusView->lines, std::vector<std::string>{"Connecting to North..."});

    // Queued, then the window goes before delivery: the text is freed, not
    // leaked (the leak checker of the sanitizer build sees it); a post to the
    // gone window fails and frees it at once.
    const plat::TargetId target = frame->GetTargetId();
    std::thread queued([target] { EXPECT_TRUE(PostStatusText(target, WTM_STATUSTEXT, "Disconnected")); });
    queued.join();
    CSplashWnd::HideSplashScreen();
    frame.reset();
    EXPECT_FALSE(PostStatusText(target, WTM_STATUSTEXT, "Too late"));
    std::thread late([] { CAmbrelApp::PostToMainWnd(WTM_NOSESSIONS, 0, 0); });
    late.join();
    ui::test::ProcessUntil([] { return false; }, 20);
    hostcomm::SetMainWndTarget(plat::kNoTarget);
}

// Catches a second splash over the first, or a splash that does not hide
// itself after its display time.
TEST(SplashWnd, OneAtATimeAndHidesItself) {
    ui::test::App();
    CSplashWnd::ShowSplashScreen(3114, 50, true, nullptr);
    CSplashWnd* first = g_pSplashWnd;
    ASSERT_NE(first, nullptr);
    CSplashWnd::ShowSplashScreen(3113, 50, true, nullptr);
    EXPECT_EQ(g_pSplashWnd, first);
    EXPECT_EQ(first->size(), QSize(400, 250));
    EXPECT_FALSE(first->Picture().isNull());
    EXPECT_TRUE(ui::test::ProcessUntil([] { return g_pSplashWnd == nullptr; }, 3000));
}

// Catches tool bar buttons that look enabled with nothing behind them, Exit
// greyed although it works, and a tool bar too narrow for its buttons that
// hides Exit instead of wrapping onto a second row.
TEST(MainFrameShell, IdlePassGreysCommandsWithoutHandlersAndBarWraps) {
    ui::test::App();
    apptest::ResetSettings();
    auto frame = std::make_unique<CMainFrame>();
    frame->Create([](CMainFrame& owner) { return std::make_unique<StatusLinesView>(&owner); });
    frame->resize(480, 575);
    frame->show();
    ui::test::ProcessUntil([] { return false; }, 30);
    ui::IdleHook::RunNow();
    ui::ToolBar* bar = frame->ToolBar();
    EXPECT_TRUE(bar->Button(ID_APP_EXIT)->isEnabled());
    for (int id : {ID_VIEWS, ID_PLAYBACK, ID_SETUP, ID_RECORD, ID_LOCK}) {
        EXPECT_FALSE(bar->Button(id)->isEnabled()) << id;
    }
    const QWidget* exitHolder = bar->Button(ID_APP_EXIT)->parentWidget();
    const QRect exitRect(exitHolder->mapTo(frame.get(), QPoint(0, 0)), exitHolder->size());
    EXPECT_TRUE(frame->rect().contains(exitRect));
    EXPECT_GT(bar->height(), 52 + 40);
    frame->grab().save(QStringLiteral("KXClient-main-frame-narrow.png"));
    CSplashWnd::HideSplashScreen();
}

// Catches a long OEM title cut at both ends of the splash picture: it must
// shrink or wrap to stay inside.
TEST(SplashWnd, LongTitleStaysInsideThePicture) {
    ui::test::App();
    const std::string saved = g_strProductName;
    g_strProductName = "Northern Regional Security Monitoring Services VANTAGE";
    const QImage picture = CSplashWnd::ResourcePicture(3114);
    g_strProductName = saved;
    picture.save(QStringLiteral("KXClient-splash-long-title.png"));
    int lit = 0;
    int litAtEdges = 0;
    for (int y = 40; y < 130; ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool white = qGray(picture.pixel(x, y)) > 200;
            lit += white ? 1 : 0;
            litAtEdges += white && (x < 6 || x >= picture.width() - 6) ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 200);
    EXPECT_EQ(litAtEdges, 0);
}
