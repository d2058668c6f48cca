/*
 * Declares the password dialog, which picks its first field in OnInitDialog and acts on the typed
 * text in OnOK.
 */
#pragma once

#include "ui/Dialog.h"

// Sets, changes or removes the program password.
class CChangePassDlg : public ui::Dialog {
public:
    static constexpr int kEditOld = 1062;
    static constexpr int kEditNew = 1063;
    static constexpr int kEditRepeat = 1064;
    static constexpr int kMaxChars = 12;

    explicit CChangePassDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};
