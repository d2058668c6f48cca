/*
 * Turns Qt mouse, wheel and key events into Windows-style messages and passes them to a Window.
 * RouteInputToWindow puts an event filter on the widget; the filter runs TranslateInput on each
 * event and hands a result to Window::OnMessage, while events without a counterpart go by
 * unreported. The filter holds a plain reference to the window, so the window must live as long as
 * the widget can still receive events.
 */
#include "ui/InputMapping.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace ui {

namespace {

// The buttons are those held after the event, as Qt reports them: on a press the new button is
// included, on a release the one let go is not.
WPARAM KeyStates(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM states = 0;
    states |= (buttons & Qt::LeftButton) ? MK_LBUTTON : 0;
    states |= (buttons & Qt::RightButton) ? MK_RBUTTON : 0;
    states |= (buttons & Qt::MiddleButton) ? MK_MBUTTON : 0;
    states |= (modifiers & Qt::ShiftModifier) ? MK_SHIFT : 0;
    states |= (modifiers & Qt::ControlModifier) ? MK_CONTROL : 0;
    return states;
}

std::optional<UINT> ButtonMessage(Qt::MouseButton button, QEvent::Type type)
{
    // Each button's codes lie in a row, down, up, double click, so the event type only adds 0, 1
    // or 2: releasing the right button gives 0x0204 + 1 = 0x0205. Other buttons, such as the side
    // ones, give no message.
    int base = 0;
    switch (button) {
    case Qt::LeftButton:
        base = WM_LBUTTONDOWN;
        break;
    case Qt::RightButton:
        base = WM_RBUTTONDOWN;
        break;
    case Qt::MiddleButton:
        base = WM_MBUTTONDOWN;
        break;
    default:
        return std::nullopt;
    }
    switch (type) {
    case QEvent::MouseButtonPress:
        return static_cast<UINT>(base);
    case QEvent::MouseButtonRelease:
        return static_cast<UINT>(base + 1);
    case QEvent::MouseButtonDblClick:
        return static_cast<UINT>(base + 2);
    default:
        return std::nullopt;
    }
}

LPARAM PointParam(QPointF point)
{
    // Rounding down keeps points just outside the widget outside: -0.5 becomes -1, where a plain
    // cast would give 0.
    return MakeLParam(static_cast<int>(std::floor(point.x())), static_cast<int>(std::floor(point.y())));
}

// Hands the widget's input to the window's handler.
class InputRouter : public QObject {
public:
    // The widget becomes the router's parent and deletes it, so nobody else has to keep the
    // pointer.
    InputRouter(QWidget& widget, Window& window) : QObject(&widget), m_window(window) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto message = TranslateInput(*event);
        if (!message) {
            return false;
        }
        m_window.OnMessage(message->message, message->wParam, message->lParam);
        // False lets the event go on to the widget even after the window has handled it.
        return false;
    }

private:
    Window& m_window;
};

} // namespace

int VirtualKeyOf(int qtKey, bool keypad)
{
    // Qt gives keypad digits the same key values as the top row, so this test must come first: 7
    // on the keypad is 0x60 + 7 = 0x67, on the top row 0x37.
    if (keypad && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return VK_NUMPAD0 + (qtKey - Qt::Key_0);
    }
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) {
        return qtKey; // the same codes as ASCII
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        return VK_F1 + (qtKey - Qt::Key_F1);
    }
    switch (qtKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    // The signs have a code here only on the keypad; typed on the main keyboard they give 0, and
    // TranslateInput then produces no message.
    case Qt::Key_Asterisk:
        return keypad ? VK_MULTIPLY : 0;
    case Qt::Key_Plus:
        return keypad ? VK_ADD : 0;
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : 0;
    case Qt::Key_Period:
        return keypad ? VK_DECIMAL : 0;
    case Qt::Key_Slash:
        return keypad ? VK_DIVIDE : 0;
    default:
        return 0;
    }
}

std::optional<InputMessage> TranslateInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        const auto message = ButtonMessage(mouse.button(), event.type());
        if (!message) {
            return std::nullopt;
        }
        return InputMessage{*message, KeyStates(mouse.buttons(), mouse.modifiers()), PointParam(mouse.position())};
    }
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        return InputMessage{WM_MOUSEMOVE, KeyStates(mouse.buttons(), mouse.modifiers()),
                            PointParam(mouse.position())};
    }
    case QEvent::Wheel: {
        const auto& wheel = static_cast<const QWheelEvent&>(event);
        // The vertical turn wins; the horizontal one is used only when there is no vertical, as
        // when a platform turns Alt and the wheel into sideways scrolling.
        const int delta = wheel.angleDelta().y() != 0 ? wheel.angleDelta().y() : wheel.angleDelta().x();
        // Qt's angle delta is in eighths of a degree: 120 per notch, as here.
        const WPARAM wParam = (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) |
                              (KeyStates(wheel.buttons(), wheel.modifiers()) & 0xFFFF);
        return InputMessage{WM_MOUSEWHEEL, wParam, PointParam(wheel.globalPosition())};
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(event);
        const int code = VirtualKeyOf(key.key(), (key.modifiers() & Qt::KeypadModifier) != 0);
        if (code == 0) {
            return std::nullopt;
        }
        const bool down = event.type() == QEvent::KeyPress;
        // The low word is a repeat count of 1. Bit 30 says the key was already down and bit 31
        // that it is being released, so the low 32 bits are 1 for a first press, 0x40000001 for a
        // repeat and 0xC0000001 for a release.
        LPARAM lParam = 1;
        if (key.isAutoRepeat()) {
            lParam |= LPARAM{1} << 30;
        }
        if (!down) {
            lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
        }
        return InputMessage{down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(code), lParam};
    }
    default:
        return std::nullopt;
    }
}

void RouteInputToWindow(QWidget& widget, Window& window)
{
    // Without tracking, Qt sends moves only while a button is held.
    widget.setMouseTracking(true);
    // A second call for the same widget would add another filter, and the window would get each
    // message twice.
    widget.installEventFilter(new InputRouter(widget, window));
}

} // namespace ui
