#pragma once

#include "ui/PropertySheet.h"

namespace ui {
class Dialog;
}

// A property sheet that lives inside a dialog as its tab area: the dialog's
// own OK and Cancel stand for the sheet's, so the sheet's buttons are hidden
// and Enter or Escape in a page reach the dialog.
class CSettingsSheet : public ui::PropertySheet {
public:
    explicit CSettingsSheet(ui::Dialog& owner);

    void accept() override;
    void reject() override;

private:
    ui::Dialog& m_owner;
};
