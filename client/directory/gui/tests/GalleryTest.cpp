/*
 * Walks through the connection wizard, the export wizard and the download dialog and saves a
 * picture of each stage. The three share one directory with two hosts, and both wizards end with
 * Cancel. Each stage must open before the next can be reached, so a page that fails to appear
 * stops the walk at its place. What the pictures look like is left to a person, while the test
 * checks just that the stages are reached and the files written.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/gui/DownloadConnectionList.h"
#include "client/directory/gui/ExportConSheet.h"
#include "client/directory/gui/WizardGroupPages.h"
#include "client/directory/gui/WizardHostPages.h"
#include "client/directory/gui/tests/GuiTestSupport.h"

namespace {

// Grabs every page of the directory's windows to PNG (directory-gallery/) so
// that a person can look at them in one place.
class GalleryTest : public DirectoryGuiTest {
protected:
    // Works relative to the current directory. mkpath also succeeds when the folder exists, and an
    // older picture of the same name is overwritten.
    static void Save(QWidget& window, const std::string& name) {
        QDir().mkpath(QStringLiteral("directory-gallery"));
        // Pending layout and paint events run first, so that the grab shows the finished page.
        QCoreApplication::processEvents();
        // EXPECT and not ASSERT, so one picture that cannot be written does not stop the others.
        EXPECT_TRUE(window.grab().save(QString::fromStdString("directory-gallery/" + name + ".png")));
    }
};

// Catches a page that cannot be shown (its set-up fails) on the way through.
TEST_F(GalleryTest, EveryPageShows) {
    CConnectionEntryMngr directory(true);
    directory.AppendHostEntry(Host("North Entrance", kConnectionTcpIp, 6107, 4));
    directory.AppendHostEntry(Host("South", kConnectionTcpIp, 6107, 2));
    ScriptedHostCheck check;
    {
        CConnectionWizard::Options options;
        options.newHostLogin = "OVERSEERCHIEF";
        CConnectionWizard wizard(directory, check, options);
        wizard.Create();
        Save(wizard, "wizard-0-choice");
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        Save(wizard, "wizard-1-host");
        // Page 1 refuses Next until its fields are valid, so they are filled in once its untouched
        // state has been saved.
        wizard.Page2().SetDlgItemText(CConnectionPage2::kName, "Yard");
        wizard.Page2().SetDlgItemText(CConnectionPage2::kPhone, "10.0.0.1");
        wizard.Page2().SetDlgItemText(CConnectionPage2::kPassword, "pw");
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        Save(wizard, "wizard-2-compression");
        // Two steps back lead to page 0, where the same wizard switches to the group branch. The
        // host was never finished, so it is not stored.
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_BACK));
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_BACK));
        wizard.Page1().CheckRadioButton(CConnectionPage1::kSingle, CConnectionPage1::kMultiple,
                                        CConnectionPage1::kMultiple);
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        wizard.Page4().SetDlgItemText(CConnectionPage4::kName, "Both");
        wizard.Page4().ClickButton(CConnectionPage4::kAddAll);
        Save(wizard, "wizard-3-group-hosts");
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        // The check begins after Next has returned, and answers make sense only once it is active.
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return check.active; }, 3000));
        wizard.OnHostAnswer("North Entrance", true);
        // One success and one failure put both states into the picture, and the one success is
        // enough for Next.
        wizard.OnHostAnswer("South", false);
        Save(wizard, "wizard-4-host-check");
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        CConnectionPage6& layout = wizard.Page6();
        layout.Preview().SelectCell(0);
        layout.Preview().OnCellCommand(CConnectionFullWnd::kCmdAssign);
        Save(wizard, "wizard-5-layout");
        // Ends the wizard without storing the group, so the export pages below list just the two
        // hosts.
        wizard.PressButton(ui::PSBTN_CANCEL);
    }
    {
        CExportConSheet sheet(directory);
        sheet.Create();
        Save(sheet, "export-1-profile");
        ASSERT_TRUE(sheet.PressButton(ui::PSBTN_NEXT));
        sheet.Page2().ClickButton(CExpConPage2::kAddAll);
        Save(sheet, "export-2-connections");
        ASSERT_TRUE(sheet.PressButton(ui::PSBTN_NEXT));
        Save(sheet, "export-3-security");
        sheet.PressButton(ui::PSBTN_CANCEL);
    }
    {
        CDownloadConnectionList dialog(directory, {});
        dialog.Create();
        dialog.SetDlgItemText(CDownloadConnectionList::kLocation, "lists");
        dialog.SetDlgItemText(CDownloadConnectionList::kUser, "guard7");
        dialog.ClickButton(ui::kIdOk);
        // Waits for the download to end, not for it to succeed. The picture shows the status lines
        // of whatever outcome it had.
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return !dialog.IsDownloading(); }, 10000));
        Save(dialog, "download");
    }
    directory.RemoveAll();
}

} // namespace
