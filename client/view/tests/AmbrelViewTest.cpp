#include "client/shell/MainFrame.h"
#include "client/shell/SplashWnd.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "client/audio/PlaySound.h"
#include "client/audio/SoundMgr.h"
#include "client/core/Monitors.h"
#include "client/core/Settings.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ConnectionWizardLauncher.h"
#include "client/directory/GroupEntry.h"
#include "client/directory/tests/LoopbackHostEntry.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/MainWnd.h"
#include "client/video/BigWnd.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/FullSmallWnd.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/AmbrelView.h"
#include "client/view/CameraTreeRules.h"
#include "client/view/DeskMenuPanels.h"
#include "client/view/HostedControls.h"
#include "client/view/ViewAudio.h"
#include "client/view/ViewGlobals.h"
#include "client/view/ViewServices.h"
#include "client/view/ViewSettings.h"
#include "client/view/gui/CallWinWnd.h"
#include "client/view/gui/MenuCameraList.h"
#include "client/view/gui/MenuConnectionList.h"
#include "client/view/gui/MenuDlg.h"
#include "client/view/tests/LockUpWatch.h"
#include "platform/messages/MessageLoop.h"
#include "platform/sound/MemorySoundBackend.h"
#include "platform/sync/Event.h"
#include "platform/time/Tick.h"
#include "tools/testhost/HostSession.h"
#include "tools/testhost/ItemWriter.h"
#include "tools/testhost/JpegFrames.h"
#include "tools/testhost/LiveHost.h"
#include "ui/Clipboard.h"
#include "ui/CommandState.h"
#include "ui/ControlMap.h"
#include "ui/DragDrop.h"
#include "ui/FolderBar.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"
#include "ui/ScreenMonitorProvider.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"
#include "ui/TreeCtrl.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <qpa/qplatformnativeinterface.h>
#include <QMimeData>
#include <QMouseEvent>
#include <QDropEvent>
#include <QToolButton>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

// The connection list of the menu panel as the status window reads it: one
// selectable row, and the answers passed on to an open connection wizard.
class ConnectionListDouble : public ICallWinConnectionList {
public:
    std::optional<Row> GetRow(int index) const override {
        std::lock_guard lock(m_lock);
        if (index != -1 || selected.empty()) {
            return std::nullopt;
        }
        return Row{selected, group};
    }
    void OnHostAnswer(const std::string& host, bool answered) override {
        std::lock_guard lock(m_lock);
        answers.push_back(host + (answered ? " yes" : " no"));
    }

    std::string selected;
    bool group = false;
    std::vector<std::string> answers;

private:
    mutable std::mutex m_lock;
};

// The log page, for the lines the desk writes.
class LogPageDouble : public ICallWinLogPage {
public:
    void AddLine(const std::string& text) override { lines.push_back(text); }
    void AddWarning(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
};

bool RunsPosted(const plat::LoopHandle& loop) {
    auto done = std::make_shared<plat::Event>(true, false);
    return loop.Post([done] { done->Set(); }) && done->Wait(5000) == plat::WAIT_OBJECT_0;
}

// A block of host sound as the host sends it (command 107).
bool SendSound(testhost::TestHost& host, const std::vector<uint8_t>& bytes, uint32_t format) {
    testhost::ItemWriter items;
    items.Binary(342, bytes).Dword(343, static_cast<uint32_t>(bytes.size())).Dword(359, format);
    return host.SendItems(107, items);
}

std::vector<uint8_t> Tone(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + (i % 7) * 3);
    }
    return b;
}

// The longest a step of the desk may take on a machine loaded several times
// over (sessions, workers and the user-interface thread all wait for a core);
// the waits end as soon as their condition holds.
constexpr int kLoadedWaitMs = 20000;

// The width of a camera window's live picture, read under the picture lock
// the receiving thread holds while it writes the header; 0 when the lock's
// wait ran out.
int32_t LiveWidth(CVWnd& window) {
    CBmpLock& lock = window.GetBmpLock();
    if (!lock.Lock("DeskTest::LiveWidth")) {
        return 0;
    }
    const int32_t width = window.LiveHeader().biWidth;
    lock.Unlock();
    return width;
}

std::string FieldText(QWidget* root, int id) {
    auto* label = dynamic_cast<QLabel*>(ui::FindControl(root, id));
    return label ? label->text().toStdString() : "<none>";
}

// The connection wizard as a new user goes through it: Finish stores the
// host the test names.
class ScriptedWizard : public IConnectionWizardLauncher {
public:
    bool RunWizard(int startPage, const std::string& entryName) override {
        runs.emplace_back(startPage, entryName);
        return finish ? finish(startPage) : false;
    }
    void OnHostAnswer(const std::string&, bool) override {}
    std::function<bool(int)> finish;
    std::vector<std::pair<int, std::string>> runs;
};

class DeskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        apptest::ResetSettings();
        // The screens as the program sees them: the full-screen windows exist.
        ui::ScreenMonitorProvider::Install();
    }
    void TearDown() override {
        ui::SetMessageBoxResponder({});
        hostcomm::SetMainWndTarget(plat::kNoTarget);
        CSplashWnd::HideSplashScreen();
        frame.reset();
        SetMonitorProvider(nullptr);
        if (sound) {
            g_pSoundMgr = nullptr;
            sound.reset();
        }
        apptest::ResetSettings();
    }
    // Hosts in `preload` are in the directory before the view starts.
    void Start(uint32_t retry, uint32_t reconnectSeconds, bool autoLogin = true, std::string timeFormat = "HH:mm:ss",
               std::vector<std::unique_ptr<tagHOSTENTRY>> preload = {}) {
        RegSetDword(g_strSettingsKey, "Retry", retry);
        RegSetDword(g_strSettingsKey, "ReconnectTime", reconnectSeconds);
        RegSetBool(g_strSettingsKey, "AutoLogin", autoLogin);
        frame = std::make_unique<CMainFrame>();
        frame->Create([&](CMainFrame& owner) {
            CAmbrelView::Options options;
            options.timeFormat = timeFormat;
            options.timeFormatGiven = true;
            options.createSnapshotControl = []() -> std::unique_ptr<CKXSnapshot> { return nullptr; };
            options.menuPanels = menuPanels;
            options.wizardLauncher = wizard;
            options.createDirectory = [&preload] {
                // Monitoring mode: nothing is loaded from or saved to the stores.
                auto directory = std::make_unique<CConnectionEntryMngr>(true);
                for (auto& entry : preload) {
                    directory->AppendHostEntry(std::move(entry));
                }
                return directory;
            };
            auto made = std::make_unique<CAmbrelView>(owner, options);
            view = made.get();
            return made;
        });
        view->GetStatusWindow()->SetConnectionList(list);
        view->GetStatusWindow()->SetLogPage(log);
        hostcomm::SetMainWndTarget(frame->GetTargetId());
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->GetFullScreenList() != nullptr; }, 3000));
    }
    static std::unique_ptr<tagHOSTENTRY> HostEntry(const std::string& name, uint16_t port) {
        return LoopbackHostEntry(name, port);
    }
    tagHOSTENTRY& AddHost(const std::string& name, uint16_t port) {
        return *view->GetStatusWindow()->Directory().AppendHostEntry(HostEntry(name, port));
    }
    std::string ConnectCommandText() {
        ui::CmdUI cmd;
        cmd.id = 32809;
        view->OnUpdateCommand(cmd);
        return cmd.text.value_or("");
    }
    // Connects the entry and waits for the host's cameras.
    bool ConnectAndWait(testhost::TestHost& host, testhost::HostSession& side, const std::string& name) {
        list->selected = name;
        view->OnConnectDisconnect();
        return ui::test::ProcessUntil([&] { return host.ConnectionCount() > 0; }, kLoadedWaitMs) &&
               host.WaitForClient(kLoadedWaitMs) && side.SendHostVersion() &&
               ui::test::ProcessUntil([&] { return view->IsAnyConnected() && g_nViewState.load() == 2; },
                                      kLoadedWaitMs);
    }

    // The primary monitor's connection list window.
    CMenuConnectionList* PanelList() const {
        CFullScreen* screen = view->GetFullScreenList()->GetWindow(1);
        auto* panel = screen ? dynamic_cast<CMenuDlg*>(screen->GetMenuPanel()) : nullptr;
        return panel ? panel->ConnectionList() : nullptr;
    }
    // Double-clicks the list's row of this name as the user would; false when it is not listed.
    bool DoubleClickRow(const std::string& name) {
        ui::ListCtrl& rows = PanelList()->List();
        for (int i = 0; i < rows.GetItemCount(); ++i) {
            if (rows.GetItemText(i, 0) == name) {
                // A double click follows a first click, as the user's does.
                const QPoint centre = rows.visualItemRect(rows.topLevelItem(i)).center();
                QTest::mouseClick(rows.viewport(), Qt::LeftButton, {}, centre);
                QTest::mouseDClick(rows.viewport(), Qt::LeftButton, {}, centre);
                return true;
            }
        }
        return false;
    }

    // The monotonic clock of reconnects and blinks runs with the real one,
    // moved on by hand, or is held still where a step must not depend on how
    // long the machine takes for it.
    std::atomic<uint64_t> offset{0};
    std::atomic<uint64_t> heldAt{0}; // 0: not held
    plat::ScopedTickOverride clock{[this] {
        const uint64_t held = heldAt.load();
        return held != 0 ? held : RealMs() + offset.load();
    }};
    // Holds the clock at `at`; 0 lets it run again.
    void HoldClock(uint64_t at) { heldAt = at; }
    std::shared_ptr<ConnectionListDouble> list = std::make_shared<ConnectionListDouble>();
    // With menu panels the primary panel's connection list replaces the double.
    bool menuPanels = false;
    std::shared_ptr<IConnectionWizardLauncher> wizard;
    std::shared_ptr<LogPageDouble> log = std::make_shared<LogPageDouble>();
    std::unique_ptr<CMainFrame> frame;
    CAmbrelView* view = nullptr;
    // A sound manager on in-memory devices, for the tests that hear the desk.
    std::shared_ptr<plat::MemorySoundBackend> soundDevices = std::make_shared<plat::MemorySoundBackend>();
    plat::ScopedSoundBackend soundScope{soundDevices};
    std::unique_ptr<CSoundMgr> sound;

private:
    static uint64_t RealMs() {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
};

} // namespace

// Catches frames that never reach a camera window, a status window that shows
// no date or bit rate, a connect command that does not follow the state, a lost
// host that is not scheduled, and an attempt made before its time.
TEST_F(DeskTest, ConnectsShowsFramesLosesTheHostAndReconnectsOnTime) {
    Start(2, 5);
    testhost::TestHost host;
    testhost::HostSession side(host, {.cameraCount = 4});
    tagHOSTENTRY& entry = AddHost("Lobby", host.Port());
    EXPECT_EQ(ConnectCommandText(), "Connect");
    ASSERT_TRUE(ConnectAndWait(host, side, "Lobby"));
    EXPECT_EQ(ConnectCommandText(), "Disconnect");
    EXPECT_EQ(entry.RetryCount, 0u);
    auto* status = dynamic_cast<CCallWinWnd*>(ui::FindControl(view, CCallWinWnd::kDateId)->parentWidget());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->ShownIcon(), CCallWinWnd::kConnectedIcon);

    const std::vector<uint8_t> jpeg = testhost::MakeJpegFrame(704, 480, 90, 140, 60, 75);
    std::atomic<bool> streaming{true};
    std::thread sender([&] {
        while (streaming.load() && host.StreamFrames(4, 0, 704, 480, jpeg)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    const bool pictured = ui::test::ProcessUntil(
        [&] {
            const auto w = GetVWnd(0);
            return w && LiveWidth(*w) == 704;
        },
        kLoadedWaitMs);
    // The big window shows the selected camera's picture below its title.
    CVBigWnd* big = view->GetBigWindow();
    EXPECT_EQ(big->geometry(), QRect(350, 3, 320, 270));
    view->Services()->SelectBigWindowCamera(0);
    view->Services()->ShowBigWindow(true);
    const bool bigShows = ui::test::ProcessUntil(
        [&] {
            const QColor c = big->grab().toImage().pixelColor(160, 150);
            return big->GetCamera() == 0 && std::abs(c.red() - 60) < 30 && std::abs(c.green() - 140) < 30 &&
                   std::abs(c.blue() - 90) < 30;
        },
        kLoadedWaitMs);
    EXPECT_TRUE(bigShows) << "the big window shows camera 0's picture";
    const bool rated = ui::test::ProcessUntil(
        [&] { return FieldText(status, CCallWinWnd::kBitRateId).find("Kbps") != std::string::npos; },
        kLoadedWaitMs);
    streaming = false;
    sender.join();
    EXPECT_TRUE(pictured) << "a live frame reaches camera window 0";
    EXPECT_TRUE(rated) << "the bit rate shows: " << FieldText(status, CCallWinWnd::kBitRateId);
    EXPECT_FALSE(FieldText(status, CCallWinWnd::kDateId).empty());

    const uint64_t lostAt = plat::MonotonicMs();
    host.CloseClient();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !view->GetConnectionMngr()->HasSessions(); }, kLoadedWaitMs));
    EXPECT_EQ(ConnectCommandText(), "Connect");
    EXPECT_TRUE(entry.bReconnect);
    EXPECT_EQ(entry.RetryCount, 1u);
    EXPECT_GE(entry.NextRetryTick, lostAt + 5000);
    EXPECT_LE(entry.NextRetryTick, plat::MonotonicMs() + 5000);

    // The clock held at the due time, then just past it: the status window's
    // own timer and the direct call see the same time however slow the run.
    HoldClock(entry.NextRetryTick);
    view->GetStatusWindow()->ReconnectDueHosts();
    ui::test::ProcessUntil([] { return false; }, 100);
    EXPECT_EQ(host.ConnectionCount(), 1) << "not before its time";
    EXPECT_TRUE(entry.bReconnect);
    HoldClock(entry.NextRetryTick + 1);
    view->GetStatusWindow()->ReconnectDueHosts();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return host.ConnectionCount() == 2; }, kLoadedWaitMs));
    EXPECT_FALSE(entry.bReconnect);
    HoldClock(0);
}

// Catches a group whose hosts do not both connect, cameras that do not reach
// their tiles, and a desk that locks up while the group's layout is applied
// with pictures arriving (tiles asking a session for its rights while its
// worker draws).
TEST_F(DeskTest, AGroupOfTwoLiveHostsShowsEveryCameraInItsTile) {
    Start(5, 5);
    testhost::LiveHost north({.cameras = 4, .framesPerSecond = 25, .systemId = 11, .colour = 0});
    testhost::LiveHost south({.cameras = 4, .framesPerSecond = 25, .systemId = 12, .colour = 4});
    CConnectionEntryMngr& directory = view->GetStatusWindow()->Directory();
    directory.AppendHostEntry(HostEntry("North", north.Port()));
    directory.AppendHostEntry(HostEntry("South", south.Port()));
    auto group = std::make_unique<tagGROUPENTRY>();
    group->Name = "Both";
    group->CameraView = 8;
    for (int c = 0; c < 8; ++c) {
        auto cell = std::make_unique<tagCAMERAENTRY>();
        cell->Index = c;
        cell->HostName = c < 4 ? "North" : "South";
        cell->ID = c % 4;
        group->Cells.push_back(std::move(cell));
    }
    directory.AppendGroupEntry(std::move(group));
    list->selected = "Both";
    list->group = true;
    LockUpWatch watch(30, "connecting a group while pictures arrive");
    view->OnConnectDisconnect();

    const bool live = ui::test::ProcessUntil(
        [&] {
            for (int w = 0; w < 8; ++w) {
                const auto window = GetVWnd(w);
                if (!window || LiveWidth(*window) != 704) {
                    return false;
                }
            }
            return true;
        },
        10000);
    ASSERT_TRUE(live) << "every camera of both hosts has a live picture";
    EXPECT_EQ(view->GetConnectionMngr()->GetSessionAt(1) != nullptr, true);
    CFullScreen* screen = view->GetFullScreenList()->GetWindow(1);
    ASSERT_NE(screen, nullptr);
    // Each tile shows its camera's own colour (the hosts paint each camera differently).
    std::set<QRgb> colours;
    for (int tile = 0; tile < 8; ++tile) {
        const int camera = screen->GetTileCamera(tile);
        EXPECT_EQ(camera, tile);
        ui::test::ProcessUntil([] { return false; }, 50);
        const QImage frame = screen->GetTile(tile)->ShownFrame();
        ASSERT_FALSE(frame.isNull());
        colours.insert(frame.pixel(frame.width() / 2, frame.height() / 2) & 0xF0F0F0);
    }
    EXPECT_GE(colours.size(), 6u) << "tiles show pictures of different cameras";
    screen->grab().save(QStringLiteral("desk-two-hosts.png"));
}

// Catches attempts that go on beyond Retry 2 while the host stays away, or that
// stop before it, and a retry count that does not count every attempt.
TEST_F(DeskTest, AFailingHostIsTriedRetryTimesThenLeftAlone) {
    Start(2, 5);
    auto host = std::make_unique<testhost::TestHost>();
    auto side = std::make_unique<testhost::HostSession>(*host, testhost::HostSession::Script{.cameraCount = 1});
    tagHOSTENTRY& entry = AddHost("Yard", host->Port());
    ASSERT_TRUE(ConnectAndWait(*host, *side, "Yard"));
    // Held and moved by hand: the status window's timer takes no attempt of
    // its own while a slow run waits for the one the test asked for.
    HoldClock(plat::MonotonicMs());
    side.reset();
    host.reset(); // the port is closed: every attempt is refused
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !view->GetConnectionMngr()->HasSessions(); }, kLoadedWaitMs));
    for (uint32_t attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_TRUE(entry.bReconnect) << "attempt " << attempt;
        ASSERT_EQ(entry.RetryCount, attempt);
        HoldClock(heldAt.load() + 5001);
        view->GetStatusWindow()->ReconnectDueHosts();
        ASSERT_TRUE(ui::test::ProcessUntil(
            [&] { return entry.RetryCount == attempt + 1 && !view->GetConnectionMngr()->HasSessions(); },
            kLoadedWaitMs))
            << "attempt " << attempt << " fails and is counted";
    }
    EXPECT_FALSE(entry.bReconnect) << "no third attempt";
    HoldClock(heldAt.load() + 60000);
    view->GetStatusWindow()->ReconnectDueHosts();
    EXPECT_FALSE(view->GetConnectionMngr()->HasSessions());
    HoldClock(0);
}

// Catches an auto-connect that does not connect the named entry at start.
TEST_F(DeskTest, AutoConnectConnectsTheNamedEntryAtStart) {
    testhost::TestHost host;
    testhost::HostSession side(host, {.cameraCount = 2});
    RegSetBool(g_strSettingsKey, "AutoConnect", true);
    RegSetString(g_strSettingsKey, "AutoConnectEntry", "Hall");
    std::vector<std::unique_ptr<tagHOSTENTRY>> preload;
    preload.push_back(HostEntry("Hall", host.Port()));
    // The connection list selects the entry and connects it.
    menuPanels = true;
    Start(5, 5, true, "HH:mm:ss", std::move(preload));
    ASSERT_TRUE(host.WaitForClient(5000));
    ASSERT_TRUE(side.SendHostVersion());
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return view->IsAnyConnected() && g_nViewState.load() == 2; }, 5000));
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
    // Held, so that the status window's timer cannot take the attempt before
    // the entry is looked at, however long the machine takes between the two.
    const uint64_t lostAt = plat::MonotonicMs();
    HoldClock(lostAt);
    host.CloseClient();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !asked.empty(); }, kLoadedWaitMs));
    EXPECT_EQ(asked[0].text, "Would you like to restore connection ?");
    EXPECT_EQ(asked[0].caption, "Disconnected");
    EXPECT_TRUE(entry.bReconnect);
    EXPECT_EQ(entry.NextRetryTick, lostAt) << "due at once";
    EXPECT_EQ(entry.RetryCount, 1u);
    // The first moment after it, the host is tried again.
    HoldClock(lostAt + 1);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return host.ConnectionCount() == 2; }, kLoadedWaitMs));
    HoldClock(0);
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

// Catches a blink that does not start, a big window whose title does not
// follow its camera's, or a window left alarmed after the reset.
TEST_F(DeskTest, AlarmBlinksUntilReset) {
    Start(5, 5);
    const auto window = GetVWnd(2);
    window->ModifyState([](VWndCameraState& s) {
        s.bAlarmActive = 1;
        s.bVisualWarning = 1;
        s.bAudibleWarning = 0;
    });
    view->Services()->SelectBigWindowCamera(2);
    ui::test::ProcessUntil([&] { return view->GetBigWindow()->GetCamera() == 2; }, 1000);
    view->StartBlinkTimer();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !view->IsCaptionNormal(2); }, 3000));
    EXPECT_EQ(view->GetBigWindow()->CaptionColour(), kCaptionAlarmColour) << "the big window follows";
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->IsCaptionNormal(2); }, 3000));
    EXPECT_EQ(view->GetBigWindow()->CaptionColour(), kCaptionNormalColour);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !view->IsCaptionNormal(2); }, 3000));
    view->OnAlarmReset();
    EXPECT_FALSE(view->IsBlinkRunning());
    EXPECT_TRUE(view->IsCaptionNormal(2));
    EXPECT_EQ(view->GetBigWindow()->CaptionColour(), kCaptionNormalColour);
    EXPECT_EQ(window->GetState().bAlarmActive, 0);
}

// Catches host audio that does not reach the sound device through the desk,
// audio played while "Receive Audio" is off, and a block of a length its format
// cannot have being played.
TEST_F(DeskTest, HostAudioPlaysThroughTheSoundManagerOnceReceiveIsOn) {
    CSoundMgr::Options options;
    options.sleep = [](uint32_t) {};
    sound = std::make_unique<CSoundMgr>(std::move(options));
    g_pSoundMgr = sound.get();
    {
        // Host audio needs no capture board: keep the capture library out of this
        // test. Loading and unloading it in one process leaves its copy of the
        // platform's process-lifetime tables behind, which the leak checker flags.
        char folder[] = "/tmp/kx-nocapture.XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        ::setenv("KX_PROGRAM_DIR", folder, 1);
        Start(5, 5);
        ::unsetenv("KX_PROGRAM_DIR");
        ::rmdir(folder);
    }
    ASSERT_NE(view->Audio(), nullptr);
    testhost::TestHost host;
    testhost::HostSession side(host, {.cameraCount = 1});
    AddHost("Shop", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Shop"));
    const auto played = [&] {
        EXPECT_TRUE(RunsPosted(sound->PlaybackThread().Handle()));
        soundDevices->AdvanceMs(1000);
        EXPECT_TRUE(RunsPosted(sound->PlaybackThread().Handle()));
        std::vector<uint8_t> bytes = soundDevices->Played(0);
        // Silence after the sound is the device running on.
        while (!bytes.empty() && bytes.back() == 0x80) {
            bytes.pop_back();
        }
        return bytes;
    };
    const auto queuedAfter = [&](const std::vector<uint8_t>& block, uint32_t format) {
        return SendSound(host, block, format) &&
               ui::test::ProcessUntil([&] { return sound->GetQueuedBlockCount() > 0; }, 3000);
    };

    const std::vector<uint8_t> first = Tone(800, 10);
    SendSound(host, first, 0);
    ui::test::ProcessUntil([] { return false; }, 300);
    EXPECT_EQ(sound->GetQueuedBlockCount(), 0) << "receiving is off at connect";

    view->OnCommand(ID_RECEIVE_AUDIO);
    EXPECT_TRUE(view->Audio()->Routing().IsReceiving());
    ASSERT_TRUE(queuedAfter(first, 0));
    const std::vector<uint8_t> firstPlayed = played();
    EXPECT_EQ(firstPlayed, first);

    SendSound(host, std::vector<uint8_t>(8001, 0x11), 0); // longer than a second of 8-bit sound
    SendSound(host, std::vector<uint8_t>(801, 0x22), 1);  // half a 16-bit sample
    const std::vector<uint8_t> second = Tone(400, 40);
    ASSERT_TRUE(queuedAfter(second, 0));
    std::vector<uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(played(), expected) << "only the well-formed blocks play, in order";
}

// Catches a new user left without a way to add the first host (no wizard on
// an empty list), a host added in the wizard that does not reach the list, a
// double click that does not connect it, or a second double click that
// connects again over the running session.
TEST_F(DeskTest, NewUserAddsAHostInTheWizardAndConnectsItFromTheList) {
    testhost::LiveHost lobby({.cameras = 2, .framesPerSecond = 10, .systemId = 77, .colour = 1});
    auto scripted = std::make_shared<ScriptedWizard>();
    scripted->finish = [&](int page) {
        if (page != 0) {
            return false;
        }
        view->GetStatusWindow()->Directory().AppendHostEntry(HostEntry("Lobby", lobby.Port()));
        return true;
    };
    wizard = scripted;
    menuPanels = true;
    Start(5, 5);
    ASSERT_NE(PanelList(), nullptr);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !scripted->runs.empty(); }, 5000)) << "the first-run wizard";
    EXPECT_EQ(scripted->runs, (std::vector<std::pair<int, std::string>>{{0, ""}}));

    CFullScreen* screen = view->GetFullScreenList()->GetWindow(1);
    screen->GetMenuPanel()->Place();
    screen->GetMenuPanel()->ShowPanel(true);
    ASSERT_TRUE(DoubleClickRow("Lobby"));
    const bool live = ui::test::ProcessUntil(
        [&] {
            const auto w = GetVWnd(1);
            return view->IsAnyConnected() && w && LiveWidth(*w) == 704;
        },
        10000);
    ASSERT_TRUE(live) << "the host connects and its pictures arrive";
    EXPECT_EQ(lobby.Host().ConnectionCount(), 1);
    ui::test::ProcessUntil([] { return false; }, 300);
    screen->grab().save(QStringLiteral("desk-new-user.png"));

    ASSERT_TRUE(DoubleClickRow("Lobby"));
    ui::test::ProcessUntil([] { return false; }, 300);
    EXPECT_EQ(lobby.Host().ConnectionCount(), 1) << "no second connection over the running session";
    EXPECT_EQ(view->GetConnectionMngr()->GetSessionAt(1), nullptr);

    // A second host later: the operator disconnects, adds the host and a group
    // of both in the wizard, and connects the group; both hosts show together.
    testhost::LiveHost yard({.cameras = 2, .framesPerSecond = 10, .systemId = 78, .colour = 4});
    view->OnConnectDisconnect();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !view->GetConnectionMngr()->HasSessions(); }, 20000));
    scripted->finish = [&](int page) {
        CConnectionEntryMngr& directory = view->GetStatusWindow()->Directory();
        directory.AppendHostEntry(HostEntry("Yard", yard.Port()));
        auto group = std::make_unique<tagGROUPENTRY>();
        group->Name = "Lobby and Yard";
        group->CameraView = 4;
        for (int c = 0; c < 4; ++c) {
            auto cell = std::make_unique<tagCAMERAENTRY>();
            cell->Index = c;
            cell->HostName = c < 2 ? "Lobby" : "Yard";
            cell->ID = c % 2;
            group->Cells.push_back(std::move(cell));
        }
        directory.AppendGroupEntry(std::move(group));
        return page == 0;
    };
    PanelList()->Tools().Button(CMenuConnectionList::kCommandAdd)->click();
    ASSERT_EQ(scripted->runs.size(), 2u);
    ASSERT_TRUE(DoubleClickRow("Lobby and Yard"));
    const bool both = ui::test::ProcessUntil(
        [&] {
            for (int w = 0; w < 4; ++w) {
                const auto window = GetVWnd(w);
                if (!window || LiveWidth(*window) != 704) {
                    return false;
                }
            }
            return true;
        },
        20000);
    ASSERT_TRUE(both) << "both hosts connect and every tile is live";
    EXPECT_EQ(lobby.Host().ConnectionCount(), 2) << "the earlier session ended, the group's is the second";
    EXPECT_EQ(yard.Host().ConnectionCount(), 1);
    EXPECT_NE(view->GetConnectionMngr()->GetSessionAt(1), nullptr);
    screen->grab().save(QStringLiteral("desk-second-host.png"));
}

// Catches a deleted auto-connect entry that the view's save at exit writes
// back, so the next start connects a host that no longer exists.
TEST_F(DeskTest, DeletingTheAutoConnectEntrySurvivesTheDesksExit) {
    RegSetBool(g_strSettingsKey, "AutoConnect", true);
    RegSetString(g_strSettingsKey, "AutoConnectEntry", "Hall");
    testhost::LiveHost hall({.cameras = 1, .framesPerSecond = 5, .systemId = 5, .colour = 2});
    std::vector<std::unique_ptr<tagHOSTENTRY>> preload;
    preload.push_back(HostEntry("Hall", hall.Port()));
    preload.push_back(HostEntry("Gate", hall.Port()));
    menuPanels = true;
    wizard = std::make_shared<ScriptedWizard>();
    Start(5, 5, true, "HH:mm:ss", std::move(preload));
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->IsAnyConnected(); }, 5000)) << "auto-connected";
    // The operator disconnects first: the list deletes nothing while connected.
    view->OnConnectDisconnect();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !view->GetConnectionMngr()->HasSessions(); }, 5000));
    CConnectionListRules& rules = *PanelList()->Rules();
    ASSERT_EQ(rules.GetRow(-1)->name, "Hall");
    std::vector<std::string> asked;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        asked.push_back(request.text);
        return ui::IDOK;
    });
    PanelList()->Tools().Button(CMenuConnectionList::kCommandDelete)->click();
    EXPECT_EQ(asked, (std::vector<std::string>{"Host Hall at 127.0.0.1 is about to be deleted."}));
    EXPECT_EQ(rules.GetRow(-1)->name, "Gate");
    frame.reset();
    view = nullptr;
    EXPECT_FALSE(RegGetBool(g_strSettingsKey, "AutoConnect", true));
    EXPECT_EQ(RegGetString(g_strSettingsKey, "AutoConnectEntry", "x"), "");
}

// Catches a connection list that keeps its old rows on screen after a
// downloaded list replaced the directory (a double click on the shown row
// then connects another entry) and loses the operator's selection.
TEST_F(DeskTest, ReloadedListShowsItsRowsAndKeepsTheSelectionByName) {
    testhost::LiveHost alpha({.cameras = 1, .framesPerSecond = 5, .systemId = 81, .colour = 2});
    testhost::LiveHost bravo({.cameras = 1, .framesPerSecond = 5, .systemId = 82, .colour = 3});
    std::vector<std::unique_ptr<tagHOSTENTRY>> preload;
    preload.push_back(HostEntry("Alpha", alpha.Port()));
    preload.push_back(HostEntry("Charlie", alpha.Port()));
    menuPanels = true;
    wizard = std::make_shared<ScriptedWizard>();
    Start(5, 5, true, "HH:mm:ss", std::move(preload));
    CFullScreen* screen = view->GetFullScreenList()->GetWindow(1);
    screen->GetMenuPanel()->Place();
    screen->GetMenuPanel()->ShowPanel(true);
    CConnectionListRules& rules = *PanelList()->Rules();
    rules.SetSelection(1);
    ASSERT_EQ(rules.GetRow(-1)->name, "Charlie");

    CConnectionEntryMngr& directory = view->GetStatusWindow()->Directory();
    directory.RemoveAll();
    for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
        directory.AppendHostEntry(HostEntry(name, std::string(name) == "Bravo" ? bravo.Port() : alpha.Port()));
    }
    view->OnConnectionListReloaded();
    std::vector<std::string> shown;
    ui::ListCtrl& rows = PanelList()->List();
    for (int i = 0; i < rows.GetItemCount(); ++i) {
        shown.push_back(rows.GetItemText(i, 0));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    ASSERT_TRUE(rules.GetRow(-1).has_value());
    EXPECT_EQ(rules.GetRow(-1)->name, "Charlie");

    ASSERT_TRUE(DoubleClickRow("Bravo"));
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return bravo.Host().ConnectionCount() > 0; }, 5000));
    EXPECT_EQ(alpha.Host().ConnectionCount(), 0);
}

namespace {

// Drags a tree item from the camera list and returns what the drag carried;
// empty when no drag started.
QByteArray DragItem(CMenuCameraList& cameras, ui::HTREEITEM item) {
    QByteArray carried;
    ui::SetDragResponder([&](const ui::DragRequest& request) {
        carried = request.data;
        // The picture trails the mouse by 15 pixels right and down.
        EXPECT_EQ(request.hotSpot.value_or(QPoint()), QPoint(-15, -15));
        return true;
    });
    cameras.Tree().SelectItem(item);
    cameras.BeginDrag();
    ui::SetDragResponder({});
    return carried;
}

// Drops what a drag carried on a full-screen window at a point of it.
void DropOn(CFullScreen& screen, const QByteArray& data, QPoint point) {
    QMimeData mime;
    mime.setData(QString::fromLatin1(cameratree::kDragFormat), data);
    // A drop reaches only the widget that took the drag's entry.
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&screen, &enter);
    QDropEvent drop(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&screen, &drop);
}

ui::HTREEITEM Child(const ui::TreeCtrl& tree, ui::HTREEITEM host, int n) {
    ui::HTREEITEM child = tree.GetChildItem(host);
    while (child != nullptr && n-- > 0) {
        child = tree.GetNextSiblingItem(child);
    }
    return child;
}

} // namespace

// Catches a tree that misses a connected host, loses a system id above
// 0xFFFF, a dragged camera that does not reach the tile it is dropped on, a
// camera shown a second time instead of moved, or a drop off the tiles that
// changes a tile.
TEST_F(DeskTest, CamerasDraggedFromTheTreeLandOnTheTileUnderTheDrop) {
    testhost::LiveHost north({.cameras = 3, .framesPerSecond = 10, .systemId = 0x12345, .colour = 0});
    testhost::LiveHost south({.cameras = 3, .framesPerSecond = 10, .systemId = 7, .colour = 3});
    menuPanels = true;
    wizard = std::make_shared<ScriptedWizard>();
    Start(5, 5);
    CConnectionEntryMngr& directory = view->GetStatusWindow()->Directory();
    directory.AppendHostEntry(HostEntry("North", north.Port()));
    directory.AppendHostEntry(HostEntry("South", south.Port()));
    auto group = std::make_unique<tagGROUPENTRY>();
    group->Name = "Both";
    group->CameraView = 4;
    for (int c = 0; c < 4; ++c) {
        auto cell = std::make_unique<tagCAMERAENTRY>();
        cell->Index = c;
        cell->HostName = c < 2 ? "North" : "South";
        cell->ID = c % 2;
        group->Cells.push_back(std::move(cell));
    }
    directory.AppendGroupEntry(std::move(group));
    CConnectionListRules& rules = *PanelList()->Rules();
    rules.FillList();
    rules.SelectByName("Both");
    view->OnConnectDisconnect();

    CFullScreen* screen = view->GetFullScreenList()->GetWindow(1);
    auto* panel = dynamic_cast<CMenuDlg*>(screen->GetMenuPanel());
    ui::TreeCtrl& tree = panel->CameraList()->Tree();
    auto hostItem = [&](const std::string& name) -> ui::HTREEITEM {
        for (ui::HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item)) {
            if (tree.GetItemText(item) == name) {
                return item;
            }
        }
        return nullptr;
    };
    const bool live = ui::test::ProcessUntil(
        [&] {
            for (int w = 0; w < 4; ++w) {
                const auto window = GetVWnd(w);
                if (!window || LiveWidth(*window) != 704) {
                    return false;
                }
            }
            return hostItem("North") != nullptr && hostItem("South") != nullptr;
        },
        10000);
    ASSERT_TRUE(live) << "both hosts listed and every tile live";
    ASSERT_EQ(tree.GetChildItem(hostItem("North")) != nullptr, true);
    const uint64_t northCamera = tree.GetItemData(Child(tree, hostItem("North"), 2));
    EXPECT_EQ(cameratree::SystemIdOf(northCamera), 0x12345u);
    EXPECT_EQ(cameratree::SlotOf(northCamera), 2);
    ASSERT_EQ(screen->GetTileCamera(3), 3);
    screen->GetMenuPanel()->Place();
    screen->GetMenuPanel()->ShowPanel(true);
    panel->Bar().SetSelFolder(2); // "Cameras"
    screen->ReapplyLayout();
    ui::test::ProcessUntil([] { return false; }, 100);

    auto tileCentre = [&](int tile) {
        const CRect r = screen->GetTileRect(tile);
        return std::pair{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    // South's second camera is shown by window 3: dropped on tile 0 it moves
    // there (with the big window on no camera, which a tile would move instead).
    view->Services()->SelectBigWindowCamera(-1);
    QByteArray carried = DragItem(*panel->CameraList(), Child(tree, hostItem("South"), 1));
    ASSERT_FALSE(carried.isEmpty()) << "a camera item starts a drag";
    const auto [x0, y0] = tileCentre(0);
    DropOn(*screen, carried, QPoint(x0, y0));
    EXPECT_EQ(screen->GetTileCamera(0), 3);

    // South's third camera is shown nowhere: tile 1's window takes it.
    carried = DragItem(*panel->CameraList(), Child(tree, hostItem("South"), 2));
    const auto [x1, y1] = tileCentre(1);
    DropOn(*screen, carried, QPoint(x1, y1));
    EXPECT_EQ(screen->GetTileCamera(1), 1);
    EXPECT_EQ(GetVWnd(1)->GetHostCamera(), 2);
    EXPECT_EQ(GetVWnd(1)->GetState().strHostName, "South");

    // Off every tile (on the panel): nothing changes.
    const std::array<int, 4> before{screen->GetTileCamera(0), screen->GetTileCamera(1), screen->GetTileCamera(2),
                                    screen->GetTileCamera(3)};
    DropOn(*screen, DragItem(*panel->CameraList(), Child(tree, hostItem("North"), 0)), QPoint(screen->width() - 20, 300));
    // A host item carries no camera.
    EXPECT_TRUE(DragItem(*panel->CameraList(), hostItem("North")).isEmpty());
    EXPECT_EQ((std::array<int, 4>{screen->GetTileCamera(0), screen->GetTileCamera(1), screen->GetTileCamera(2),
                                  screen->GetTileCamera(3)}),
              before);
    ui::test::ProcessUntil([] { return false; }, 500);
    screen->grab().save(QStringLiteral("desk-camera-tree.png"));
}

namespace {

// The offscreen platform with a second screen beside the first one, for the
// life of the object.
class TwoScreens {
public:
    TwoScreens() {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        m_set = reinterpret_cast<SetFn>(native->nativeResourceForIntegration("setConfiguration"));
        const auto get = reinterpret_cast<GetFn>(native->nativeResourceForIntegration("configuration"));
        if (m_set == nullptr || get == nullptr) {
            return;
        }
        m_saved = get(native);
        QJsonObject config = m_saved;
        config["screens"] = QJsonArray{QJsonObject{{"name", ""}, {"x", 0}, {"y", 0}, {"width", 1024}, {"height", 768}},
                                       QJsonObject{{"name", "second"}, {"x", 1024}, {"y", 0}, {"width", 1024},
                                                   {"height", 768}}};
        m_set(config, native);
    }
    ~TwoScreens() {
        if (m_set != nullptr) {
            m_set(m_saved, QGuiApplication::platformNativeInterface());
        }
    }
    bool Available() const { return m_set != nullptr; }

private:
    using SetFn = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    using GetFn = QJsonObject (*)(QPlatformNativeInterface*);
    SetFn m_set = nullptr;
    QJsonObject m_saved;
};

std::vector<std::string> FolderTitles(const CMenuDlg& panel) {
    std::vector<std::string> titles;
    for (int i = 0; i < panel.Bar().GetFolderCount(); ++i) {
        titles.push_back(panel.Bar().GetFolderTitle(i));
    }
    return titles;
}

int RootCount(const ui::TreeCtrl& tree) {
    int count = 0;
    for (ui::HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item)) {
        ++count;
    }
    return count;
}

} // namespace

// Catches a secondary monitor given the primary panel (or none), a status
// window that connects another panel's list, or camera trees that do not
// all follow a host coming and going.
TEST_F(DeskTest, EachMonitorGetsItsPanelAndEveryTreeFollowsTheHosts) {
    TwoScreens screens;
    ASSERT_TRUE(screens.Available());
    testhost::LiveHost lobby({.cameras = 2, .framesPerSecond = 5, .systemId = 0x12345, .colour = 5});
    std::vector<std::unique_ptr<tagHOSTENTRY>> preload;
    preload.push_back(HostEntry("Lobby", lobby.Port()));
    menuPanels = true;
    wizard = std::make_shared<ScriptedWizard>();
    Start(5, 5, true, "HH:mm:ss", std::move(preload));
    ASSERT_EQ(view->GetFullScreenList()->GetCount(), 2);
    auto* first = dynamic_cast<CMenuDlg*>(view->GetFullScreenList()->GetWindow(1)->GetMenuPanel());
    auto* second = dynamic_cast<CMenuDlg*>(view->GetFullScreenList()->GetWindow(2)->GetMenuPanel());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FolderTitles(*first), (std::vector<std::string>{"Connections", "Tasko to ...", "Cameras", "Tools"}));
    EXPECT_EQ(FolderTitles(*second), (std::vector<std::string>{"Cameras", "Views"}));
    EXPECT_EQ(view->GetMenuPanels()->ConnectionList(), first->ConnectionList()->Rules().get());

    // The status window connects the primary panel's selection.
    view->OnConnectDisconnect();
    const bool listed = ui::test::ProcessUntil(
        [&] { return RootCount(first->CameraList()->Tree()) == 1 && RootCount(second->CameraList()->Tree()) == 1; },
        10000);
    EXPECT_TRUE(listed) << "both trees list the connected host";
    for (CMenuDlg* panel : {first, second}) {
        panel->Place();
        panel->ShowPanel(true);
        panel->Bar().SetSelFolder(panel->IsPrimary() ? 2 : 0);
    }
    ui::test::ProcessUntil([] { return false; }, 300);
    view->GetFullScreenList()->GetWindow(1)->grab().save(QStringLiteral("desk-monitor1.png"));
    view->GetFullScreenList()->GetWindow(2)->grab().save(QStringLiteral("desk-monitor2.png"));

    view->OnConnectDisconnect();
    const bool cleared = ui::test::ProcessUntil(
        [&] { return RootCount(first->CameraList()->Tree()) == 0 && RootCount(second->CameraList()->Tree()) == 0; },
        5000);
    EXPECT_TRUE(cleared) << "both trees drop the host once it is disconnected";
}

// Catches a tile's "Add Snapshot" that never reaches the view, or one that
// takes another camera's picture.
TEST_F(DeskTest, ATilesSnapshotCommandPutsItsCamerasPictureOnTheClipboard) {
    testhost::LiveHost lobby({.cameras = 2, .framesPerSecond = 10, .systemId = 9, .colour = 2});
    Start(5, 5);
    AddHost("Lobby", lobby.Port());
    list->selected = "Lobby";
    view->OnConnectDisconnect();
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] {
            const auto w = GetVWnd(1);
            return view->IsAnyConnected() && w && LiveWidth(*w) == 704;
        },
        10000));
    ui::SetClipboardImage(QImage());
    CFullScreen* screen = view->GetFullScreenList()->GetWindow(1);
    ASSERT_EQ(screen->GetTileCamera(1), 1);
    ASSERT_NE(screen->BuildTileMenu(1), nullptr);
    screen->OnCommand(32829);
    ASSERT_TRUE(ui::test::ProcessUntil([] { return !ui::ClipboardImage().isNull(); }, 3000));
    const QImage copied = ui::ClipboardImage();
    EXPECT_EQ(copied.width(), 704);
    // Camera 1 of a host starting at colour 2 is painted in the next colour: (20, 180, 200) as b, g, r or r, g, b.
    const QColor c(copied.pixel(copied.width() / 2, copied.height() / 2));
    EXPECT_NEAR(c.green(), 180, 30);
}
