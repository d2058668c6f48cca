#pragma once

#include "ui/ControlBase.h"

#include <QScrollBar>

namespace ui {

// A scroll bar control. As the product's windows expect, the range is
// [minimum, maximum] and the page is how many positions one screen shows, so
// the highest position the thumb reaches is maximum - page + 1. The user's
// moves reach the owner's OnScroll(id, code, position) (ScrollNotices.h); the
// owner may then set another position, which wins.
class ScrollBar : public ControlBase<QScrollBar> {
public:
    explicit ScrollBar(bool vertical = true, QWidget* parent = nullptr);

    void SetScrollRange(int minimum, int maximum);
    void GetScrollRange(int& minimum, int& maximum) const;
    // page 0 or 1: a one-position page.
    void SetPageSize(int page);
    int GetPageSize() const { return m_page; }
    // Clamped to [minimum, maximum - page + 1]; returns the position before.
    int SetScrollPos(int position);
    int GetScrollPos() const { return value(); }
    // The highest position the thumb can reach.
    int GetScrollLimit() const;

private:
    void Apply();

    int m_min = 0;
    int m_max = 100;
    int m_page = 1;
};

} // namespace ui
