#pragma once

#include "ui/Dialog.h"

// The about box: product title and version.
class CAboutDlg : public ui::Dialog {
public:
    static constexpr int kStaticTitle = 1001;
    explicit CAboutDlg(QWidget* parent = nullptr);
};
