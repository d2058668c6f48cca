/*
 * Sets a progress bar's range and position, keeping both in order.
 */
#include "ui/ProgressCtrl.h"

#include <algorithm>

namespace ui {

ProgressCtrl::ProgressCtrl(QWidget* parent) : ControlBase<QProgressBar>(parent)
{
    setTextVisible(false);
}

void ProgressCtrl::SetRange(int minimum, int maximum)
{
    setRange(minimum, std::max(minimum, maximum));
    setValue(minimum);
}

int ProgressCtrl::SetPos(int position)
{
    const int before = value();
    // Qt ignores a value outside the range, so 150 in 0 to 100 is set as 100.
    setValue(std::clamp(position, minimum(), maximum()));
    return before;
}

} // namespace ui
