#pragma once

#include "ui/ControlBase.h"

#include <QSpinBox>

namespace ui {

// A number field with up and down arrows. Any change of its value reaches
// the owner's OnNotify(id, UDN_DELTAPOS).
class SpinCtrl : public ControlBase<QSpinBox> {
public:
    explicit SpinCtrl(QWidget* parent = nullptr);

    void SetRange(int minimum, int maximum);
    void GetRange(int& minimum, int& maximum) const;
    // Clamped into the range.
    void SetPos(int position);
    int GetPos() const { return value(); }
    // How far one arrow press moves.
    void SetStep(int step);
    // Pressing past one end carries on from the other.
    void SetWrap(bool wrap);
};

} // namespace ui
