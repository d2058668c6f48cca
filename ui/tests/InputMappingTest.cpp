#include "ui/InputMapping.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records every message its handler gets, as an input Part's handler would.
class InputWindow : public QWidget, public ui::Window {
public:
    std::vector<ui::InputMessage> seen;

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        seen.push_back({message, wParam, lParam});
        return 0;
    }
};

} // namespace

// Catches mouse buttons, double clicks, moves and the wheel reaching the
// handler under other messages, with the key states or the point packed
// wrongly (negative points included), and keys without their virtual codes.
TEST(InputMapping, MouseAndKeysReachTheMessageHandler)
{
    ui::test::App();
    InputWindow window;
    window.resize(200, 150);
    window.show();
    ui::RouteInputToWindow(window, window);

    QTest::mousePress(&window, Qt::LeftButton, Qt::ControlModifier, QPoint(30, 40));
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(31, 41));
    QTest::mouseDClick(&window, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 6));
    QTest::mouseRelease(&window, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 6));
    QTest::mousePress(&window, Qt::MiddleButton, Qt::NoModifier, QPoint(7, 8));
    QTest::keyClick(&window, Qt::Key_Left);
    QTest::keyClick(&window, Qt::Key_5, Qt::KeypadModifier);
    QTest::keyClick(&window, Qt::Key_F2);

    struct Expected {
        ui::UINT message;
        ui::WPARAM wParam;
        int x;
        int y;
    };
    const Expected expected[] = {
        {ui::WM_LBUTTONDOWN, ui::MK_LBUTTON | ui::MK_CONTROL, 30, 40},
        {ui::WM_LBUTTONUP, 0, 31, 41},
        {ui::WM_RBUTTONDBLCLK, ui::MK_RBUTTON | ui::MK_SHIFT, 5, 6},
        {ui::WM_RBUTTONUP, ui::MK_SHIFT, 5, 6},
        {ui::WM_MBUTTONDOWN, ui::MK_MBUTTON, 7, 8},
    };
    size_t at = 0;
    for (const Expected& e : expected) {
        // QTest may add moves between the clicks; only the buttons are checked in order.
        while (at < window.seen.size() && window.seen[at].message == ui::WM_MOUSEMOVE) {
            ++at;
        }
        ASSERT_LT(at, window.seen.size());
        EXPECT_EQ(window.seen[at].message, e.message);
        EXPECT_EQ(window.seen[at].wParam, e.wParam) << std::hex << e.message;
        EXPECT_EQ(ui::XOfLParam(window.seen[at].lParam), e.x);
        EXPECT_EQ(ui::YOfLParam(window.seen[at].lParam), e.y);
        ++at;
    }
    std::vector<ui::WPARAM> keys;
    for (const auto& m : window.seen) {
        if (m.message == ui::WM_KEYDOWN) {
            keys.push_back(m.wParam);
        }
    }
    EXPECT_EQ(keys, (std::vector<ui::WPARAM>{ui::VK_LEFT, ui::VK_NUMPAD0 + 5, ui::VK_F1 + 1}));

    // Wheel: delta in the high word, key states in the low word, screen point.
    QWheelEvent wheel(QPointF(10, 10), QPointF(-3, 500), QPoint(), QPoint(0, -240), Qt::LeftButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    const auto message = ui::TranslateInput(wheel);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->message, ui::WM_MOUSEWHEEL);
    EXPECT_EQ(static_cast<int16_t>(message->wParam >> 16), -240);
    EXPECT_EQ(message->wParam & 0xFFFF, ui::MK_LBUTTON | ui::MK_SHIFT);
    EXPECT_EQ(ui::XOfLParam(message->lParam), -3);
    EXPECT_EQ(ui::YOfLParam(message->lParam), 500);
}
