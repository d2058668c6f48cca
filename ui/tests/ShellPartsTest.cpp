#include "client/core/Monitors.h"
#include "ui/Dialog.h"
#include "ui/PopupMenu.h"
#include "ui/ScreenMonitorProvider.h"
#include "ui/ToolBar.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class EndsWhileOpening : public ui::Dialog {
public:
    EndsWhileOpening() : ui::Dialog(138) {}

protected:
    bool OnInitDialog() override {
        EndDialog(ui::kIdOk);
        return false;
    }
};

} // namespace

// Catches a modal dialog that ends itself while opening but still blocks.
TEST(ShellParts, DialogEndedWhileOpeningReturnsAtOnce) {
    ui::test::App();
    EndsWhileOpening dialog;
    EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
    EXPECT_FALSE(dialog.isVisible());
}

// Catches tool-bar commands or drop-down notices reported under the wrong id,
// a drop-down point that is not the button's bottom-left corner on screen, and
// removal that leaves the indexes stale.
TEST(ShellParts, ToolBarCommandsAndDropDowns) {
    ui::test::App();
    QWidget host;
    ui::ToolBar bar(&host);
    bar.AddButton(10, QIcon(), "Ten");
    bar.AddButton(20, QIcon(), "Twenty");
    bar.AddButton(30, QIcon(), "Thirty");
    bar.SetButtonHeight(52);
    bar.SetDropDown(20, true);
    host.resize(400, 80);
    host.show();
    ui::test::ProcessUntil([] { return false; }, 20);

    std::vector<int> commands;
    std::vector<std::pair<int, QPoint>> drops;
    bar.OnCommand([&](int id) { commands.push_back(id); });
    bar.OnDropDown([&](int id, QPoint point) { drops.emplace_back(id, point); });
    bar.Button(20)->click();
    auto* arrow = bar.findChild<QToolButton*>(QStringLiteral("drop20"));
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->height(), 52);
    arrow->click();
    bar.ClickDropDown(10); // no arrow: nothing
    EXPECT_EQ(commands, std::vector<int>{20});
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].first, 20);
    const QWidget* holder = bar.Button(20)->parentWidget();
    EXPECT_EQ(drops[0].second, holder->mapToGlobal(QPoint(0, holder->height())));

    EXPECT_TRUE(bar.RemoveButton(10));
    EXPECT_FALSE(bar.RemoveButton(10));
    EXPECT_EQ(bar.CommandToIndex(20), 0);
    EXPECT_EQ(bar.CommandToIndex(30), 1);
    EXPECT_EQ(bar.CommandToIndex(10), -1);
    bar.SetDropDown(20, false);
    EXPECT_FALSE(bar.HasDropDown(20));
}

// Catches menu states lost between building and showing, separators taken for
// items, and a dismissed real menu that reports a command.
TEST(ShellParts, PopupMenuStatesAndResponder) {
    ui::test::App();
    ui::PopupMenu menu;
    menu.Add(1, "One").AddSeparator().Add(2, "Two").Add(3, "Three");
    EXPECT_TRUE(menu.Check(2, true));
    EXPECT_TRUE(menu.Enable(3, false));
    EXPECT_FALSE(menu.Check(9, true));
    EXPECT_FALSE(menu.Remove(0));
    EXPECT_FALSE(menu.Has(0));
    EXPECT_TRUE(menu.Remove(1));
    ASSERT_EQ(menu.Items().size(), 3u);
    EXPECT_TRUE(menu.Items()[0].IsSeparator());
    EXPECT_TRUE(menu.Items()[1].checked);
    EXPECT_TRUE(menu.Items()[2].grayed);

    QPoint seen;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu&, QPoint point) {
        seen = point;
        return 2;
    });
    EXPECT_EQ(menu.Track(nullptr, QPoint(5, 6)), 2);
    ui::SetPopupMenuResponder({});
    EXPECT_EQ(seen, QPoint(5, 6));
}

// Catches monitor rectangles that differ from the screens' geometry or a
// provider that is not what the core's monitor functions ask once installed.
TEST(ShellParts, ScreenMonitorProviderFeedsCore) {
    ui::test::App();
    ui::ScreenMonitorProvider::Install();
    const auto screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty());
    MonitorRect rect;
    ASSERT_EQ(GetMonitorRect(1, &rect), S_OK);
    const QRect geometry = screens[0]->geometry();
    EXPECT_EQ(rect.left, geometry.left());
    EXPECT_EQ(rect.top, geometry.top());
    EXPECT_EQ(rect.right - rect.left, geometry.width());
    EXPECT_EQ(rect.bottom - rect.top, geometry.height());
    EXPECT_NE(GetMonitorRect(static_cast<long>(screens.size()) + 1, &rect), S_OK);
    SetMonitorProvider(nullptr);
}
