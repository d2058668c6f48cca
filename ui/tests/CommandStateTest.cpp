#include "ui/CommandState.h"
#include "ui/DialogBar.h"
#include "ui/PopupMenu.h"
#include "ui/ToolBar.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

constexpr int kCmdRecord = 32800;
constexpr int kCmdLock = 32798;
constexpr int kCmdExit = 57665;
constexpr int kCmdNothing = 32776;
constexpr int kBarButton = 1501;

// Record follows a flag, Lock is checked, Exit always enabled; nothing else
// has a handler.
struct Handlers {
    bool recording = false;
    int asked = 0;
    bool operator()(ui::CmdUI& cmd)
    {
        ++asked;
        switch (cmd.id) {
        case kCmdRecord:
            cmd.Enable(recording);
            cmd.SetText(recording ? "Stop" : "Record");
            return true;
        case kCmdLock:
            cmd.SetCheck(1);
            return true;
        case kCmdExit:
        case kBarButton:
            cmd.Enable(true);
            return true;
        default:
            return false;
        }
    }
};

} // namespace

// Catches buttons with no command behind them left looking enabled, states
// not reaching tool bar buttons, dialog-bar buttons or menu items, and an
// idle pass that never runs after a batch of events.
TEST(CommandState, IdlePassUpdatesBarsAndMenus)
{
    ui::test::App();
    QWidget frame;
    auto* column = new QVBoxLayout(&frame);
    auto* bar = new ui::ToolBar(&frame);
    for (int id : {kCmdRecord, kCmdLock, kCmdNothing, kCmdExit}) {
        bar->AddButton(id, QIcon(), "Button");
    }
    auto* dialogBar = new ui::DialogBar(150, 24, &frame);
    dialogBar->AddButton(kBarButton, "Drive");
    dialogBar->AddButton(kBarButton + 1, "Unhandled");
    column->addWidget(bar);
    column->addWidget(dialogBar);
    auto* menuAction = new QAction(QStringLiteral("Record"), &frame);
    ui::SetControlId(menuAction, kCmdRecord);
    frame.addAction(menuAction);

    Handlers handlers;
    const int cookie = ui::IdleHook::Add([&] { ui::UpdateCommandUI(&frame, std::ref(handlers), true); });
    frame.show();
    // The event loop goes idle after showing: the pass runs by itself.
    QTimer::singleShot(30, [] { QApplication::exit(0); });
    QApplication::exec();
    EXPECT_GT(handlers.asked, 0);
    EXPECT_FALSE(bar->Button(kCmdRecord)->isEnabled());
    EXPECT_FALSE(bar->Button(kCmdNothing)->isEnabled());
    EXPECT_TRUE(bar->Button(kCmdExit)->isEnabled());
    EXPECT_TRUE(bar->Button(kCmdLock)->isChecked());
    EXPECT_TRUE(dialogBar->IsDlgItemEnabled(kBarButton));
    EXPECT_FALSE(dialogBar->IsDlgItemEnabled(kBarButton + 1));
    EXPECT_FALSE(menuAction->isEnabled());

    handlers.recording = true;
    ui::IdleHook::RunNow();
    EXPECT_TRUE(bar->Button(kCmdRecord)->isEnabled());
    EXPECT_EQ(bar->Button(kCmdRecord)->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(menuAction->isEnabled());

    ui::IdleHook::Remove(cookie);
    handlers.recording = false;
    ui::IdleHook::RunNow();
    EXPECT_TRUE(bar->Button(kCmdRecord)->isEnabled());
}

// Catches sub-menu items that cannot be found, checked or removed by id,
// radio marks that are not exclusive within their range, states not applied
// from the update handlers, and a Qt menu that loses ids, dots or pictures.
TEST(CommandState, PopupMenusWithSubMenusRadioItemsAndPictures)
{
    ui::test::App();
    ui::PopupMenu menu;
    menu.Add(kCmdRecord, "Record").AddSeparator();
    ui::PopupMenu& sessions = menu.AddSubMenu("Sessions");
    for (int i = 0; i < 64; ++i) {
        sessions.AddSubMenu("Session " + std::to_string(i + 1)).Add(40000 + i, "Disconnect");
    }
    menu.Add(100, "1 x 1").Add(101, "2 x 2").Add(102, "3 x 3");
    QPixmap dot(8, 8);
    dot.fill(Qt::red);
    ASSERT_TRUE(menu.SetPicture(101, QIcon(dot)));
    ASSERT_TRUE(menu.CheckRadio(100, 102, 101));
    EXPECT_TRUE(menu.FindItem(101)->checked);
    EXPECT_FALSE(menu.FindItem(100)->checked);
    ASSERT_TRUE(menu.CheckRadio(100, 102, 102));
    EXPECT_FALSE(menu.FindItem(101)->checked);

    EXPECT_TRUE(menu.Has(40063));
    EXPECT_TRUE(menu.Enable(40010, false));
    EXPECT_TRUE(menu.FindItem(40010)->grayed);
    EXPECT_TRUE(menu.Remove(40005));
    EXPECT_FALSE(menu.Has(40005));

    Handlers handlers;
    ui::UpdateCommandUI(menu, std::ref(handlers), true);
    EXPECT_TRUE(menu.FindItem(kCmdRecord)->grayed);
    EXPECT_TRUE(menu.FindItem(40000)->grayed);

    QMenu qmenu;
    menu.Fill(qmenu);
    QAction* chosenRadio = nullptr;
    for (QAction* action : qmenu.actions()) {
        if (action->data().toInt() == 102) {
            chosenRadio = action;
        }
    }
    ASSERT_NE(chosenRadio, nullptr);
    EXPECT_TRUE(chosenRadio->isChecked());
    ASSERT_NE(chosenRadio->actionGroup(), nullptr);
    EXPECT_TRUE(chosenRadio->actionGroup()->isExclusive());
    EXPECT_EQ(ui::ControlIdOf(chosenRadio), 102);
    const QList<QAction*> top = qmenu.actions();
    ASSERT_NE(top[2]->menu(), nullptr);
    const QList<QAction*> sessionMenus = top[2]->menu()->actions();
    ASSERT_EQ(sessionMenus.size(), 64);
    EXPECT_TRUE(sessionMenus[5]->menu()->actions().isEmpty());
    EXPECT_EQ(sessionMenus[63]->menu()->actions()[0]->data().toInt(), 40063);
}

// Catches a tool bar that hides buttons behind an overflow arrow instead of
// wrapping them onto a second row when the width runs out.
TEST(CommandState, ToolBarWrapsOntoASecondRow)
{
    ui::test::App();
    QWidget frame;
    auto* column = new QVBoxLayout(&frame);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new ui::ToolBar(&frame);
    for (int i = 0; i < 11; ++i) {
        bar->AddButton(32800 + i, QIcon(), "Button " + std::to_string(i));
    }
    bar->SetButtonHeight(52);
    column->addWidget(bar);
    column->addStretch(1);
    frame.resize(1600, 400);
    frame.show();
    ui::test::ProcessUntil([] { return false; }, 30);
    EXPECT_LT(bar->height(), 80);
    frame.resize(700, 400);
    ui::test::ProcessUntil([] { return false; }, 30);
    EXPECT_GE(bar->height(), 104);
    const QToolButton* last = bar->Button(32810);
    EXPECT_TRUE(last->isVisible());
    const QRect lastRect(last->parentWidget()->mapTo(&frame, QPoint(0, 0)), last->parentWidget()->size());
    EXPECT_TRUE(QRect(0, 0, 700, 400).contains(lastRect)) << lastRect.x() << "," << lastRect.y();
    EXPECT_GT(lastRect.y(), 40);
}
