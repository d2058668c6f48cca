/*
 * Lets the user set, change or clear the program's password. The constructor lays out three masked
 * fields, OnInitDialog chooses where typing starts, and OnOK checks the entries against
 * g_strPassword before it writes the new record to the settings and to that global. A refused
 * entry leaves the dialog open with the field to retype selected.
 */
#include "client/app/ChangePassDlg.h"

#include "client/app/AppGlobals.h"
#include "client/app/PasswordChange.h"
#include "client/app/StartupPassword.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// The login dialog cuts its input at the same 99. The two limits must agree, or a longer password
// set here would no longer match there.
constexpr size_t kMaxTypedChars = 99;
constexpr uint32_t kCaptionString = 220;
} // namespace

CChangePassDlg::CChangePassDlg(QWidget* parent) : ui::Dialog(133, parent) {
    setWindowTitle(QStringLiteral("Change Password"));
    auto* layout = new QGridLayout(this);
    const std::pair<int, const char*> rows[] = {
        {kEditOld, "Old Password:"}, {kEditNew, "New Password:"}, {kEditRepeat, "Re-enter New Password:"}};
    int row = 0;
    for (const auto& [id, label] : rows) {
        layout->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        QLineEdit* edit = AddEdit(id, kMaxChars);
        edit->setEchoMode(QLineEdit::Password);
        layout->addWidget(edit, row++, 1);
    }
    layout->addWidget(
        new QLabel(QStringLiteral("Caution:  If you lose or forget the password, it cannot be \n"
                                  "recovered. Remember that password is case-sensitive."),
                   this),
        row++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AddButton(ui::kIdOk, "OK"));
    buttons->addWidget(AddButton(ui::kIdCancel, "Cancel"));
    layout->addLayout(buttons, row, 0, 1, 2);
}

bool CChangePassDlg::OnInitDialog() {
    for (const int id : {kEditOld, kEditNew, kEditRepeat}) {
        Control<QLineEdit>(id)->setMaxLength(kMaxChars);
    }
    // An empty g_strPassword means there is no old password to ask for. The disabled field stays
    // blank, so OnOK hands the check an empty old text.
    if (g_strPassword.empty()) {
        Control<QLineEdit>(kEditOld)->setEnabled(false);
        Control<QLineEdit>(kEditNew)->setFocus();
    } else {
        Control<QLineEdit>(kEditOld)->setFocus();
    }
    return false;
}

void CChangePassDlg::OnOK() {
    const std::string oldText = GetDlgItemText(kEditOld).substr(0, kMaxTypedChars);
    const std::string newText = GetDlgItemText(kEditNew).substr(0, kMaxTypedChars);
    const std::string repeated = GetDlgItemText(kEditRepeat).substr(0, kMaxTypedChars);
    const std::string caption = ui::LoadString(kCaptionString);
    // Both refusals return before anything is stored, so the old password stays in force until a
    // later OK is accepted.
    switch (CheckPasswordChange(oldText, newText, repeated, g_strPassword)) {
    case PasswordChangeCheck::InvalidOld: {
        ui::MessageBox(this, "Password is invalid!", caption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        auto* edit = Control<QLineEdit>(kEditOld);
        edit->setFocus();
        edit->selectAll();
        return;
    }
    case PasswordChangeCheck::Mismatch: {
        ui::MessageBox(this, "New Password does not match!", caption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        auto* edit = Control<QLineEdit>(kEditRepeat);
        edit->setFocus();
        edit->selectAll();
        return;
    }
    case PasswordChangeCheck::Accepted:
        break;
    }
    const std::string stored = MakePasswordRecord(newText);
    // An empty record is a failure only if something was typed. With an empty new password the
    // code goes on, and an empty stored record is what makes the login dialog pass without asking.
    if (!newText.empty() && stored.empty()) {
        // No random salt to be had: keep the old password rather than drop it.
        return;
    }
    RegSetString(g_strSettingsKey, kSettingPassword, stored);
    // The running program uses the new form even when the write failed.
    g_strPassword = stored;
    EndDialog(ui::IDOK);
}
