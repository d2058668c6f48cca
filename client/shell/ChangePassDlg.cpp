/*
 * Checks three typed passwords and replaces the program password's stored record. OnInitDialog
 * decides from g_strPassword whether an old password has to be typed; OnOK checks the fields
 * against it, turns the new text into a record and puts that into both the settings and
 * g_strPassword. A refused entry leaves the dialog open with the focus on the field to correct.
 */
#include "client/shell/ChangePassDlg.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "client/shell/AppGlobals.h"
#include "client/shell/PasswordChange.h"
#include "client/shell/StartupPassword.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

namespace {
constexpr size_t kMaxTypedChars = 99;
constexpr uint32_t kCaptionString = 220;
} // namespace

CChangePassDlg::CChangePassDlg(QWidget* parent) : ui::Dialog(133, parent) {
    SetWindowText("Change Password");
    auto* layout = new ui::FormLayout(this);
    const std::pair<int, const char*> rows[] = {
        {kEditOld, "Old Password:"}, {kEditNew, "New Password:"}, {kEditRepeat, "Re-enter New Password:"}};
    for (const auto& [id, label] : rows) {
        ui::Edit* edit = AddEdit(id, kMaxChars);
        edit->SetPasswordMode(true);
        layout->AddRow(label, edit);
    }
    layout->AddRow(AddStatic(0, "Caution:  If you lose or forget the password, it cannot be \n"
                                "recovered. Remember that password is case-sensitive."));
    layout->AddRow(ui::ButtonRow({AddButton(ui::kIdOk, "OK"), AddButton(ui::kIdCancel, "Cancel")}));
    ui::FixSizeToLayout(this);
}

bool CChangePassDlg::OnInitDialog() {
    for (const int id : {kEditOld, kEditNew, kEditRepeat}) {
        Control<ui::Edit>(id)->SetLimitText(kMaxChars);
    }
    // With no password set there is nothing to compare, so the old field is disabled and typing
    // starts at the new one.
    if (g_strPassword.empty()) {
        EnableDlgItem(kEditOld, false);
        Control<ui::Edit>(kEditNew)->SetFocus();
    } else {
        Control<ui::Edit>(kEditOld)->SetFocus();
    }
    return false;
}

void CChangePassDlg::OnOK() {
    // The fields already stop at kMaxChars, 12 characters, so this cut to 99 matters only if that
    // limit is raised. CLoginDlg cuts its text at the same length, and both must agree for a long
    // password to match.
    const std::string oldText = GetDlgItemText(kEditOld).substr(0, kMaxTypedChars);
    const std::string newText = GetDlgItemText(kEditNew).substr(0, kMaxTypedChars);
    const std::string repeated = GetDlgItemText(kEditRepeat).substr(0, kMaxTypedChars);
    const std::string caption = ui::LoadString(kCaptionString);
    switch (CheckPasswordChange(oldText, newText, repeated, g_strPassword)) {
    case PasswordChangeCheck::InvalidOld: {
        ui::MessageBox(this, "Password is invalid!", caption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        GotoDlgCtrl(kEditOld);
        return;
    }
    case PasswordChangeCheck::Mismatch: {
        ui::MessageBox(this, "New Password does not match!", caption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        GotoDlgCtrl(kEditRepeat);
        return;
    }
    case PasswordChangeCheck::Accepted:
        break;
    }
    const std::string stored = MakePasswordRecord(newText);
    // An empty new text may give an empty record: that is how the password is removed.
    if (!newText.empty() && stored.empty()) {
        // No random salt to be had: keep the old password rather than drop it.
        return;
    }
    RegSetString(g_strSettingsKey, kSettingPassword, stored);
    // The running program uses the new form even when the write failed.
    g_strPassword = stored;
    EndDialog(ui::IDOK);
}
