#include "client/video/BigWnd.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/DeskToolbars.h"
#include "client/view/ToolbarDlg.h"
#include "client/view/ViewServices.h"
#include "client/view/ViewSettings.h"
#include "client/view/tests/DeskFixture.h"
#include "tools/testhost/LiveHost.h"
#include "ui/Clipboard.h"
#include "ui/InputMapping.h"
#include "ui/PopupMenu.h"
#include "ui/ToolBar.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <qpa/qplatformnativeinterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

// The offscreen platform with a wide primary screen and, where asked, a
// second one beside it; restored at the end.
class Screens {
public:
    explicit Screens(bool second) {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        m_set = reinterpret_cast<SetFn>(native->nativeResourceForIntegration("setConfiguration"));
        const auto get = reinterpret_cast<GetFn>(native->nativeResourceForIntegration("configuration"));
        if (m_set == nullptr || get == nullptr) {
            m_set = nullptr;
            return;
        }
        m_saved = get(native);
        QJsonArray screens{QJsonObject{{"name", ""}, {"x", 0}, {"y", 0}, {"width", 1280}, {"height", 800}}};
        if (second) {
            screens.append(QJsonObject{{"name", "second"}, {"x", 1280}, {"y", 0}, {"width", 1024}, {"height", 768}});
        }
        QJsonObject config = m_saved;
        config["screens"] = screens;
        m_set(config, native);
    }
    ~Screens() {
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

// The host archive wizard as a test scripts its modal run.
class ScriptedArchiveWizard : public IHostArchiveWizard {
public:
    explicit ScriptedArchiveWizard(std::function<bool()> run) : m_run(std::move(run)) {}
    bool RunModal() override { return m_run ? m_run() : false; }
    void SetGenerateProgress(int) override {}
    void SetGenerateStatus(const std::string&) override {}
    void SetArchiveSize(uint32_t) override {}
    void OnArchiveError(int) override {}
    void OnArchiveReady(uint32_t) override {}
    void OnArchiveData(uint64_t, uint32_t, std::span<const uint8_t>, const std::function<void(uint32_t)>&) override {}

private:
    std::function<bool()> m_run;
};

// The remote playback dialog as a test scripts its modal run.
class ScriptedRemotePlayback : public IRemotePlaybackWindow {
public:
    explicit ScriptedRemotePlayback(std::function<void()> run) : m_run(std::move(run)) {}
    void RunModal() override {
        if (m_run) {
            m_run();
        }
    }
    void SetCurrentCamera(uint64_t, int) override {}
    void OnPlayFrame(uint64_t, bool, const plat::SYSTEMTIME&, int) override {}
    void SetCameraName(uint64_t, int, const std::string&) override {}
    void SetPlayState(uint64_t, int) override {}
    void PostPlayCommand(uint64_t, std::array<uint8_t, 16>) override {}

private:
    std::function<void()> m_run;
};

// The view's dialogs, recorded; the login answers as told.
class DialogsDouble : public IViewDialogs {
public:
    void ExportConnectionList() override { asked.push_back("export"); }
    void DownloadConnectionList() override { asked.push_back("download"); }
    bool RunSettings(int commandId) override {
        asked.push_back("settings " + std::to_string(commandId));
        return false;
    }
    void RunTaskWizard(int commandId) override { asked.push_back("task " + std::to_string(commandId)); }
    bool AskLogin() override {
        asked.push_back("login");
        return loginAnswer;
    }
    void ChangePassword() override { asked.push_back("password"); }
    std::optional<CameraSearchChoice> RunCameraSearch(int position, int windowCount) override {
        asked.push_back("pick list " + std::to_string(position) + " of " + std::to_string(windowCount));
        return pick;
    }
    void ShowUnavailable(int commandId) override { asked.push_back("unavailable " + std::to_string(commandId)); }
    std::unique_ptr<IRemotePlaybackWindow> MakeRemotePlayback() override {
        asked.push_back("remote playback");
        return std::make_unique<ScriptedRemotePlayback>(playbackRun);
    }
    std::unique_ptr<IHostArchiveWizard> MakeHostArchiveWizard() override {
        asked.push_back("host archive");
        return std::make_unique<ScriptedArchiveWizard>(archiveRun);
    }
    std::unique_ptr<IPictureDialog> MakePictureDialog(int window) override {
        asked.push_back("picture " + std::to_string(window));
        return std::make_unique<IPictureDialog>();
    }

    std::vector<std::string> asked;
    std::optional<CameraSearchChoice> pick;
    bool loginAnswer = true;
    std::function<bool()> archiveRun;
    std::function<void()> playbackRun;
};

class DeskToolbarTest : public desktest::DeskFixture {
protected:
    void SetUp() override {
        DeskFixture::SetUp();
        // An earlier test's live view state must not grey this one's commands.
        g_nViewState = 0;
        createDialogs = [this](CAmbrelView&) {
            auto made = std::make_unique<DialogsDouble>();
            dialogs = made.get();
            return made;
        };
    }
    void TearDown() override {
        ui::SetPopupMenuResponder({});
        CToolbarDlg::SetCursorSource({});
        DeskFixture::TearDown();
    }

    CToolbarDlg* Bar(int monitor) const {
        CFullScreen* window = view->GetFullScreenList()->GetWindow(monitor);
        return window != nullptr ? dynamic_cast<CToolbarDlg*>(window->GetToolbar()) : nullptr;
    }
    static std::vector<std::pair<int, std::string>> Buttons(const ui::ToolBar& bar, const std::vector<int>& ids) {
        std::vector<std::pair<int, std::string>> shown;
        for (const int id : ids) {
            if (const QToolButton* button = bar.Button(id)) {
                shown.emplace_back(bar.CommandToIndex(id), button->text().toStdString());
            }
        }
        return shown;
    }
    static bool Enabled(const ui::ToolBar& bar, int id) {
        const QToolButton* button = bar.Button(id);
        return button != nullptr && button->isEnabled();
    }
    static void Save(QWidget& widget, const char* name) {
        EXPECT_TRUE(widget.grab().save(QString::fromLatin1(name))) << name;
    }

    DialogsDouble* dialogs = nullptr;
};

const std::vector<int> kPrimaryIds{6008, 6000, 6005, 32776, 32782, 32793, 32800, 32816, 32813, 32809, 32833, 6006};

} // namespace

// Catches a monitor without its tool bar, the short bar on the primary
// monitor (or the full one elsewhere), buttons out of order or mislabelled,
// missing arrows, and a log-off or log-in that does not swap the bars.
TEST_F(DeskToolbarTest, EveryMonitorHasItsToolbarAndTheLoginBarSwapsIn) {
    Screens screens(true);
    ASSERT_TRUE(screens.Available());
    Start();
    ASSERT_EQ(view->GetFullScreenList()->GetCount(), 2);
    CToolbarDlg* primary = Bar(1);
    CToolbarDlg* secondary = Bar(2);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    EXPECT_TRUE(primary->IsPrimary());
    EXPECT_FALSE(secondary->IsPrimary());

    const std::vector<std::pair<int, std::string>> full{
        {0, ""},       {1, "Logout"}, {2, "View"}, {3, "Playback"}, {4, "Snapshot"}, {5, "Setup"},
        {6, "Record"}, {7, "Mute"},   {8, "Host"}, {9, "Connect"},  {10, "Tasko"},   {11, "Exit"}};
    EXPECT_EQ(Buttons(primary->MainBar(), kPrimaryIds), full);
    EXPECT_EQ(primary->MainBar().ButtonCount(), 12);
    EXPECT_EQ(Buttons(secondary->MainBar(), {6005, 32776, 32782, 32783}),
              (std::vector<std::pair<int, std::string>>{{0, "View"}, {1, "Playback"}, {2, "Snapshot"}, {3, "ReArm"}}));
    EXPECT_EQ(secondary->MainBar().ButtonCount(), 4);
    for (const int id : kPrimaryIds) {
        const bool arrow = id == 6005 || id == 32782 || id == 32793 || id == 32816 || id == 32813 || id == 32809 ||
                           id == 32833;
        EXPECT_EQ(primary->MainBar().HasDropDown(id), arrow) << id;
    }

    // Idle, nothing connected: what the rules allow.
    for (CFullScreen* window : {view->GetFullScreenList()->GetWindow(1), view->GetFullScreenList()->GetWindow(2)}) {
        window->ShowControls();
    }
    ui::test::ProcessUntil([] { return false; }, 200);
    EXPECT_TRUE(primary->isVisible());
    EXPECT_EQ(primary->geometry().top(), 0);
    EXPECT_EQ(primary->width(), view->GetFullScreenList()->GetWindow(1)->width());
    EXPECT_GE(primary->PanelHeight(), CFullScreen::kToolbarHeight);
    for (const int id : {6008, 6000, 6005, 32776, 32793, 32809, 32833, 6006}) {
        EXPECT_TRUE(Enabled(primary->MainBar(), id)) << id;
    }
    for (const int id : {32782, 32800, 32816, 32813}) {
        EXPECT_FALSE(Enabled(primary->MainBar(), id)) << id;
    }
    EXPECT_TRUE(primary->MainBar().Button(6008)->isChecked()) << "pressed while auto-hide is off";
    Save(*primary, "toolbar-primary.png");
    Save(*secondary, "toolbar-secondary.png");

    // Log off: every window shows its Login bar; only the primary one's works.
    primary->MainBar().Button(6000)->click();
    EXPECT_TRUE(view->IsLocked());
    for (CToolbarDlg* bar : {primary, secondary}) {
        EXPECT_FALSE(bar->MainBar().isVisible());
        EXPECT_TRUE(bar->LoginBar().isVisible());
    }
    EXPECT_TRUE(Enabled(primary->LoginBar(), 6001));
    EXPECT_FALSE(Enabled(secondary->LoginBar(), 6001));
    Save(*primary, "toolbar-login.png");

    // A refused login leaves the desk locked; an accepted one brings the buttons back.
    dialogs->loginAnswer = false;
    primary->LoginBar().Button(6001)->click();
    EXPECT_TRUE(view->IsLocked());
    EXPECT_TRUE(primary->LoginBar().isVisible());
    dialogs->loginAnswer = true;
    primary->LoginBar().Button(6001)->click();
    EXPECT_FALSE(view->IsLocked());
    EXPECT_TRUE(secondary->MainBar().isVisible());
    EXPECT_EQ(dialogs->asked, (std::vector<std::string>{"login", "login"}));
}

// Catches an Exit on the full-screen tool bar that does not close the
// program (the frame's own bar lies hidden behind the video), or one that
// closes a locked desk.
TEST_F(DeskToolbarTest, ExitOnTheFullScreenToolbarClosesTheProgram) {
    Screens screens(false);
    ASSERT_TRUE(screens.Available());
    Start();
    frame->show();
    CToolbarDlg* bar = Bar(1);
    ASSERT_NE(bar, nullptr);
    view->GetFullScreenList()->GetWindow(1)->ShowControls();
    view->SetLocked(true);
    bar->UpdateButtons();
    EXPECT_FALSE(Enabled(bar->MainBar(), 6006));
    bar->Click(6006);
    ui::test::ProcessUntil([] { return false; }, 700);
    EXPECT_TRUE(frame->isVisible()) << "a locked desk does not close";

    view->SetLocked(false);
    bar->UpdateButtons();
    ASSERT_TRUE(Enabled(bar->MainBar(), 6006));
    bar->MainBar().Button(6006)->click();
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return !frame->isVisible(); }, 5000));
}

// Catches a bar that hides while one of its menus is open, one that stays
// after the menu closed with the pointer away, and a top edge that does not
// bring it back.
TEST_F(DeskToolbarTest, AutoHideWaitsForOpenMenusAndTheTopEdgeShowsTheBar) {
    Screens screens(false);
    ASSERT_TRUE(screens.Available());
    Start();
    view->Settings()->Modify([](ViewSettingsValues& v) { v.AutoHideToolbar = true; });
    CFullScreen* window = view->GetFullScreenList()->GetWindow(1);
    CToolbarDlg* bar = Bar(1);
    ASSERT_NE(bar, nullptr);
    view->ShowFullScreenControls(true);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_LT(window->GetVideoRect().top, CFullScreen::kToolbarHeight) << "a hidden bar leaves its room to the video";

    std::atomic<int> pointerY{1};
    CToolbarDlg::SetCursorSource([&] { return window->mapToGlobal(QPoint(300, pointerY.load())); });
    window->SendMessage(ui::WM_MOUSEMOVE, 0, ui::MakeLParam(300, 1));
    ASSERT_TRUE(bar->isVisible()) << "the top hot edge shows the bar";
    bar->OnRefreshTimer();
    EXPECT_TRUE(bar->isVisible()) << "the pointer is on the bar";

    pointerY = 500;
    bool visibleWhileOpen = false;
    bool flagWhileOpen = false;
    std::vector<int> setupItems;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu& menu, QPoint) {
        bar->OnRefreshTimer();
        visibleWhileOpen = bar->isVisible();
        flagWhileOpen = bar->IsMenuOpen();
        for (const auto& item : menu.Items()) {
            setupItems.push_back(item.id);
        }
        return 0;
    });
    bar->MainBar().Button(32793)->click();
    EXPECT_TRUE(visibleWhileOpen);
    EXPECT_TRUE(flagWhileOpen);
    EXPECT_EQ(setupItems, (std::vector<int>{32788, 3094, 0, 32778, 32790, 32780, 32784, 0, 32804, 0, 32792}));
    EXPECT_FALSE(bar->IsMenuOpen());
    bar->OnRefreshTimer();
    EXPECT_FALSE(bar->isVisible()) << "hidden at the first tick after the menu closed";

    // The pin button turns auto-hide off: the bar stays and takes its room.
    window->SendMessage(ui::WM_MOUSEMOVE, 0, ui::MakeLParam(300, 0));
    bar->MainBar().Button(6008)->click();
    EXPECT_FALSE(view->Settings()->Get(&ViewSettingsValues::AutoHideToolbar));
    bar->OnRefreshTimer();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(window->GetVideoRect().top, bar->PanelHeight());
}

// Catches a connect menu that renumbers entries after an unnamed one, a
// layout menu that greys the wrong counts or lays out another window, and a
// Connect that opens a menu while connected instead of disconnecting.
TEST_F(DeskToolbarTest, ConnectMenuLayoutMenuAndDisconnect) {
    Screens screens(false);
    ASSERT_TRUE(screens.Available());
    testhost::TestHost host;
    testhost::HostSession side(host, {});
    Start();
    AddHost("North", 1);
    AddHost("", 1);
    AddHost("South", host.Port());
    CToolbarDlg* bar = Bar(1);
    ASSERT_NE(bar, nullptr);

    std::vector<std::pair<int, std::string>> hosts;
    size_t groupCount = 99;
    int menusOpened = 0;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu& menu, QPoint) {
        ++menusOpened;
        if (const ui::PopupMenu* single = menu.SubMenu(0)) {
            for (const auto& item : single->Items()) {
                hosts.emplace_back(item.id, item.text);
            }
        }
        if (const ui::PopupMenu* multiple = menu.SubMenu(2)) {
            groupCount = multiple->Items().size();
        }
        return 4002;
    });
    bar->MainBar().Button(32809)->click();
    EXPECT_EQ(hosts, (std::vector<std::pair<int, std::string>>{{4000, "North"}, {4002, "South"}}));
    EXPECT_EQ(groupCount, 0u);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return host.ConnectionCount() > 0; }, 5000));
    ASSERT_TRUE(host.WaitForClient(5000) && side.SendHostVersion());
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->IsAnyConnected() && g_nViewState.load() == 2; }, 5000));
    ASSERT_EQ(view->GetCameraCount(), 4);

    std::vector<std::pair<int, bool>> layouts;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu& menu, QPoint) {
        for (const auto& item : menu.Items()) {
            layouts.emplace_back(item.id, !item.grayed);
        }
        return 141;
    });
    bar->MainBar().Button(6005)->click();
    EXPECT_EQ(layouts.size(), 14u);
    for (const auto& [id, enabled] : layouts) {
        EXPECT_EQ(enabled, id != 2391 && id != 2392) << id;
    }
    EXPECT_EQ(view->GetFullScreenList()->GetWindow(1)->GetLayoutType(), 2) << "Quad";

    // Connected: the arrow does nothing, the button disconnects without a menu.
    menusOpened = 0;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu&, QPoint) {
        ++menusOpened;
        return 0;
    });
    bar->MainBar().ClickDropDown(32809);
    EXPECT_TRUE(view->GetConnectionMngr()->HasSessions());
    bar->MainBar().Button(32809)->click();
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return !view->GetConnectionMngr()->HasSessions(); }, 5000));
    EXPECT_EQ(menusOpened, 0);
}

namespace {

// The host's command frames from `from` on, by code.
std::vector<testhost::HostFrame> FramesOf(const testhost::TestHost& host, int code, size_t from = 0) {
    std::vector<testhost::HostFrame> found;
    const std::vector<testhost::HostFrame> frames = host.ReceivedFrames();
    for (size_t i = from; i < frames.size(); ++i) {
        if (frames[i].Code() == code) {
            found.push_back(frames[i]);
        }
    }
    return found;
}

bool WaitForCode(const testhost::TestHost& host, int code, size_t from) {
    return ui::test::ProcessUntil([&] { return !FramesOf(host, code, from).empty(); }, 5000);
}

std::vector<int> TopIds(const ui::PopupMenu& menu) {
    std::vector<int> ids;
    for (const auto& item : menu.Items()) {
        ids.push_back(item.subMenu ? -1 : item.id);
    }
    return ids;
}

uint32_t ItemValue(const testhost::HostFrame& frame, uint32_t tag) {
    const auto items = testhost::ParseItems(frame.body);
    const testhost::ReceivedItem* item = testhost::FindItem(items, tag);
    return item != nullptr ? testhost::ItemU32(*item) : 0xFFFFFFFFu;
}

} // namespace

// Catches a picture dialog opened outside the one-camera view or twice, the
// adjust mode set without a logged-in host, a host not asked for frame types
// again when it is, and a closed dialog whose camera settings never reach the
// host.
TEST_F(DeskToolbarTest, PictureAdjustmentFollowsTheViewAndTellsTheHost) {
    testhost::TestHost host;
    testhost::HostSession side(host, {});
    Start();
    const int previousLayout = g_nLayoutMode.load();
    g_nLayoutMode = 0;
    view->GetBigWindow()->SelectCamera(0);
    view->ShowPictureDialog();
    EXPECT_FALSE(view->IsPictureDialogOpen()) << "view state 0";
    view->SetPictureAdjustMode(true);
    EXPECT_FALSE(view->Services()->GetMirror().pictureAdjust) << "no host logged in";

    AddHost("Lobby", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Lobby"));
    ASSERT_TRUE(ui::test::ProcessUntil([] { return GetVWnd(0)->GetSession() != nullptr; }, 20000))
        << "the host's camera 0 reached window 0";
    view->GetBigWindow()->SelectCamera(0);
    g_nViewState = 2;
    g_nLayoutMode = 0;
    view->ShowPictureDialog();
    view->ShowPictureDialog();
    EXPECT_TRUE(view->IsPictureDialogOpen());
    EXPECT_EQ(std::count(dialogs->asked.begin(), dialogs->asked.end(), "picture 0"), 1);

    size_t mark = host.ReceivedFrames().size();
    view->SetPictureAdjustMode(true);
    EXPECT_TRUE(view->Services()->GetMirror().pictureAdjust);
    EXPECT_TRUE(GetVWnd(0)->IsAdjusting());
    EXPECT_TRUE(WaitForCode(host, 32, mark)) << "frame types asked for again";

    mark = host.ReceivedFrames().size();
    view->ClosePictureDialog();
    EXPECT_FALSE(view->IsPictureDialogOpen());
    ASSERT_TRUE(WaitForCode(host, 60, mark)) << "the camera's settings sent";
    EXPECT_EQ(ItemValue(FramesOf(host, 60, mark)[0], 7), 0u) << "for host camera 0";
    g_nViewState = 0;
    g_nLayoutMode = previousLayout;
}

// Catches a pick list opened without a logged-in host, a chosen camera that
// does not reach the target window, one already shown that is put in a second
// window, and a cancelled list that changes anything.
TEST_F(DeskToolbarTest, CameraPickListChoiceReachesTheTargetWindow) {
    testhost::TestHost host;
    testhost::HostSession side(host, {});
    Start();
    view->OnCommand(1422);
    EXPECT_TRUE(dialogs->asked.empty()) << "no host logged in";

    AddHost("Lobby", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Lobby"));
    ASSERT_TRUE(ui::test::ProcessUntil(
        [] { return GetVWnd(1)->GetSession() != nullptr && GetVWnd(3)->GetState().strCameraName == "Lobby 3"; }, 20000));
    const int previousLayout = g_nLayoutMode.load();
    g_nLayoutMode = 0;
    view->GetViewManager()->SetLayoutMode(0, false);
    const auto hostCamera = [](int window) { return GetVWnd(window)->GetState().nHostCamera; };
    ASSERT_EQ(hostCamera(1), 1);

    // Cancel: nothing changes.
    dialogs->pick.reset();
    view->ShowCameraSearch(1);
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].rfind("pick list 2 of ", 0), 0u) << dialogs->asked[0];
    EXPECT_EQ(hostCamera(1), 1);
    // A full-screen window's menu asks through the services, on the view's thread.
    view->Services()->ShowCameraSearch(2);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return dialogs->asked.size() == 2; }, 20000));
    EXPECT_EQ(dialogs->asked[1].rfind("pick list 3 of ", 0), 0u) << dialogs->asked[1];

    // Host camera 3 is shown in window 3 already: it stays there, window 1 keeps its own.
    dialogs->pick = CameraSearchChoice{"Lobby 3", "Lobby", 10003, 2};
    view->ShowCameraSearch(1);
    EXPECT_EQ(hostCamera(1), 1);
    EXPECT_EQ(hostCamera(3), 3);

    // A camera no window shows goes to the chosen position's window (position 2 = window 1).
    GetVWnd(3)->ModifyState([](VWndCameraState& state) { state.strCameraName = "elsewhere"; });
    dialogs->pick = CameraSearchChoice{"Lobby 3", "Lobby", 5003, 2};
    view->ShowCameraSearch(1);
    EXPECT_EQ(hostCamera(1), 3);
    g_nLayoutMode = previousLayout;
}

// Catches a host menu that does not follow what the host reports (rights,
// switches, outputs), items that send the wrong command or value, the
// scheduler switched without the warning answered OK, an output beyond the
// host's count sent on, and a host archive not bracketed by pausing and
// resuming the live video.
TEST_F(DeskToolbarTest, HostMenuFollowsTheHostAndItsItemsReachIt) {
    Screens screens(false);
    ASSERT_TRUE(screens.Available());
    testhost::TestHost host;
    testhost::HostSession side(host, {});
    Start();
    AddHost("Lobby", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Lobby"));
    EXPECT_FALSE(view->IsHostControlAvailable()) << "no rights reported yet";

    testhost::ItemWriter access;
    access.Byte(4, 1).Byte(5, 1).Byte(293, 1).Byte(309, 1).Byte(314, 0).Byte(316, 1).Byte(279, 1);
    ASSERT_TRUE(host.SendItems(61, access));
    testhost::ItemWriter settings;
    settings.Byte(2, 0).Byte(3, 1).Byte(313, 0).Byte(318, 1);
    ASSERT_TRUE(host.SendItems(62, settings));
    testhost::ItemWriter door;
    door.Int(327, 0).Text(325, "Door").Byte(326, 1).Byte(329, 1);
    ASSERT_TRUE(host.SendItems(64, door));
    testhost::ItemWriter gate;
    gate.Int(327, 1).Text(325, "Gate").Byte(326, 0).Byte(329, 0);
    ASSERT_TRUE(host.SendItems(64, gate));
    const std::vector<int> full{32814, 0, 32815, 0, 32797, 0, 32794, 0, 32789, 0, 32808, 0, -1};
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] { return TopIds(view->BuildHostOptionsMenu()) == full && view->Services()->GetMirror().outputs[1].present; },
        5000))
        << "the menu follows the rights, switches and outputs";
    {
        const ui::PopupMenu menu = view->BuildHostOptionsMenu();
        const ui::PopupMenu* outputs = menu.SubMenu(menu.Items().size() - 1);
        ASSERT_NE(outputs, nullptr);
        ASSERT_EQ(outputs->Items().size(), 1u) << "output 1 is not listed";
        EXPECT_EQ(outputs->Items()[0].id, 3100);
        EXPECT_EQ(outputs->Items()[0].text, "Door");
        EXPECT_TRUE(outputs->Items()[0].checked);
        EXPECT_TRUE(menu.FindItem(32797)->checked) << "alarms on";
        EXPECT_TRUE(menu.FindItem(32815)->checked) << "host audio on";
    }
    CToolbarDlg* bar = Bar(1);
    ASSERT_NE(bar, nullptr);
    bar->UpdateButtons();
    EXPECT_TRUE(Enabled(bar->MainBar(), 32813));

    // Each item through the tool bar's Host button.
    int answer = 0;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu&, QPoint) { return answer; });
    auto choose = [&](int id) {
        answer = id;
        bar->MainBar().Button(32813)->click();
    };
    size_t mark = host.ReceivedFrames().size();
    choose(32797);
    ASSERT_TRUE(WaitForCode(host, 19, mark));
    EXPECT_EQ(FramesOf(host, 19, mark)[0].body.at(1), 0) << "alarms were on: off";
    choose(32814);
    ASSERT_TRUE(WaitForCode(host, 57, mark));
    EXPECT_EQ(FramesOf(host, 57, mark)[0].body.at(1), 1) << "the host did not record: on";

    // The scheduler: Cancel at the warning sends nothing; OK switches it on.
    std::vector<std::string> warnings;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        warnings.push_back(request.text);
        return warnings.size() == 1 ? ui::IDCANCEL : ui::IDOK;
    });
    mark = host.ReceivedFrames().size();
    choose(32794);
    choose(32815); // a command after it shows what reached the host meanwhile
    ASSERT_TRUE(WaitForCode(host, 59, mark));
    EXPECT_TRUE(FramesOf(host, 18, mark).empty()) << "Cancel sends nothing";
    EXPECT_EQ(FramesOf(host, 59, mark)[0].body.at(1), 0) << "host audio was on: off";
    choose(32794);
    ASSERT_TRUE(WaitForCode(host, 18, mark));
    EXPECT_EQ(FramesOf(host, 18, mark)[0].body.at(1), 1);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], ui::LoadString(165));

    // Outputs: 3100 inverts item 326; an id beyond the host's two outputs goes nowhere.
    mark = host.ReceivedFrames().size();
    view->OnCommand(3103);
    choose(3100);
    ASSERT_TRUE(WaitForCode(host, 64, mark));
    const auto outputs = FramesOf(host, 64, mark);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(ItemValue(outputs[0], 327), 0u);
    EXPECT_EQ(ItemValue(outputs[0], 326) & 0xFF, 0u);

    // Host archive: live video paused, the wizard, its end reported, live video resumed.
    bool pausedFirst = false;
    bool wizardReachable = false;
    dialogs->archiveRun = [&] {
        pausedFirst = WaitForCode(host, 48, mark) && ItemValue(FramesOf(host, 48, mark)[0], 300) == 1;
        wizardReachable = view->Services()->WithArchiveWizard([](IHostRecWizard&) {});
        return true;
    };
    mark = host.ReceivedFrames().size();
    choose(32808);
    EXPECT_TRUE(pausedFirst);
    EXPECT_TRUE(wizardReachable) << "the sessions' archive replies reach the open wizard";
    EXPECT_FALSE(view->Services()->WithArchiveWizard([](IHostRecWizard&) {}));
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return FramesOf(host, 48, mark).size() == 2; }, 5000));
    const std::vector<testhost::HostFrame> frames = host.ReceivedFrames();
    std::vector<std::pair<int, uint32_t>> order;
    for (size_t i = mark; i < frames.size(); ++i) {
        if (frames[i].Code() == 48) {
            order.emplace_back(48, ItemValue(frames[i], 300));
        } else if (frames[i].Code() == 54) {
            order.emplace_back(54, ItemValue(frames[i], 308));
        }
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, uint32_t>>{{48, 1}, {54, 1}, {48, 0}}));

    // Remote playback: modal, checked while open, fed by the sessions meanwhile.
    bool playbackReachable = false;
    bool checkedWhileOpen = false;
    dialogs->playbackRun = [&] {
        playbackReachable = view->Services()->WithRemotePlayback([](IRemotePlaybackDlg&) {});
        ui::CmdUI cmd;
        cmd.id = 32789;
        view->OnUpdateCommand(cmd);
        checkedWhileOpen = cmd.check.value_or(0) == 1;
        view->OnCommand(32789); // a second one does not open while it runs
    };
    choose(32789);
    EXPECT_TRUE(playbackReachable);
    EXPECT_TRUE(checkedWhileOpen);
    EXPECT_FALSE(view->Services()->WithRemotePlayback([](IRemotePlaybackDlg&) {}));
    EXPECT_EQ(std::count(dialogs->asked.begin(), dialogs->asked.end(), "remote playback"), 1);

    // Rights taken away: their items go.
    testhost::ItemWriter fewer;
    fewer.Byte(4, 0).Byte(5, 1).Byte(293, 0).Byte(309, 0).Byte(314, 0).Byte(316, 0);
    ASSERT_TRUE(host.SendItems(61, fewer));
    EXPECT_TRUE(ui::test::ProcessUntil(
        [&] { return TopIds(view->BuildHostOptionsMenu()) == std::vector<int>{32814, 0, 32797, 0, -1}; }, 5000));
}

// Catches a desk command that does nothing (no handler, or a dialog the
// program lacks opened silently), a frame command that does not reach the
// view's dialogs, and the tool bar's Setup and Tasko menus not running the
// item chosen.
TEST_F(DeskToolbarTest, DeskCommandsReachTheirDialogs) {
    Screens screens(false);
    ASSERT_TRUE(screens.Available());
    Start();
    // Playback without recordings asks for an archive; No leaves it closed.
    std::vector<std::string> boxes;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return ui::IDNO;
    });
    for (const int id : {32788, 3094, 32778, 32790, 32780, 32784, 32804, 32792, 3021, 32799, 32776, 32830, 3119}) {
        frame->OnFrameCommand(id);
    }
    ui::SetMessageBoxResponder({});
    EXPECT_EQ(dialogs->asked, (std::vector<std::string>{"settings 32788", "settings 3094", "password", "settings 32790",
                                                         "settings 32780", "settings 32784", "download",
                                                         "settings 32792", "export", "task 32830", "task 3119"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"There are no available recordings.\nWould you like to load archive ?"}));

    // The operator lock from the frame: locking asks nothing, unlocking asks the password.
    dialogs->asked.clear();
    frame->OnFrameCommand(32798);
    EXPECT_TRUE(view->IsLocked());
    frame->OnFrameCommand(32798);
    EXPECT_FALSE(view->IsLocked());
    EXPECT_EQ(dialogs->asked, (std::vector<std::string>{"login"}));

    CToolbarDlg* bar = Bar(1);
    ASSERT_NE(bar, nullptr);
    dialogs->asked.clear();
    std::vector<int> offered;
    int answer = 32788;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu& menu, QPoint) {
        offered.clear();
        for (const auto& item : menu.Items()) {
            offered.push_back(item.id);
        }
        return answer;
    });
    ASSERT_TRUE(Enabled(bar->MainBar(), 32793));
    bar->MainBar().Button(32793)->click();
    answer = 32830;
    bar->MainBar().Button(32833)->click();
    EXPECT_EQ(offered.front(), 32830) << "the task menu";
    EXPECT_EQ(dialogs->asked, (std::vector<std::string>{"settings 32788", "task 32830"}));
}

// Catches the refresh of the bar's buttons greying the items of a menu it
// has open (the layout items are no commands of the view).
TEST_F(DeskToolbarTest, AnOpenMenuKeepsItsItemsThroughRefreshes) {
    Screens screens(false);
    ASSERT_TRUE(screens.Available());
    Start();
    CToolbarDlg* bar = Bar(1);
    ASSERT_NE(bar, nullptr);
    view->GetFullScreenList()->GetWindow(1)->ShowControls();
    std::vector<std::pair<int, bool>> seen;
    // Acts once the menu is open, however long that takes.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        poll.stop();
        ui::IdleHook::RunNow();
        bar->OnRefreshTimer();
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                seen.emplace_back(action->data().toInt(), action->isEnabled());
            }
        }
        menu->close();
    });
    poll.start();
    bar->MainBar().Button(6005)->click();
    ASSERT_EQ(seen.size(), 14u);
    for (const auto& [id, enabled] : seen) {
        EXPECT_TRUE(enabled) << id << " (64 cameras: every layout offered)";
    }
}

// Catches a connect from the tool bar's menu that skips what the Connect
// command does: after an operator disconnect, reconnects stay off (a lost
// host would never be connected again), the camera count of the previous
// host is kept and the sound devices do not start.
TEST_F(DeskToolbarTest, ConnectMenuConnectsLikeTheConnectCommand) {
    Screens screens(false);
    ASSERT_TRUE(screens.Available());
    UseSoundManager();
    testhost::TestHost host;
    testhost::HostSession side(host, {});
    Start();
    AddHost("South", host.Port());
    CToolbarDlg* bar = Bar(1);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ConnectAndWait(host, side, "South"));
    bar->MainBar().Button(32809)->click();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !view->GetConnectionMngr()->HasSessions(); }, 5000));
    EXPECT_TRUE(view->IsReconnectOff()) << "an operator disconnect";
    ASSERT_EQ(view->GetCameraCount(), 4);
    ASSERT_TRUE(host.WaitForClientGone(5000));

    const int playbackOpens = soundDevices->WaveOutOpenCount();
    ui::SetPopupMenuResponder([](const ui::PopupMenu&, QPoint) { return 4000; });
    bar->MainBar().Button(32809)->click();
    EXPECT_FALSE(view->IsReconnectOff()) << "the operator's connect allows reconnects again";
    EXPECT_GT(soundDevices->WaveOutOpenCount(), playbackOpens) << "the sound devices start";
    EXPECT_EQ(view->GetCameraCount(), 64) << "the count starts over for the new connection";
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return host.ConnectionCount() > 1; }, 5000));
    ASSERT_TRUE(host.WaitForClient(5000) && side.SendHostVersion());
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return view->IsAnyConnected(); }, 5000));
}

// Catches the tool bar's Snapshot taking the large window's camera whichever
// tile the operator selected on the window.
TEST_F(DeskToolbarTest, SnapshotTakesTheSelectedTilesCamera) {
    Screens screens(false);
    ASSERT_TRUE(screens.Available());
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 71});
    AddHost("Yard", host.Port());
    list->Select("Yard", false);
    view->OnConnectDisconnect();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->IsAnyConnected() && host.FramesSent() > 20; }, 20000));
    CFullScreen* window = view->GetFullScreenList()->GetWindow(1);
    view->GetBigWindow()->SelectCamera(0);
    // The snapshot of the tile showing camera window c, as the tool bar takes it.
    const auto snapshotOfTile = [&](int camera) {
        for (int i = 0; i < window->GetTileCount(); ++i) {
            if (window->GetTileCamera(i) == camera) {
                window->SelectTile(i);
            }
        }
        ui::SetClipboardImage(QImage());
        Bar(1)->MainBar().Button(32782)->click();
        const QImage copied = ui::ClipboardImage();
        return copied.isNull() ? QColor() : copied.pixelColor(copied.width() / 2, copied.height() / 2);
    };
    const QColor first = snapshotOfTile(0);
    const QColor third = snapshotOfTile(2);
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(third.isValid());
    EXPECT_NE(first, third) << "camera 2's picture, not the large window's camera 0";
    ui::SetClipboardImage(QImage());
}
