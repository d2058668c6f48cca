#pragma once

#include "ui/Window.h"

#include <cstdint>
#include <optional>

class QEvent;
class QWidget;

namespace ui {

// Mouse and key messages as the product's input handlers read them.
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;

// Key states in a mouse message's wParam.
inline constexpr WPARAM MK_LBUTTON = 0x01;
inline constexpr WPARAM MK_RBUTTON = 0x02;
inline constexpr WPARAM MK_SHIFT = 0x04;
inline constexpr WPARAM MK_CONTROL = 0x08;
inline constexpr WPARAM MK_MBUTTON = 0x10;
// One notch of a mouse wheel.
inline constexpr int WHEEL_DELTA = 120;

// Virtual key codes of the keys the product handles.
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;

inline constexpr LPARAM MakeLParam(int low, int high)
{
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) |
                               static_cast<uint16_t>(low));
}
// The signed x and y of a mouse message's lParam.
inline constexpr int XOfLParam(LPARAM lParam)
{
    return static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF);
}
inline constexpr int YOfLParam(LPARAM lParam)
{
    return static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
}

struct InputMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The message a Qt mouse, wheel or key event stands for: button messages
// carry the key states in wParam and the client point in lParam; the wheel
// carries its delta (in 1/120 notches, positive away from the user) in the
// high word of wParam, the key states in the low word and the screen point
// in lParam; keys carry the virtual key code in wParam and the repeat count
// in lParam's low word (bit 30 set for a repeat). None for other events and
// for keys without a virtual code.
std::optional<InputMessage> TranslateInput(const QEvent& event);
// The virtual key code of a Qt key (0 when there is none).
int VirtualKeyOf(int qtKey, bool keypad);

// Gives a widget's mouse and key events to its window's message handler
// first, as (message, wParam, lParam), with mouse moves tracked while no
// button is held; the widget's own handling (focus, Qt shortcuts) still
// follows. Install once per widget.
void RouteInputToWindow(QWidget& widget, Window& window);

} // namespace ui
