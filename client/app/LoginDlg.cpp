/*
 * Asks for the password and reports the outcome through the dialog's result: IDOK to go on,
 * IDCANCEL after too many wrong entries. OnInitDialog reads the stored record once, and OnOK
 * checks each entry against that copy.
 */
#include "client/app/LoginDlg.h"

#include "client/app/StartupPassword.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "ui/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace {
constexpr size_t kMaxTypedChars = 99;
}

CLoginDlg::CLoginDlg(QWidget* parent) : ui::Dialog(138, parent) {
    setWindowTitle(QStringLiteral("Login"));
    auto* layout = new QGridLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    layout->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(QStringLiteral("Please enter password to login"), this), 0, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Password"), this), 1, 1);
    QLineEdit* edit = AddEdit(kEditPassword, 100);
    edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(edit, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AddButton(ui::kIdOk, "OK"));
    buttons->addWidget(AddButton(ui::kIdCancel, "Cancel"));
    layout->addLayout(buttons, 2, 0, 1, 3);
}

bool CLoginDlg::OnInitDialog() {
    auto* edit = Control<QLineEdit>(kEditPassword);
    edit->setMaxLength(100);
    edit->setFocus();
    m_nTries = 0;
    m_strPassword = RegGetString(g_strSettingsKey, kSettingPassword, "");
    // Without a stored record there is nothing to check, so the dialog ends with IDOK before the
    // user types.
    if (m_strPassword.empty()) {
        EndDialog(ui::IDOK);
    }
    return false;
}

void CLoginDlg::OnOK() {
    // The field takes 100 characters but only the first 99 bytes count: a 100-letter ASCII entry
    // is checked without its last letter, just as the change dialog cut it.
    const std::string typed = GetDlgItemText(kEditPassword).substr(0, kMaxTypedChars);
    if (CheckPassword(typed, m_strPassword)) {
        EndDialog(ui::IDOK);
        return;
    }
    ui::MessageBox(this, "Invalid Password.", "Password", ui::MB_OK | ui::MB_ICONSTOP);
    ++m_nTries;
    auto* edit = Control<QLineEdit>(kEditPassword);
    edit->setFocus();
    edit->selectAll();
    // Tested after the message, so the last allowed failure is still reported before the dialog
    // ends with IDCANCEL.
    if (m_nTries >= kMaxTries) {
        EndDialog(ui::IDCANCEL);
    }
}
