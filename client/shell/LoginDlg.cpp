/*
 * Asks for the program password before start-up goes on. OnInitDialog loads the stored record and
 * ends the dialog when there is none; OnOK compares the typed text with it and counts the
 * failures. The third failure ends the dialog with cancel, which the application takes as a reason
 * not to start.
 */
#include "client/shell/LoginDlg.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "client/shell/StartupPassword.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"

namespace {
constexpr size_t kMaxTypedChars = 99;
}

CLoginDlg::CLoginDlg(QWidget* parent) : ui::Dialog(138, parent) {
    SetWindowText("Login");
    auto* layout = new ui::GridLayout(this);
    ui::Static* picture = AddStatic(0, "");
    picture->SetIcon(ui::Static::Icon::Warning);
    layout->Add(picture, 0, 0, 2, 1, ui::Align::Top);
    layout->Add(AddStatic(0, "Please enter password to login"), 0, 1, 1, 2);
    layout->Add(AddStatic(0, "Password"), 1, 1);
    ui::Edit* edit = AddEdit(kEditPassword, 100);
    edit->SetPasswordMode(true);
    layout->Add(edit, 1, 2);
    layout->SetColumnStretch(2, 1);
    layout->AddLayout(ui::ButtonRow({AddButton(ui::kIdOk, "OK"), AddButton(ui::kIdCancel, "Cancel")}), 2, 0, 1, 3);
    ui::FixSizeToLayout(this);
}

bool CLoginDlg::OnInitDialog() {
    auto* edit = Control<ui::Edit>(kEditPassword);
    edit->SetLimitText(100);
    edit->SetFocus();
    m_nTries = 0;
    m_strPassword = RegGetString(g_strSettingsKey, kSettingPassword, "");
    if (m_strPassword.empty()) {
        EndDialog(ui::IDOK);
    }
    return false;
}

void CLoginDlg::OnOK() {
    // Cut to the same 99 characters as in CChangePassDlg, one fewer than the field accepts.
    const std::string typed = GetDlgItemText(kEditPassword).substr(0, kMaxTypedChars);
    if (CheckPassword(typed, m_strPassword)) {
        EndDialog(ui::IDOK);
        return;
    }
    ui::MessageBox(this, "Invalid Password.", "Password", ui::MB_OK | ui::MB_ICONSTOP);
    ++m_nTries;
    GotoDlgCtrl(kEditPassword);
    // Tested after the message, so the third failure is still reported before the dialog closes.
    if (m_nTries >= kMaxTries) {
        EndDialog(ui::IDCANCEL);
    }
}
