#pragma once

#include <functional>

class QAbstractSlider;
class QObject;

namespace ui {

// Scroll codes of the product's horizontal and vertical scroll messages, from
// scroll bars and sliders alike (a slider's track codes have the same values).
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINELEFT = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_LINERIGHT = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGELEFT = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_PAGERIGHT = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_LEFT = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_RIGHT = 7;
inline constexpr int SB_ENDSCROLL = 8;

// Calls notice(code, position) as the user moves the control: a line, page,
// top or bottom step gives its code with the position it leads to, then
// SB_ENDSCROLL; dragging the thumb gives SB_THUMBTRACK for each move, then
// SB_THUMBPOSITION and SB_ENDSCROLL when it is let go. Changes made by code
// give no notice. The connections live as long as context does.
void ConnectScrollNotices(QAbstractSlider& control, QObject* context, std::function<void(int code, int position)> notice);

} // namespace ui
