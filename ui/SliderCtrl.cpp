/*
 * Gives QSlider the names the windows use and swaps the direction of the paging keys, leaving
 * range, value and steps in Qt's own fields.
 */
#include "ui/SliderCtrl.h"

#include <QKeyEvent>

namespace ui {

SliderCtrl::SliderCtrl(bool vertical, QWidget* parent)
    : ControlBase<QSlider>(vertical ? Qt::Vertical : Qt::Horizontal, parent)
{
}

void SliderCtrl::SetRange(int minimum, int maximum)
{
    setRange(minimum, maximum);
}

void SliderCtrl::SetPos(int position)
{
    setValue(position);
}

void SliderCtrl::SetLineSize(int size)
{
    setSingleStep(size);
}

void SliderCtrl::SetPageSize(int size)
{
    setPageStep(size);
}

void SliderCtrl::SetTicFreq(int frequency)
{
    setTickInterval(frequency);
    setTickPosition(frequency > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
}

void SliderCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp) {
        // triggerAction raises actionTriggered as a user's move does, which setValue would not;
        // returning afterwards keeps Qt from paging a second time.
        triggerAction(event->key() == Qt::Key_PageDown ? SliderPageStepAdd : SliderPageStepSub);
        event->accept();
        return;
    }
    QSlider::keyPressEvent(event);
}

} // namespace ui
