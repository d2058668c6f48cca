/*
 * Runs the desk's connection wizard and export wizard from end to end, against scripted hosts on
 * loopback and against ports that refuse connections. Each test builds its host entries, and Start
 * moves them into the directory of a new main frame and view before it joins the launcher to the
 * view's connection manager and status window. The two wizard tests put their steps in a callback
 * given to SetOnOpen before RunWizard, while the export test queues its steps on a timer. Results
 * land in locals of the test whose starting values fail the checks if the steps stop early.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/shell/MainFrame.h"
#include "client/shell/SplashWnd.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "client/core/Monitors.h"
#include "client/core/Settings.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ListFolders.h"
#include "client/directory/gui/ConnectionWizardLauncher.h"
#include "client/view/DeskWizardLauncher.h"
#include "client/directory/gui/ExportConSheet.h"
#include "client/directory/tests/LoopbackHostEntry.h"
#include "ui/FileDialog.h"
#include "ui/PopupMenu.h"
#include <QApplication>
#include <QTimer>
#include <filesystem>
#include "client/directory/gui/WizardGroupPages.h"
#include "client/directory/gui/WizardHostPages.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/MainWnd.h"
#include "client/view/AmbrelView.h"
#include "client/view/HostedControls.h"
#include "client/view/ViewSettings.h"
#include "tools/testhost/HostSession.h"
#include "tools/testhost/TestHost.h"
#include "ui/ControlMap.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"
#include "ui/PropertySheet.h"
#include "ui/ScreenMonitorProvider.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

// A loopback port on which nothing listens.
uint16_t ClosedPort() {
    // The zeroed address leaves the port at 0, so bind makes the kernel pick a free one and
    // getsockname reads back which it was. The socket never listens and is closed again, so a
    // connection to that port is refused quickly instead of running into a timeout.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(s);
    return ntohs(addr.sin_port);
}

std::unique_ptr<tagHOSTENTRY> HostEntry(const std::string& name, uint16_t port) {
    return LoopbackHostEntry(name, port);
}

// The whole desk with real host sessions: the wizard opened through the
// launcher, its answers coming back through the status window.
class DeskHostCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        apptest::ResetSettings();
        ui::ScreenMonitorProvider::Install();
        // Nobody is there to close a message box, so each one is answered with OK at once;
        // TearDown takes the responder away again.
        ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return ui::IDOK; });
    }
    void TearDown() override {
        ui::SetMessageBoxResponder({});
        // The target names the frame, so it is cleared while the frame still exists. The monitor
        // provider goes only after the frame has been destroyed.
        hostcomm::SetMainWndTarget(plat::kNoTarget);
        CSplashWnd::HideSplashScreen();
        frame.reset();
        SetMonitorProvider(nullptr);
        apptest::ResetSettings();
    }
    // The directory factory below refers to this by-value parameter, so it has to run before Start
    // returns. It moves the entries out, which means it can fill one directory only.
    void Start(std::vector<std::unique_ptr<tagHOSTENTRY>> hosts) {
        frame = std::make_unique<CMainFrame>();
        frame->Create([&](CMainFrame& owner) {
            CAmbrelView::Options options;
            options.timeFormat = "HH:mm:ss";
            options.timeFormatGiven = true;
            options.createSnapshotControl = []() -> std::unique_ptr<CKXSnapshot> { return nullptr; };
            options.createDirectory = [&hosts] {
                auto directory = std::make_unique<CConnectionEntryMngr>(true);
                for (auto& entry : hosts) {
                    directory->AppendHostEntry(std::move(entry));
                }
                return directory;
            };
            auto made = std::make_unique<CAmbrelView>(owner, options);
            // Ownership leaves with the return value; the fixture keeps a plain pointer that must
            // not be used once the frame is reset.
            view = made.get();
            return made;
        });
        hostcomm::SetMainWndTarget(frame->GetTargetId());
        // Events are processed until the view has its full-screen list, for at most 3 seconds. The
        // host check and the launcher come after this because they take references to objects
        // reached through the view.
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->GetFullScreenList() != nullptr; }, 3000));
        check = std::make_unique<CConnectionMngrHostCheck>(*view->GetConnectionMngr());
        launcher = std::make_unique<CConnectionWizardLauncher>(view, view->GetStatusWindow()->Directory(), *check);
        view->GetStatusWindow()->SetConnectionList(std::make_shared<CWizardAnswerList>(*launcher));
    }
    // A missing, disabled or hidden button counts as not offered. Qt's isVisible is also false
    // while a parent is hidden, so the answer is true only while the wizard itself is showing.
    static bool Enabled(CConnectionWizard& wizard, int id) {
        QWidget* button = ui::FindControl(&wizard, id);
        return button && button->isEnabled() && button->isVisible();
    }
    // Takes the wizard to the check page with every host chosen.
    static void ToCheckPage(CConnectionWizard& wizard, const std::string& groupName) {
        // ASSERT_TRUE can only be used in a function returning void, so this helper hands back no
        // result. The first Next leads to the name and host choice of page 4, the second to the
        // status list of page 5.
        wizard.Page1().CheckRadioButton(CConnectionPage1::kSingle, CConnectionPage1::kMultiple,
                                        CConnectionPage1::kMultiple);
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        wizard.Page4().SetDlgItemText(CConnectionPage4::kName, groupName);
        wizard.Page4().ClickButton(CConnectionPage4::kAddAll);
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
    }
    static std::vector<std::string> Statuses(CConnectionWizard& wizard) {
        std::vector<std::string> rows;
        auto* list = wizard.Page5().Control<ui::ListCtrl>(CConnectionPage5::kStatus);
        for (int i = 0; i < list->GetItemCount(); ++i) {
            rows.push_back(list->GetItemText(i, 0) + " " + list->GetItemText(i, 1));
        }
        // Hosts may answer in any order, so the rows are sorted before they are compared. Each row
        // is the host name, a space and its status, as in "Closed Failed".
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::unique_ptr<CMainFrame> frame;
    CAmbrelView* view = nullptr;
    std::unique_ptr<CConnectionMngrHostCheck> check;
    // Declared after `check`, which it is given by reference, so that it is destroyed first.
    std::unique_ptr<CConnectionWizardLauncher> launcher;
};

// Catches answers that do not reach the open wizard, a wait that ends early
// or never, Next offered with no host answering, host-check mode left on after
// the page, and cameras of the checked hosts missing from the layout page.
TEST_F(DeskHostCheckTest, GroupOfTwoLiveHostsAndAClosedPort) {
    testhost::TestHost north;
    // The camera counts differ, 2 and 3, while the layout page is expected to show 2 top-level
    // items: one for each answering host, not one for each of the 5 cameras.
    testhost::HostSession northSide(north, {.cameraCount = 2});
    testhost::TestHost south;
    testhost::HostSession southSide(south, {.cameraCount = 3, .systemId = 12});
    std::vector<std::unique_ptr<tagHOSTENTRY>> hosts;
    hosts.push_back(HostEntry("North", north.Port()));
    hosts.push_back(HostEntry("South", south.Port()));
    hosts.push_back(HostEntry("Closed", ClosedPort()));
    Start(std::move(hosts));

    std::vector<std::string> rows;
    bool backAndNext = false;
    bool modeOffAfter = false;
    size_t cameraHosts = 0;
    // The callback is set before RunWizard and drives the wizard from inside that call. The test
    // can only look at the results after the wizard has closed, so they are carried out in the
    // captured locals.
    launcher->SetOnOpen([&](CConnectionWizard& wizard) {
        ToCheckPage(wizard, "Both");
        // Each host speaks first once its check session is connected.
        const std::pair<testhost::TestHost*, testhost::HostSession*> sides[] = {{&north, &northSide},
                                                                                 {&south, &southSide}};
        for (const auto& [host, side] : sides) {
            ASSERT_TRUE(ui::test::ProcessUntil([host = host] { return host->ConnectionCount() > 0; }, 5000));
            ASSERT_TRUE(host->WaitForClient(5000));
            side->SendHostVersion();
        }
        // Back becoming available is the sign that the check is over, with two hosts answered and
        // one failed. Rows read any earlier could still lack a final status.
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return Enabled(wizard, ui::ID_WIZBACK); }, 10000));
        rows = Statuses(wizard);
        backAndNext = Enabled(wizard, ui::ID_WIZNEXT);
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        // Read while the wizard is still open on the next page, so it shows that leaving the check
        // page is enough to end the mode, without closing the wizard.
        modeOffAfter = view->GetConnectionMngr()->HostCheckMode == 0;
        cameraHosts = static_cast<size_t>(wizard.Page6().Tree().topLevelItemCount());
        wizard.PressButton(ui::PSBTN_CANCEL);
    });
    // The steps end with Cancel, so the wizard must report that it was not completed.
    EXPECT_FALSE(launcher->RunWizard(0, ""));
    EXPECT_EQ(rows, (std::vector<std::string>{"Closed Failed", "North Success", "South Success"}));
    EXPECT_TRUE(backAndNext);
    EXPECT_TRUE(modeOffAfter);
    EXPECT_EQ(cameraHosts, 2u) << "both answering hosts offer their cameras";
}

// Catches Next offered when every host failed.
TEST_F(DeskHostCheckTest, AllHostsFailingOffersBackOnly) {
    std::vector<std::unique_ptr<tagHOSTENTRY>> hosts;
    hosts.push_back(HostEntry("A", ClosedPort()));
    hosts.push_back(HostEntry("B", ClosedPort()));
    Start(std::move(hosts));
    bool back = false;
    // Starts as true so that a callback that stops early fails the check below; only a real look
    // at the button can make it false.
    bool next = true;
    std::vector<std::string> rows;
    launcher->SetOnOpen([&](CConnectionWizard& wizard) {
        ToCheckPage(wizard, "None");
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return Enabled(wizard, ui::ID_WIZBACK); }, 10000));
        rows = Statuses(wizard);
        // Reached only if the wait for Back above succeeded.
        back = true;
        next = Enabled(wizard, ui::ID_WIZNEXT);
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_BACK));
        wizard.PressButton(ui::PSBTN_CANCEL);
    });
    launcher->RunWizard(0, "");
    EXPECT_TRUE(back);
    EXPECT_FALSE(next);
    EXPECT_EQ(rows, (std::vector<std::string>{"A Failed", "B Failed"}));
    // This time the check page was left by Back and the wizard by Cancel, and the mode must be off
    // on that way out as well.
    EXPECT_EQ(view->GetConnectionMngr()->HostCheckMode, 0);
}

// Catches an export that the task menu does not offer with the setting on,
// or a command that does not open the export wizard and write the list.
TEST_F(DeskHostCheckTest, ExportOpensFromTheTaskMenu) {
    // Set before Start so that the setting is already in place when the view is built.
    RegSetBool(g_strSettingsKey, "ActivateExportConList", true);
    std::vector<std::unique_ptr<tagHOSTENTRY>> hosts;
    hosts.push_back(HostEntry("Gate", 6107));
    Start(std::move(hosts));
    view->GetStatusWindow()->Directory().EnableControlButtons = true;
    ASSERT_TRUE(view->ActivateExportConList());
    const ui::PopupMenu menu = CMainFrame::BuildTaskMenu(view->ActivateExportConList(), false,
                                                         view->EnableControlButtons(), false);
    ASSERT_TRUE(menu.Has(ID_EXPORT_CONLIST));
    EXPECT_FALSE(menu.FindItem(ID_EXPORT_CONLIST)->grayed);

    const std::string listPath = ListDataFolder() + "/desk-export.qcl";
    // Answers the file dialog with a fixed path, so no dialog waits for input. The responder
    // refers to a local of this test and is therefore removed right after the command.
    ui::SetFileDialogResponder([&](const ui::FileDialogRequest&) { return std::optional<std::string>(listPath); });
    bool driven = false;
    // The timer is queued before the command because the command opens a modal sheet. It fires in
    // the sheet's own event loop, where the sheet is the active modal widget; steps written after
    // the command would run only once the sheet had closed.
    QTimer::singleShot(0, [&] {
        auto* sheet = dynamic_cast<CExportConSheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        sheet->PressButton(ui::PSBTN_NEXT);
        sheet->Page2().ClickButton(CExpConPage2::kAddAll);
        sheet->PressButton(ui::PSBTN_NEXT);
        driven = sheet->PressButton(ui::PSBTN_FINISH);
    });
    frame->OnFrameCommand(ID_EXPORT_CONLIST);
    ui::SetFileDialogResponder({});
    EXPECT_TRUE(driven);
    EXPECT_TRUE(std::filesystem::exists(listPath));
    std::filesystem::remove(listPath);
    view->GetStatusWindow()->Directory().EnableControlButtons = false;
}

} // namespace
