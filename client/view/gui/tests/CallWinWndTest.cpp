/*
 * Runs a real status window under a CCallWin with a stub view and a stub log page. The test checks
 * the fixed layout and icon first, then lets the event loop run until the window's timer has
 * reached the view, and finally reads the texts and warnings that resulted. The string table must
 * be loaded before the window is made, because expected texts come from it.
 */
#include "client/view/gui/CallWinWnd.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/view/CallWinView.h"
#include "ui/ControlMap.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

// Gives fixed answers and counts the keep-alive checks, which is how the test sees that a timer
// tick got through.
class QuietView : public ICallWinView {
public:
    bool IsClosing() const override { return false; }
    bool IsReconnectBlocked() const override { return false; }
    void SetCurrentEntry(const std::string&, bool) override {}
    std::string GetCurrentEntryName() const override { return {}; }
    void ClearJoystickState() override {}
    void EnableBigWindowPTZ(bool) override {}
    void RefreshCommandStates() override {}
    bool IsAnyConnected() const override { return true; }
    double GetBitRate() override { return 12.5; }
    void CheckSessionsAlive() override { ++aliveChecks; }
    void DeleteAllSessions() override {}
    bool ConnectHost(tagHOSTENTRY&) override { return true; }
    void ConnectGroup(const tagGROUPENTRY&) override {}
    void ShowGroupCameras(const std::string&) override {}
    int aliveChecks = 0;
};

class LogPage : public ICallWinLogPage {
public:
    void AddLine(const std::string&) override {}
    void AddWarning(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> warnings;
};

std::string Text(QWidget* root, int id) {
    auto* label = dynamic_cast<QLabel*>(ui::FindControl(root, id));
    // The marker keeps a missing or non-label control apart from a label with no text.
    return label ? label->text().toStdString() : "<none>";
}

} // namespace

// Catches a status window that is not the "PlaySlider" child with its fields under their ids and places,
// whose 500 ms timer does not drive the date, the bit rate and the keep-alive check, or whose joystick
// warning does not come from the string table.
TEST(CallWinWnd, FieldsAndTimerOnTheWindowingLayer) {
    ui::test::App();
    ui::Strings().Load(ui::KXClientStringsText());
    QWidget parent;
    // The parent widget owns the window. Locals are destroyed in reverse order, so callWin goes
    // before the window it refers to.
    auto* window = new CCallWinWnd(&parent, 350, 285, 320, 165);
    QuietView view;
    CCallWin callWin(view, *window, std::make_unique<CConnectionEntryMngr>(true), nullptr);

    EXPECT_EQ(window->windowTitle().toStdString(), "PlaySlider");
    EXPECT_EQ(window->geometry(), QRect(350, 285, 320, 165));
    ASSERT_NE(ui::FindControl(window, CCallWinWnd::kDateId), nullptr);
    EXPECT_EQ(ui::FindControl(window, CCallWinWnd::kDateId)->geometry(),
              QRect(QPoint(110, 3), QPoint(307, 18)));
    EXPECT_EQ(ui::FindControl(window, CCallWinWnd::kBitRateId)->geometry(),
              QRect(QPoint(46, 3), QPoint(106, 18)));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0x41, 0x9B, 0x9B));
    EXPECT_EQ(window->ShownIcon(), CCallWinWnd::kIdleIcon);
    callWin.SetConnectedIcon(true);
    EXPECT_EQ(window->ShownIcon(), CCallWinWnd::kConnectedIcon);

    auto page = std::make_shared<LogPage>();
    callWin.SetLogPage(page);
    // The wait ends at the first keep-alive check; 3000 ms leaves room for several 500 ms periods
    // on a slow machine.
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view.aliveChecks >= 1; }, 3000));
    EXPECT_FALSE(Text(window, CCallWinWnd::kDateId).empty());
    // The 12.5 comes from QuietView, and the two leading spaces are part of the expected text.
    EXPECT_EQ(Text(window, CCallWinWnd::kBitRateId), "  12.5 Kbps");
    // Comparing the whole vector also catches a warning delivered twice.
    EXPECT_EQ(page->warnings, std::vector<std::string>{"Failed to load Joystick.ocx"});
}
