/*
 * Translates a Qt slider's signals into scroll codes with positions, for scroll bars and sliders
 * alike.
 */
#include "ui/ScrollNotices.h"

#include <QAbstractSlider>

namespace ui {

void ConnectScrollNotices(QAbstractSlider& control, QObject* context, std::function<void(int code, int position)> notice)
{
    QAbstractSlider* slider = &control;
    // When actionTriggered is raised the slider position already holds where
    // the action leads; the value follows after.
    QObject::connect(slider, &QAbstractSlider::actionTriggered, context, [slider, notice](int action) {
        // -1 never reaches notice: the cases that set no code return by themselves.
        int code = -1;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            code = SB_LINEDOWN;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGEUP;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = SB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = SB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            // A drag gets no SB_ENDSCROLL here, since it goes on until sliderReleased.
            notice(SB_THUMBTRACK, slider->sliderPosition());
            return;
        default:
            return;
        }
        notice(code, slider->sliderPosition());
        // Read again, because notice may have moved the slider: if a step leads to 5 and the owner
        // sets 3, the end notice carries 3.
        notice(SB_ENDSCROLL, slider->sliderPosition());
    });
    QObject::connect(slider, &QAbstractSlider::sliderReleased, context, [slider, notice] {
        notice(SB_THUMBPOSITION, slider->sliderPosition());
        notice(SB_ENDSCROLL, slider->sliderPosition());
    });
}

} // namespace ui
