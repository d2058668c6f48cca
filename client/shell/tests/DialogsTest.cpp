/*
 * Drives the login, change-password and scan-progress dialogs through their controls and checks
 * what they leave on screen, in the settings and in the password global. The fixture gives each
 * test fresh settings and an empty password, and collects message boxes in a list instead of
 * showing them. Most tests open a dialog with Create and click its buttons, so its state can be
 * checked between clicks; DoModal is used only where the dialog must end by itself.
 */
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "client/shell/AppGlobals.h"
#include "client/shell/AppServices.h"
#include "client/shell/ChangePassDlg.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/RecStartDlg.h"
#include "client/shell/StartupPassword.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        apptest::ResetSettings();
        // The password also lives in this global, which is cleared separately from the settings.
        g_strPassword.clear();
        // Answers every box with OK at once, so an error box cannot hold up a test, and keeps the
        // request for checking.
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& request) {
            boxes.push_back(request);
            return ui::IDOK;
        });
    }
    void TearDown() override {
        // The responder captures this fixture, so it must go before the fixture does.
        ui::SetMessageBoxResponder({});
        apptest::ResetSettings();
        g_strPassword.clear();
    }
    std::vector<ui::MessageBoxRequest> boxes;
};

class ScanDouble : public IRecManager {
public:
    bool GetScanProgress(int& out) override {
        out = percent;
        // Over from the poll numbered pollsUntilOver on: with 2, the first poll returns false and
        // the second true.
        return ++polls >= pollsUntilOver;
    }
    bool WaitForThreadEnd(uint32_t) override { return true; }
    int percent = 0;
    int polls = 0;
    int pollsUntilOver = 1;
};

} // namespace

// Catches a login dialog that shows itself with no password set.
TEST_F(Dialogs, LoginWithoutPasswordEndsAtOnce) {
    CLoginDlg dialog;
    // Nobody clicks here, so DoModal returns only if the dialog ends itself.
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_TRUE(boxes.empty());
}

// Catches the try count: the second wrong password must not end the dialog,
// the third must, with "Invalid Password." each time; a plain stored password
// of an earlier version is accepted when typed exactly.
TEST_F(Dialogs, LoginThreeTries) {
    RegSetString(g_strSettingsKey, kSettingPassword, "Plain");
    CLoginDlg dialog;
    dialog.Create();
    auto* edit = dialog.Control<QLineEdit>(CLoginDlg::kEditPassword);
    EXPECT_EQ(edit->maxLength(), 100);
    for (int i = 0; i < 2; ++i) {
        // Differs from the stored password only in case, so this also shows that the comparison is
        // case-sensitive.
        edit->setText("plain");
        dialog.ClickButton(ui::kIdOk);
    }
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Invalid Password.");
    EXPECT_EQ(boxes[0].caption, "Password");
    EXPECT_EQ(boxes[0].type, ui::MB_OK | ui::MB_ICONSTOP);
    // Two wrong tries are used up; the third is right and must still be accepted.
    edit->setText("Plain");
    dialog.ClickButton(ui::kIdOk);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), ui::IDOK);

    // A new dialog starts its own count, so it takes three wrong entries of its own to end with
    // IDCANCEL.
    CLoginDlg again;
    again.Create();
    for (int i = 0; i < 3; ++i) {
        again.SetDlgItemText(CLoginDlg::kEditPassword, "nope");
        again.ClickButton(ui::kIdOk);
    }
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(again.result(), ui::IDCANCEL);
}

// Catches the change dialog's first password: old field not disabled, more
// than 12 characters typed, or a stored form that is not a digest record.
TEST_F(Dialogs, ChangePasswordFirstTimeAndLimit) {
    CChangePassDlg dialog;
    dialog.Create();
    EXPECT_FALSE(dialog.GetDlgItem(CChangePassDlg::kEditOld)->isEnabled());
    auto* fresh = dialog.Control<QLineEdit>(CChangePassDlg::kEditNew);
    // Types 16 letters as key events, as a user would; only the first 12 may stay.
    QTest::keyClicks(fresh, "abcdefghijklmnop");
    EXPECT_EQ(fresh->text().toStdString(), "abcdefghijkl");
    dialog.SetDlgItemText(CChangePassDlg::kEditRepeat, "abcdefghijkl");
    dialog.ClickButton(ui::kIdOk);
    EXPECT_FALSE(dialog.isVisible());
    const std::string stored = RegGetString(g_strSettingsKey, kSettingPassword, "");
    EXPECT_TRUE(IsPasswordRecord(stored));
    // The global must hold the same record as the settings, not the typed text.
    EXPECT_EQ(g_strPassword, stored);
    EXPECT_TRUE(CheckPassword("abcdefghijkl", stored));
}

// Catches a plain password of an earlier version that survives a change, the
// two error messages, and an empty new password that does not remove the
// protection.
TEST_F(Dialogs, ChangeReplacesPlainAndEmptyRemoves) {
    RegSetString(g_strSettingsKey, kSettingPassword, "OldPlain");
    g_strPassword = "OldPlain";
    {
        CChangePassDlg dialog;
        dialog.Create();
        EXPECT_TRUE(dialog.GetDlgItem(CChangePassDlg::kEditOld)->isEnabled());
        // Wrong by case only, which gives the first box. The old password is then corrected, but
        // the new one and its repeat differ by case, which gives the second.
        dialog.SetDlgItemText(CChangePassDlg::kEditOld, "oldplain");
        dialog.ClickButton(ui::kIdOk);
        dialog.SetDlgItemText(CChangePassDlg::kEditOld, "OldPlain");
        dialog.SetDlgItemText(CChangePassDlg::kEditNew, "Next");
        dialog.SetDlgItemText(CChangePassDlg::kEditRepeat, "next");
        dialog.ClickButton(ui::kIdOk);
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, "Password is invalid!");
        EXPECT_EQ(boxes[1].text, "New Password does not match!");
        EXPECT_EQ(boxes[1].caption, "Change Password");
        // Neither refused attempt may have touched the stored password.
        EXPECT_EQ(RegGetString(g_strSettingsKey, kSettingPassword, ""), "OldPlain");
        dialog.SetDlgItemText(CChangePassDlg::kEditRepeat, "Next");
        dialog.ClickButton(ui::kIdOk);
        EXPECT_FALSE(dialog.isVisible());
    }
    const std::string stored = RegGetString(g_strSettingsKey, kSettingPassword, "");
    // The old plain text must not survive even as part of the new value.
    EXPECT_EQ(stored.find("OldPlain"), std::string::npos);
    EXPECT_TRUE(CheckPassword("Next", stored));

    CChangePassDlg dialog;
    dialog.Create();
    // Only the old password is filled in; the two empty new fields match each other and so ask for
    // removal.
    dialog.SetDlgItemText(CChangePassDlg::kEditOld, "Next");
    dialog.ClickButton(ui::kIdOk);
    // The default "x" tells a stored empty value from a missing one, which would read back as "x".
    EXPECT_EQ(RegGetString(g_strSettingsKey, kSettingPassword, "x"), "");
    EXPECT_EQ(g_strPassword, "");
    // With the protection gone, login must end by itself again, as it does when no password was
    // set.
    CLoginDlg login;
    EXPECT_EQ(login.DoModal(), ui::IDOK);
}

// Catches the progress dialog's texts by mode and a poll that does not show the
// percentage before the dialog ends.
TEST_F(Dialogs, RecStartModesAndPolling) {
    const struct {
        int mode;
        const char* title;
        const char* status;
    } cases[] = {
        {0, nullptr, "Indexing recordings."},
        {1, "Express reindexing.", ""},
        {2, "Loading recordings.", ""},
    };
    for (const auto& c : cases) {
        ScanDouble scan;
        scan.percent = 37;
        // The second poll ends the dialog, which leaves a gap after the first in which the
        // percentage can be read.
        scan.pollsUntilOver = 2;
        CRecStartDlg dialog(c.mode, &scan);
        dialog.Create();
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.title ? c.title : g_strProductName);
        EXPECT_EQ(dialog.GetDlgItemText(CRecStartDlg::kStaticStatus), c.status);
        EXPECT_NE(dialog.GetDlgItem(CRecStartDlg::kAnimationBusy), nullptr);
        // Stops right after the first poll; the timeout turns a dialog that never polls into a
        // failure instead of a hang.
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return scan.polls == 1; }, 3000));
        EXPECT_EQ(dialog.GetDlgItemText(CRecStartDlg::kStaticPercent), "37% complete");
        EXPECT_EQ(dialog.Control<QProgressBar>(CRecStartDlg::kProgressScan)->value(), 37);
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return !dialog.isVisible(); }, 3000));
        EXPECT_EQ(dialog.result(), ui::IDOK);
    }
}
