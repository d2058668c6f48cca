/*
 * Plays a user of the connection wizard: fills in controls, presses the sheet's buttons and then
 * compares the controls, the reported messages and the entries in the directory. A wizard is built
 * by Open or by the launcher, and pages become active one after another through PressButton.
 * Groups take a detour over the host check, where a test waits until hostCheck.active is set and
 * then feeds the answers in through OnHostAnswer. The directory and hostCheck belong to the
 * fixture, so they outlive the wizards that are locals of a test.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QPushButton>

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/gui/ConnectionWizardLauncher.h"
#include "client/directory/gui/WizardGroupPages.h"
#include "client/directory/gui/WizardHostPages.h"
#include "client/directory/gui/tests/GuiTestSupport.h"
#include "ui/ControlNotify.h"
#include "ui/DragDrop.h"
#include "ui/ListCtrl.h"

namespace {

// Supplies an empty directory and a scripted host check to the tests, and messages, from the base
// fixture, collects what the wizard would show to the user.
class ConnectionWizardTest : public DirectoryGuiTest {
protected:
    // Builds the wizard but does not call Create, so the caller does that before it presses a
    // button or reads a control.
    std::unique_ptr<CConnectionWizard> Open(int startPage = 0, bool edit = false, int displays = 1) {
        CConnectionWizard::Options options;
        options.startPage = startPage;
        options.edit = edit;
        options.newHostLogin = "OVERSEERCHIEF";
        // Captured by value, because the parameter is gone once Open returns while the wizard
        // keeps the function.
        options.displayCount = [displays] { return displays; };
        auto wizard = std::make_unique<CConnectionWizard>(*directory, hostCheck, options);
        return wizard;
    }
    // Tells whether a user could press the button. A missing or hidden one counts as disabled,
    // since isEnabled alone can be true for a button that is not on screen.
    static bool Enabled(CConnectionWizard& wizard, int id) {
        QWidget* button = ui::FindControl(&wizard, id);
        return button && button->isEnabled() && button->isVisible();
    }
    std::unique_ptr<CConnectionEntryMngr> directory = std::make_unique<CConnectionEntryMngr>(true);
    ScriptedHostCheck hostCheck;
};

// Catches a new host stored without its kind's defaults when page 2 is left
// untouched, audio offered to a modem host, or the login default lost.
TEST_F(ConnectionWizardTest, NewHostThroughThePages) {
    // What a new host of one connection kind must end up with when the compression page stays as
    // it opens.
    struct Case {
        bool modem;
        uint32_t quality;
        bool audioEnabled;
    };
    for (const Case& c : {Case{false, 6000, true}, Case{true, 3000, false}}) {
        // Both rounds store a host called "Lobby". Without this the lookup at the end of the
        // second round could find the host of the first.
        directory->RemoveAll();
        auto wizard = Open();
        wizard->Create();
        ASSERT_TRUE(wizard->PressButton(ui::PSBTN_NEXT));
        // The locals count pages from 0 and the accessors from 1, so page1 comes from Page2() and
        // page2 from Page3().
        CConnectionPage2& page1 = wizard->Page2();
        ASSERT_EQ(wizard->GetActivePage(), &page1);
        // Comes from options.newHostLogin. The test never types a login, so the same text in the
        // stored host shows that the default went through untouched.
        EXPECT_EQ(page1.GetDlgItemText(CConnectionPage2::kLogin), "OVERSEERCHIEF");
        Type(page1, CConnectionPage2::kName, "Lobby");
        Type(page1, CConnectionPage2::kPhone, "10.0.0.9");
        Type(page1, CConnectionPage2::kPassword, "pw");
        // The TCP/IP round clicks no connection kind, which makes it a check of the page's preset
        // as well.
        if (c.modem) {
            Click(page1, CConnectionPage2::kModem);
            EXPECT_FALSE(page1.IsDlgItemEnabled(CConnectionPage2::kDynamicIP));
        }
        ASSERT_TRUE(wizard->PressButton(ui::PSBTN_NEXT));
        CConnectionPage3& page2 = wizard->Page3();
        ASSERT_EQ(wizard->GetActivePage(), &page2);
        EXPECT_EQ(page2.IsDlgItemEnabled(CConnectionPage3::kReceiveAudio), c.audioEnabled);
        // Disabled in both rounds, yet the stored host still gets KeyFrame 10.
        EXPECT_FALSE(page2.IsDlgItemEnabled(CConnectionPage3::kKeyFrame));
        if (c.modem) {
            // "Default" changes a modem host's settings not at all.
            page2.ClickButton(CConnectionPage3::kDefault);
        }
        ASSERT_TRUE(wizard->PressButton(ui::PSBTN_FINISH));
        EXPECT_TRUE(wizard->Committed());
        const tagHOSTENTRY* host = directory->GetHostEntryByName("Lobby", 0);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->VCompressorID, kFourCCMjpg);
        // For the modem host this is still 3000 after the click on Default. A value of 6000 would
        // mean that the TCP/IP setting had replaced it.
        EXPECT_EQ(host->Quality, c.quality);
        EXPECT_EQ(host->KeyFrame, 10u);
        // No port is typed in either round, so 6107 is the preset and is stored for the modem host
        // too.
        EXPECT_EQ(host->IPProtocolPort, 6107u);
        EXPECT_EQ(host->Login, "OVERSEERCHIEF");
        EXPECT_EQ(wizard->EntryName(), "Lobby");
    }
}

// Catches hole punching left checked with a user port or a fixed address,
// and a host named like a group stored.
TEST_F(ConnectionWizardTest, ConnectionPageRules) {
    // Hosts and groups share one set of names. This group takes "Yard", which the host is given
    // further down.
    auto group = std::make_unique<tagGROUPENTRY>();
    group->Name = "Yard";
    directory->AppendGroupEntry(std::move(group));
    auto wizard = Open();
    wizard->Create();
    ASSERT_TRUE(wizard->PressButton(ui::PSBTN_NEXT));
    CConnectionPage2& page = wizard->Page2();
    // Dynamic IP is what makes hole punching available, so it has to be clicked first.
    Click(page, CConnectionPage2::kDynamicIP);
    ASSERT_TRUE(page.IsDlgItemEnabled(CConnectionPage2::kHolePunching));
    Click(page, CConnectionPage2::kHolePunching);
    EXPECT_EQ(page.IsDlgButtonChecked(CConnectionPage2::kHolePunching), ui::BST_CHECKED);
    // First way to lose the check mark: a user port clears and disables hole punching and opens
    // the port field.
    Click(page, CConnectionPage2::kUserPort);
    EXPECT_EQ(page.IsDlgButtonChecked(CConnectionPage2::kHolePunching), ui::BST_UNCHECKED);
    EXPECT_FALSE(page.IsDlgItemEnabled(CConnectionPage2::kHolePunching));
    EXPECT_TRUE(page.IsDlgItemEnabled(CConnectionPage2::kPort));
    // Second way: with the user port off again hole punching is checked once more, and then
    // clearing dynamic IP must remove it.
    Click(page, CConnectionPage2::kUserPort);
    Click(page, CConnectionPage2::kHolePunching);
    Click(page, CConnectionPage2::kDynamicIP);
    EXPECT_EQ(page.IsDlgButtonChecked(CConnectionPage2::kHolePunching), ui::BST_UNCHECKED);

    // Phone and password are filled in, which leaves the name as the reason for the refusal.
    Type(page, CConnectionPage2::kName, "Yard");
    Type(page, CConnectionPage2::kPhone, "10.0.0.9");
    Type(page, CConnectionPage2::kPassword, "pw");
    EXPECT_FALSE(wizard->PressButton(ui::PSBTN_NEXT));
    // Compares the whole list, so a second message for the same press would fail as well.
    EXPECT_EQ(messages, std::vector<std::string>{"Duplicate host name exists."});
    EXPECT_EQ(wizard->GetActivePage(), &page);
    Type(page, CConnectionPage2::kPort, "70000");
    Click(page, CConnectionPage2::kUserPort);
    // 70000 is above 65535, the highest TCP port. The name typed next is free, so Next must now
    // stop at the port and not at the duplicate name.
    Type(page, CConnectionPage2::kPort, "70000");
    Type(page, CConnectionPage2::kName, "Gate");
    EXPECT_FALSE(wizard->PressButton(ui::PSBTN_NEXT));
    EXPECT_EQ(messages.back(), "All fields must be entered with valid information.");
}

// Catches an edit that leaves the old host, loses its cameras or does not
// move it to the end, run through the launcher as the connection list does.
TEST_F(ConnectionWizardTest, LauncherEditsAHostWhichMovesToTheEnd) {
    // The host gets three cameras, and the third, "First 3", is looked up after the edit.
    directory->AppendHostEntry(Host("First", kConnectionTcpIp, 6107, 3));
    // The host pages declare no control for this flag. Finding it still 1 after the edit shows
    // that it was carried over from the old entry and not reset.
    directory->GetHostEntry(0)->bReconnect = 1;
    directory->AppendHostEntry(Host("Second", kConnectionTcpIp));
    CConnectionWizardLauncher launcher(nullptr, *directory, hostCheck);
    bool nameLocked = false;
    // Runs inside RunWizard and takes the user's place, so the locals it captures by reference are
    // still alive. Its last press, Finish, ends the wizard and lets RunWizard return.
    launcher.SetOnOpen([&](CConnectionWizard& wizard) {
        CConnectionPage2& page = wizard.Page2();
        nameLocked = !page.Control<QLineEdit>(CConnectionPage2::kName)->isReadOnly() ? false : true;
        Type(page, CConnectionPage2::kPassword, "changed");
        wizard.PressButton(ui::PSBTN_NEXT);
        wizard.PressButton(ui::PSBTN_FINISH);
    });
    // Starts at page 1, the host's name and login, so one Next leads to the page with Finish.
    ASSERT_TRUE(launcher.RunWizard(1, "First"));
    EXPECT_TRUE(nameLocked);
    // Still two hosts: the edit replaces the entry. "First" was at index 0 and is now behind
    // "Second" at index 1.
    ASSERT_EQ(directory->GetHostCount(), 2);
    const tagHOSTENTRY* moved = directory->GetHostEntry(1);
    EXPECT_EQ(moved->Name, "First");
    EXPECT_EQ(moved->Password, "changed");
    EXPECT_STREQ(moved->Cameras[2].szCameraName, "First 3");
    EXPECT_EQ(moved->bReconnect, 1);
    // The wizard is over, so the launcher must no longer hand out a pointer to it.
    EXPECT_EQ(launcher.OpenWizard(), nullptr);
}

// Catches a wait ended by answers of other hosts, wrong rows or buttons,
// host-check mode left on when the page is left, cells stored at the wrong
// index, monitors not made for the second display, and a layout change that
// loses cameras. The last page is grabbed to PNG to be looked at.
TEST_F(ConnectionWizardTest, GroupThroughHostCheckAndLayout) {
    directory->AppendHostEntry(Host("North", kConnectionTcpIp, 6107, 4));
    directory->AppendHostEntry(Host("South With A Long Name", kConnectionTcpIp, 6107, 4));
    directory->AppendHostEntry(Host("Closed", kConnectionTcpIp));
    directory->AppendHostEntry(Host("Dialup", kConnectionModem));
    // Two displays, so that the group needs a monitor entry besides its main view.
    auto wizard = Open(0, false, 2);
    wizard->Create();
    wizard->Page1().CheckRadioButton(CConnectionPage1::kSingle, CConnectionPage1::kMultiple, CConnectionPage1::kMultiple);
    ASSERT_TRUE(wizard->PressButton(ui::PSBTN_NEXT));
    CConnectionPage4& hosts = wizard->Page4();
    ASSERT_EQ(wizard->GetActivePage(), &hosts);
    EXPECT_EQ(hosts.Lists().available.size(), 3u) << "modem hosts are no group members";
    EXPECT_FALSE(wizard->PressButton(ui::PSBTN_NEXT)) << "no name";
    Type(hosts, CConnectionPage4::kName, "Both");
    EXPECT_FALSE(wizard->PressButton(ui::PSBTN_NEXT)) << "no host";
    // The missing name is reported before the missing hosts, one message for each refused press.
    EXPECT_EQ(messages, (std::vector<std::string>{"Please enter Group Name.",
                                                  "Please select at least one destination host !"}));
    hosts.ClickButton(CConnectionPage4::kAddAll);
    ASSERT_EQ(hosts.Lists().chosen.size(), 3u);

    // One pass over the check page. nextEnabled also picks the status expected for the first row,
    // as Next needs at least one host that answered.
    struct Round {
        std::vector<std::pair<std::string, bool>> answers;
        bool nextEnabled;
    };
    // In the first round "Other" is not in the group and the second "North" repeats an answer
    // already given, so neither may count. If they did, "Other", "North" and "North" would make
    // three and end the wait before "Closed" has answered. In the second round no host can be
    // reached, so the way on stays shut.
    const Round rounds[] = {
        {{{"Other", true}, {"North", true}, {"North", false}, {"Closed", false}, {"South With A Long Name", true}},
         true},
        {{{"North", false}, {"Closed", false}, {"South With A Long Name", false}}, false},
    };
    for (const Round& round : rounds) {
        ASSERT_TRUE(wizard->PressButton(ui::PSBTN_NEXT));
        CConnectionPage5& check = wizard->Page5();
        ASSERT_EQ(wizard->GetActivePage(), &check);
        EXPECT_FALSE(Enabled(*wizard, ui::ID_WIZBACK));
        // The check starts from the event loop after Next has returned, so events must run before
        // answers are fed in.
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return hostCheck.active; }, 3000)) << "the check starts";
        for (const auto& [name, ok] : round.answers) {
            // Checked ahead of every answer, the last included, so the wait must end with the last
            // one and not earlier.
            EXPECT_FALSE(Enabled(*wizard, ui::ID_WIZBACK)) << "waiting";
            wizard->OnHostAnswer(name, ok);
        }
        auto* rows = check.Control<ui::ListCtrl>(CConnectionPage5::kStatus);
        ASSERT_EQ(rows->GetItemCount(), 3);
        EXPECT_EQ(rows->GetItemText(0, 0), round.nextEnabled ? "North" : "North");
        EXPECT_EQ(rows->GetItemText(0, 1), round.nextEnabled ? "Success" : "Failed");
        // Row 1 fails in both rounds although "South With A Long Name" succeeds in the first. It
        // therefore belongs to "Closed", the second of the three hosts to answer.
        EXPECT_EQ(rows->GetItemText(1, 1), "Failed");
        EXPECT_EQ(check.GetDlgItemText(CConnectionPage5::kProgress), "Press Next to continue...");
        EXPECT_TRUE(Enabled(*wizard, ui::ID_WIZBACK));
        EXPECT_EQ(Enabled(*wizard, ui::ID_WIZNEXT), round.nextEnabled);
        // The last round stays on the check page, from where the test goes on below.
        if (!round.nextEnabled) {
            break;
        }
        // Back leaves the check: host-check mode ends with it.
        ASSERT_TRUE(wizard->PressButton(ui::PSBTN_BACK));
        EXPECT_FALSE(hostCheck.active);
        EXPECT_EQ(wizard->GetActivePage(), &hosts);
    }
    // Next is disabled after a check in which every host failed. Going back and forward again
    // starts a new check, which needs all three answers once more.
    ASSERT_TRUE(wizard->PressButton(ui::PSBTN_BACK));
    ASSERT_TRUE(wizard->PressButton(ui::PSBTN_NEXT));
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return hostCheck.active; }, 3000));
    wizard->OnHostAnswer("North", true);
    wizard->OnHostAnswer("Closed", false);
    wizard->OnHostAnswer("South With A Long Name", true);
    ASSERT_TRUE(wizard->PressButton(ui::PSBTN_NEXT));
    EXPECT_FALSE(hostCheck.active) << "leaving the check page ends host-check mode";

    CConnectionPage6& layout = wizard->Page6();
    ASSERT_EQ(wizard->GetActivePage(), &layout);
    // The layout type is an index and not a number of cells: 9 stands for 16 cells here, while
    // SelectLayoutByCount takes the number itself.
    EXPECT_EQ(layout.SelectedLayoutType(), 9) << "a new group starts with 16 cells";
    CConnectionFullWnd& preview = layout.Preview();
    // Cells 0, 3 and 7 of an 8-cell layout, placed with the tool bar's Assign.
    layout.SelectLayoutByCount(8);
    // Camera numbers start at 0, so {"North", 3} is the last of its four cameras. The gaps between
    // the cells matter: were cells stored by position, they would come out as 0, 1 and 2 and not
    // 0, 3 and 7.
    const std::pair<int, std::pair<const char*, int>> placements[] = {
        {0, {"North", 0}}, {3, {"South With A Long Name", 2}}, {7, {"North", 3}}};
    for (const auto& [cell, camera] : placements) {
        preview.SelectCell(cell);
        layout.Tree().SelectItem(layout.FindCameraNode(camera.first, camera.second));
        // Assign names neither a cell nor a camera. It works on the selected cell and the selected
        // tree node, so both have to be set first.
        preview.OnCellCommand(CConnectionFullWnd::kCmdAssign);
    }
    EXPECT_FALSE(layout.DropNodeAt(layout.FindCameraNode("North", 0), QPoint(200, 10)))
        << "a placed camera cannot be placed twice";
    // Switching to 9 cells and back keeps every camera in its cell.
    layout.SelectLayoutByCount(9);
    layout.SelectLayoutByCount(8);
    // Cell 7 is the last of the 8-cell layout and holds camera 3 of "North".
    EXPECT_EQ(preview.Model().Cell(7).ID, 3);
    preview.SelectCell(3);
    // Lets pending layout and paint work finish, so that the picture shows the new selection.
    QCoreApplication::processEvents();
    const QImage shot = wizard->grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral("wizard-group-layout.png")));
    // The selected cell has its red frame.
    const CRect r = preview.Model().CellRect(3);
    // Samples the middle of the cell's left edge. The preview is grabbed by itself, not the whole
    // wizard, because CellRect counts from the preview's own corner.
    const QColor frame = preview.grab().toImage().pixelColor(r.left, r.top + r.Height() / 2);
    EXPECT_EQ(frame, QColor(255, 0, 0));

    ASSERT_TRUE(wizard->PressButton(ui::PSBTN_FINISH));
    const tagGROUPENTRY* group = directory->GetGroupEntryByName("Both");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->CameraView, 8);
    // Five of the eight cells are empty and get no entry, so an entry's place in Cells differs
    // from its Index.
    ASSERT_EQ(group->Cells.size(), 3u);
    EXPECT_EQ(group->Cells[0]->Index, 0);
    EXPECT_EQ(group->Cells[1]->Index, 3);
    EXPECT_EQ(group->Cells[1]->HostName, "South With A Long Name");
    EXPECT_EQ(group->Cells[2]->Index, 7);
    // Monitor ids count from 0. The second display has id 1 and is the one that gets an entry.
    ASSERT_EQ(group->Monitors.size(), 1u);
    EXPECT_EQ(group->Monitors[0]->MonitorID, 1);
}

// Catches dragged rows that do not move to the other list, land out of
// their order, or move when dropped back on their own list.
TEST_F(ConnectionWizardTest, DraggedHostRowsMoveToTheTopInTheirOrder) {
    // Single letters let a whole list be compared as one short string.
    for (const char* name : {"A", "B", "C"}) {
        directory->AppendHostEntry(Host(name, kConnectionTcpIp));
    }
    auto wizard = Open();
    wizard->Create();
    wizard->Page1().CheckRadioButton(CConnectionPage1::kSingle, CConnectionPage1::kMultiple, CConnectionPage1::kMultiple);
    ASSERT_TRUE(wizard->PressButton(ui::PSBTN_NEXT));
    CConnectionPage4& page = wizard->Page4();
    auto* available = page.Control<ui::ListCtrl>(CConnectionPage4::kAvailable);
    auto* chosen = page.Control<ui::ListCtrl>(CConnectionPage4::kChosen);
    QWidget* dropOn = nullptr;
    // The drop lands where the test says, as a user's release would.
    ui::SetDragResponder([&](const ui::DragRequest& request) {
        QMimeData mime;
        mime.setData(QString::fromStdString(request.format), request.data);
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(dropOn, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(dropOn, &drop);
        return drop.isAccepted();
    });
    // Selects the rows and then sends a press and a move to the source list. No release follows,
    // as the responder's drop stands in for it.
    const auto drag = [&](ui::ListCtrl* from, ui::ListCtrl* to, std::vector<int> rows) {
        // Rows left selected by an earlier drag would otherwise travel along.
        from->clearSelection();
        for (int row : rows) {
            from->topLevelItem(row)->setSelected(true);
        }
        dropOn = to->viewport();
        const QPoint at = from->visualItemRect(from->topLevelItem(rows[0])).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, from->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(from->viewport(), &press);
        // 40 pixels is well beyond Qt's default start distance of 10, so the move counts as a drag
        // and not as a shaky click.
        const QPoint far = at + QPoint(40, 0);
        // A move is caused by no button, hence NoButton, but the left one must be reported as held
        // for a drag to start.
        QMouseEvent move(QEvent::MouseMove, far, from->viewport()->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(from->viewport(), &move);
    };
    const auto names = [](const std::vector<wizard::HostRow>& rows) {
        std::string s;
        for (const auto& r : rows) {
            s += r.name;
        }
        return s;
    };
    // The hosts were appended as A, B, C, but the list begins with the last one, so rows 0 and 2
    // are C and A.
    drag(available, chosen, {0, 2}); // C and A
    EXPECT_EQ(names(page.Lists().chosen), "CA");
    EXPECT_EQ(names(page.Lists().available), "B");
    drag(chosen, chosen, {0}); // onto its own list: nothing
    EXPECT_EQ(names(page.Lists().chosen), "CA");
    // Row 1 of "CA" is A. Placed on top of B it gives "AB", where adding it at the end would give
    // "BA".
    drag(chosen, available, {1});
    EXPECT_EQ(names(page.Lists().available), "AB");
    // The responder refers to dropOn, a local of this test, so it must be gone before the test
    // returns.
    ui::SetDragResponder({});
}

} // namespace

namespace {

// Adds nothing to the fixture and gives the test below a suite name of its own.
class GroupEditTest : public ConnectionWizardTest {};

} // namespace

// Catches a Finish on an edited group that left the directory meanwhile
// which does nothing and says nothing.
TEST_F(GroupEditTest, FinishOnAGroupDeletedMeanwhileSaysWhy) {
    directory->AppendHostEntry(Host("North", kConnectionTcpIp, 6107, 4));
    auto group = std::make_unique<tagGROUPENTRY>();
    group->Name = "Yard";
    group->CameraView = 4;
    auto cell = std::make_unique<tagCAMERAENTRY>();
    cell->Index = 0;
    cell->HostName = "North";
    cell->ID = 1;
    group->Cells.push_back(std::move(cell));
    directory->AppendGroupEntry(std::move(group));
    CConnectionWizardLauncher launcher(nullptr, *directory, hostCheck);
    // Starts as true so that a callback which stops early, before Finish is pressed, fails the
    // check at the end.
    bool finished = true;
    launcher.SetOnOpen([&](CConnectionWizard& wizard) {
        // A failed ASSERT leaves just this callback, not the test, and RunWizard then carries on.
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return hostCheck.active; }, 3000));
        wizard.OnHostAnswer("North", true);
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        ASSERT_EQ(wizard.GetActivePage(), &wizard.Page6());
        // Deleted on the last page, after the wizard has opened the group and before it stores it.
        directory->DeleteEntry("Yard");
        finished = wizard.PressButton(ui::PSBTN_FINISH);
        // The refused Finish leaves the wizard open, so Cancel is needed for RunWizard to return.
        wizard.PressButton(ui::PSBTN_CANCEL);
    });
    // Editing starts on the group's host page, so the first Next already leads to the host check.
    EXPECT_FALSE(launcher.RunWizard(wizard::kPageGroupHosts, "Yard"));
    EXPECT_FALSE(finished);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"Yard\" no longer exists"), std::string::npos) << messages[0];
    EXPECT_EQ(directory->GetGroupEntryByName("Yard"), nullptr) << "nothing saved";
}
