#pragma once

#include "ui/ControlBase.h"

#include <QProgressBar>

namespace ui {

// A progress bar, without a percentage text of its own (the product's
// dialogs show their own).
class ProgressCtrl : public ControlBase<QProgressBar> {
public:
    explicit ProgressCtrl(QWidget* parent = nullptr);

    void SetRange(int minimum, int maximum);
    // Clamped into the range; returns the position before.
    int SetPos(int position);
    int GetPos() const { return value(); }
};

} // namespace ui
