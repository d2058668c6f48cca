/*
 * Keeps range and page in its own terms and has Apply turn them into Qt's range and page step
 * after each change.
 */
#include "ui/ScrollBar.h"

#include <algorithm>

namespace ui {

ScrollBar::ScrollBar(bool vertical, QWidget* parent)
    : ControlBase<QScrollBar>(vertical ? Qt::Vertical : Qt::Horizontal, parent)
{
    Apply();
}

void ScrollBar::Apply()
{
    // Qt's maximum is the highest thumb position; its page step the page.
    setPageStep(std::max(m_page, 1));
    setRange(m_min, GetScrollLimit());
}

void ScrollBar::SetScrollRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    Apply();
}

void ScrollBar::GetScrollRange(int& minimum, int& maximum) const
{
    minimum = m_min;
    maximum = m_max;
}

void ScrollBar::SetPageSize(int page)
{
    m_page = std::max(page, 1);
    Apply();
}

int ScrollBar::SetScrollPos(int position)
{
    const int before = value();
    setValue(std::clamp(position, m_min, GetScrollLimit()));
    return before;
}

int ScrollBar::GetScrollLimit() const
{
    // With 0 to 100 and page 10 the limit is 91, where positions 91 to 100 fill the screen; a page
    // larger than the range gives the minimum.
    return std::max(m_min, m_max - std::max(m_page, 1) + 1);
}

} // namespace ui
