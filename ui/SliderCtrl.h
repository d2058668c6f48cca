#pragma once

#include "ui/ControlBase.h"

#include <QSlider>

namespace ui {

// A slider (track bar), horizontal unless made vertical. The user's moves
// reach the owner's OnScroll(id, code, position) with the scroll codes of
// ScrollNotices.h; any change of position, by code too, also reaches
// OnNotify(id, TB_POSITIONCHANGED).
class SliderCtrl : public ControlBase<QSlider> {
public:
    explicit SliderCtrl(bool vertical = false, QWidget* parent = nullptr);

    void SetRange(int minimum, int maximum);
    int GetRangeMin() const { return minimum(); }
    int GetRangeMax() const { return maximum(); }
    // Clamped into the range.
    void SetPos(int position);
    int GetPos() const { return value(); }
    // The step of the arrow keys, and of Page Up / Page Down and clicks on the track.
    void SetLineSize(int size);
    void SetPageSize(int size);
    int GetLineSize() const { return singleStep(); }
    int GetPageSize() const { return pageStep(); }
    // Tick marks every frequency positions (0: none).
    void SetTicFreq(int frequency);

protected:
    // Page Down moves towards the maximum and Page Up towards the minimum,
    // as on the product's sliders (Qt has them the other way round).
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace ui
