/*
 * Passes settings straight to QSpinBox, which holds range, value and step, so there is no second
 * copy.
 */
#include "ui/SpinCtrl.h"

namespace ui {

SpinCtrl::SpinCtrl(QWidget* parent) : ControlBase<QSpinBox>(parent) {}

void SpinCtrl::SetRange(int minimum, int maximum)
{
    setRange(minimum, maximum);
}

void SpinCtrl::GetRange(int& minimum, int& maximum) const
{
    // this-> is needed because the parameters hide the functions of the same name.
    minimum = this->minimum();
    maximum = this->maximum();
}

void SpinCtrl::SetPos(int position)
{
    setValue(position);
}

void SpinCtrl::SetStep(int step)
{
    setSingleStep(step);
}

void SpinCtrl::SetWrap(bool wrap)
{
    setWrapping(wrap);
}

} // namespace ui
