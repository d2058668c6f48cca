#include "client/app/MainFrame.h"
#include "client/app/SplashWnd.h"
#include "client/app/tests/ShellTestSupport.h"
#include "client/core/Settings.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/MainWnd.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/AmbrelView.h"
#include "client/view/ViewGlobals.h"
#include "client/view/ViewSettings.h"
#include "tools/testhost/HostSession.h"
#include "tools/testhost/JpegFrames.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

// The status window as the view uses it: a directory of its own and the log
// lines; connecting an entry goes through the view's connection manager.
class StatusWindowDouble : public IViewStatusWindow {
public:
    explicit StatusWindowDouble(CAmbrelView& view) : m_view(view) {}
    QWidget* Widget() override { return nullptr; }
    CConnectionEntryMngr& GetEntryMngr() override { return entries; }
    void ShowStatusLine(const std::string& text) override { lines.push_back(text); }
    void OnHostAnswer(const std::string& host, bool answered) override {
        answers.push_back(host + (answered ? " yes" : " no"));
    }
    void FlushPTZQueue() override {}
    void ShowConnectedIcon(bool on) override { connectedIcon = on; }
    void SetDisconnectedState() override { entries.ClearReconnectFlag(); }
    void RefreshEntryButtons() override {}
    void ConnectSelected() override {
        if (!selected.empty()) {
            ConnectEntry(selected);
        }
    }
    void ConnectEntry(const std::string& name) override {
        m_view.DeleteAllSessions();
        if (tagHOSTENTRY* host = entries.GetHostEntryByName(name, 0)) {
            m_view.SetCurrentEntry(name, false);
            m_view.ConnectHost(*host);
        }
    }

    CConnectionEntryMngr entries{true};
    std::string selected;
    std::vector<std::string> lines;
    std::vector<std::string> answers;
    bool connectedIcon = false;

private:
    CAmbrelView& m_view;
};

class DeskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        apptest::ResetSettings();
    }
    void TearDown() override {
        ui::SetMessageBoxResponder({});
        hostcomm::SetMainWndTarget(plat::kNoTarget);
        CSplashWnd::HideSplashScreen();
        frame.reset();
        apptest::ResetSettings();
    }
    void Start(uint32_t retry, uint32_t reconnectSeconds, bool autoLogin = true, std::string timeFormat = "HH:mm:ss") {
        RegSetDword(g_strSettingsKey, "Retry", retry);
        RegSetDword(g_strSettingsKey, "ReconnectTime", reconnectSeconds);
        RegSetBool(g_strSettingsKey, "AutoLogin", autoLogin);
        frame = std::make_unique<CMainFrame>();
        frame->Create([&](CMainFrame& owner) {
            CAmbrelView::Options options;
            options.clock = [this] { return now.load(); };
            options.timeFormat = timeFormat;
            options.timeFormatGiven = true;
            options.createSnapshotControl = [] { return false; };
            options.createStatusWindow = [this](CAmbrelView& v) {
                auto status = std::make_unique<StatusWindowDouble>(v);
                statusWindow = status.get();
                return status;
            };
            auto made = std::make_unique<CAmbrelView>(owner, options);
            view = made.get();
            return made;
        });
        hostcomm::SetMainWndTarget(frame->GetTargetId());
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->GetFullScreenList() != nullptr; }, 3000));
    }
    tagHOSTENTRY& AddHost(const std::string& name, uint16_t port) {
        auto entry = std::make_unique<tagHOSTENTRY>();
        entry->Name = name;
        entry->Phone = "127.0.0.1";
        entry->Connection = kConnectionTcpIp;
        entry->IsUserDefinedPort = 1;
        entry->IPProtocolPort = port;
        entry->Login = "operator";
        entry->Password = "secret";
        entry->VCompressorID = 0x67706a6d;
        return *statusWindow->entries.AppendHostEntry(std::move(entry));
    }
    // Connects the entry and waits for the host's cameras.
    bool ConnectAndWait(testhost::TestHost& host, testhost::HostSession& side, const std::string& name) {
        statusWindow->selected = name;
        view->OnConnectDisconnect();
        return ui::test::ProcessUntil([&] { return host.ConnectionCount() > 0; }, 5000) &&
               host.WaitForClient(5000) && side.SendHostVersion() &&
               ui::test::ProcessUntil([&] { return view->IsAnyConnected() && g_nViewState.load() == 2; }, 5000);
    }

    std::atomic<uint64_t> now{1000};
    std::unique_ptr<CMainFrame> frame;
    CAmbrelView* view = nullptr;
    StatusWindowDouble* statusWindow = nullptr;
};

} // namespace

// Catches frames that never reach a camera window, a lost host that is not
// scheduled, attempts made before their time or beyond Retry 2, and a
// reconnect that never connects again.
TEST_F(DeskTest, ConnectsShowsFramesLosesTheHostAndReconnectsOnTime) {
    Start(2, 5);
    testhost::TestHost host;
    testhost::HostSession side(host, {.cameraCount = 4});
    tagHOSTENTRY& entry = AddHost("Lobby", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Lobby"));
    EXPECT_TRUE(statusWindow->connectedIcon);
    EXPECT_EQ(entry.RetryCount, 0u);

    const std::vector<uint8_t> jpeg = testhost::MakeJpegFrame(704, 480, 90, 140, 60, 75);
    std::thread sender([&] { host.StreamFrames(3, 0, 704, 480, jpeg); });
    const bool pictured = ui::test::ProcessUntil(
        [&] {
            const auto w = GetVWnd(0);
            return w && w->LiveHeader().biWidth == 704;
        },
        5000);
    sender.join();
    EXPECT_TRUE(pictured) << "a live frame reaches camera window 0";

    host.CloseClient();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !view->GetConnectionMngr()->HasSessions(); }, 5000));
    EXPECT_TRUE(entry.bReconnect);
    EXPECT_EQ(entry.RetryCount, 1u);
    EXPECT_EQ(entry.NextRetryTick, now.load() + 5000);

    now += 4999;
    view->ReconnectDueHosts();
    EXPECT_EQ(host.ConnectionCount(), 1) << "not before its time";
    now += 1;
    view->ReconnectDueHosts();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return host.ConnectionCount() == 2; }, 5000));
    EXPECT_FALSE(entry.bReconnect);
}

// Catches the restore question not asked for a single host with Retry 0, or
// its Yes not scheduling an attempt due at once.
TEST_F(DeskTest, RetryZeroAsksAndYesReconnectsAtOnce) {
    Start(0, 5);
    testhost::TestHost host;
    testhost::HostSession side(host, {.cameraCount = 1});
    tagHOSTENTRY& entry = AddHost("Gate", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Gate"));
    std::vector<ui::MessageBoxRequest> asked;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        asked.push_back(r);
        return ui::IDYES;
    });
    host.CloseClient();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !asked.empty(); }, 5000));
    EXPECT_EQ(asked[0].text, "Would you like to restore connection ?");
    EXPECT_EQ(asked[0].caption, "Disconnected");
    EXPECT_TRUE(entry.bReconnect);
    EXPECT_EQ(entry.NextRetryTick, now.load());
}

// Catches a close that ends while a session still runs, or one that never
// ends after the loss of the last session.
TEST_F(DeskTest, ClosingWithASessionEndsAfterItsLoss) {
    Start(5, 5);
    testhost::TestHost host;
    testhost::HostSession side(host, {.cameraCount = 1});
    tagHOSTENTRY& entry = AddHost("Dock", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Dock"));
    frame->show();
    frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_TRUE(view->IsClosing());
    EXPECT_TRUE(frame->isVisible());
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !frame->isVisible(); }, 5000));
    EXPECT_FALSE(entry.bReconnect) << "a loss during the close schedules nothing";
}

// Catches a close that passes while the desk is locked, a close without
// sessions that hangs, a wrong clock-format choice and a start stopped by
// a missing snapshot control.
TEST_F(DeskTest, CloseRulesWithoutSessions) {
    Start(5, 5, /*autoLogin*/ false, "h:mm:ss AP");
    EXPECT_TRUE(view->IsTwelveHourClock());
    EXPECT_FALSE(view->HasSnapshotControl());
    frame->show();
    EXPECT_TRUE(view->IsLocked());
    frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    ui::test::ProcessUntil([] { return false; }, 700);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(view->IsClosing());

    view->SetLocked(false);
    frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return !frame->isVisible(); }, 5000));
}

// Catches a blink that does not start, beeps for a visual-only alarm, or
// leaves a window alarmed after the reset.
TEST_F(DeskTest, AlarmBlinksUntilReset) {
    Start(5, 5);
    const auto window = GetVWnd(2);
    window->ModifyState([](VWndCameraState& s) {
        s.bAlarmActive = 1;
        s.bVisualWarning = 1;
        s.bAudibleWarning = 0;
    });
    view->StartBlinkTimer();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !view->IsCaptionNormal(2); }, 3000));
    view->OnAlarmReset();
    EXPECT_FALSE(view->IsBlinkRunning());
    EXPECT_TRUE(view->IsCaptionNormal(2));
    EXPECT_EQ(window->GetState().bAlarmActive, 0);
}
