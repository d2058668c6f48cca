#pragma once

#include "ui/Dialog.h"

// Asks for the program password; three tries. Ends with OK at once when no
// password is set.
class CLoginDlg : public ui::Dialog {
public:
    static constexpr int kEditPassword = 1067;
    static constexpr int kMaxTries = 3;

    explicit CLoginDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::string m_strPassword;
    int m_nTries = 0;
};
