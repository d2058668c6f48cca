#include "ui/AcceleratorTable.h"
#include "ui/Accelerators.h"
#include "ui/ControlNotify.h"
#include "ui/Dialog.h"
#include "ui/DockableWindow.h"
#include "ui/InputMapping.h"
#include "ui/OwnerDrawCtrl.h"
#include "ui/Print.h"
#include "ui/StatusBar.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Would catch an accelerator that fires with more or fewer modifiers than its
// entry names, or a later entry that overrides an earlier one.
TEST(AcceleratorTable, MatchesKeyWithExactlyItsModifiers)
{
    const ui::AcceleratorTable table{{ui::FVIRTKEY, ui::VK_F1 + 1, 32777},
                                     {ui::FVIRTKEY | ui::FCONTROL, ui::VK_F1 + 1, 40001},
                                     {ui::FVIRTKEY | ui::FCONTROL | ui::FSHIFT, 'S', 40002},
                                     {ui::FVIRTKEY, ui::VK_F1 + 1, 99999}};
    struct Case {
        int key;
        bool shift;
        bool control;
        bool alt;
        int command;
    };
    for (const Case& c : {Case{ui::VK_F1 + 1, false, false, false, 32777}, Case{ui::VK_F1 + 1, false, true, false, 40001},
                          Case{ui::VK_F1 + 1, true, false, false, 0}, Case{ui::VK_F1 + 1, false, false, true, 0},
                          Case{'S', true, true, false, 40002}, Case{'S', false, true, false, 0},
                          Case{0, false, false, false, 0}}) {
        EXPECT_EQ(table.Translate(c.key, c.shift, c.control, c.alt), c.command)
            << c.key << " shift " << c.shift << " ctrl " << c.control << " alt " << c.alt;
    }
}

constexpr int kEdit = 1067;
constexpr int kCmdNext = 32777;
constexpr int kCmdEnter = 32790;

class KeyedDialog : public ui::Dialog {
public:
    KeyedDialog() : ui::Dialog(777)
    {
        AddEdit(kEdit, 20);
        AddButton(ui::kIdOk, "OK");
        AddButton(ui::kIdCancel, "Cancel");
    }
    std::vector<int> commands;
    int okPresses = 0;

protected:
    bool OnCommand(int id) override
    {
        commands.push_back(id);
        return ui::Dialog::OnCommand(id);
    }
    void OnOK() override { ++okPresses; }
};

// Would catch accelerators that the focused edit or the dialog's own Enter
// handling see first, or keys outside the table that no longer reach them.
TEST(Accelerators, DialogTableRunsBeforeControlsAndDialogKeys)
{
    ui::test::App();
    KeyedDialog dialog;
    dialog.SetAccelerators({{ui::FVIRTKEY, ui::VK_F1 + 1, kCmdNext}, {ui::FVIRTKEY | ui::FCONTROL, ui::VK_RETURN, kCmdEnter}});
    dialog.Create();
    dialog.activateWindow();
    auto* edit = dialog.Control<ui::Edit>(kEdit);
    edit->SetFocus();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return edit->hasFocus(); }));

    QTest::keyClick(edit, Qt::Key_F2);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.commands, (std::vector<int>{kCmdNext, kCmdEnter}));
    EXPECT_EQ(dialog.okPresses, 0) << "Ctrl+Enter was the table's, not the dialog's";

    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(edit->GetWindowText(), "ab") << "other keys still reach the edit";
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.okPresses, 1) << "plain Enter is still the dialog's";

    dialog.SetAccelerators({});
    QTest::keyClick(edit, Qt::Key_F2);
    EXPECT_EQ(std::count(dialog.commands.begin(), dialog.commands.end(), kCmdNext), 1)
        << "an empty table removes the accelerators";
}

// Would catch a frame's table that loses to a shortcut of the frame's own
// for the same key, or that reaches windows other than its frame.
TEST(Accelerators, FrameTableWinsOverTheFramesShortcuts)
{
    ui::test::App();
    QWidget frame;
    auto* edit = new QLineEdit(&frame);
    std::vector<int> run;
    int shortcutFired = 0;
    auto* action = new QAction(&frame);
    action->setShortcut(QKeySequence(Qt::Key_F5));
    action->setShortcutContext(Qt::WindowShortcut);
    frame.addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++shortcutFired; });
    ui::InstallAccelerators(frame, {{ui::FVIRTKEY, ui::VK_F1 + 4, 32799}}, [&](int command) {
        run.push_back(command);
        return true;
    });
    QWidget other;
    auto* otherEdit = new QLineEdit(&other);
    frame.show();
    other.show();
    other.activateWindow();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return other.isActiveWindow(); }));
    QTest::keyClick(otherEdit, Qt::Key_F5);
    EXPECT_TRUE(run.empty()) << "a key in another window is not the frame's";

    frame.activateWindow();
    edit->setFocus();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return frame.isActiveWindow() && edit->hasFocus(); }));
    QTest::keyClick(edit, Qt::Key_F5);
    EXPECT_EQ(run, std::vector<int>{32799});
    EXPECT_EQ(shortcutFired, 0);

    // Without the table the same key is the frame's shortcut again.
    ui::InstallAccelerators(frame, {}, {});
    QTest::keyClick(edit, Qt::Key_F5);
    EXPECT_EQ(shortcutFired, 1);
    EXPECT_EQ(run.size(), 1u);
}

// Sets a responder for one test and takes it away after.
class PrintAnswers {
public:
    explicit PrintAnswers(ui::PrintResponder responder) { ui::SetPrintResponder(std::move(responder)); }
    ~PrintAnswers() { ui::SetPrintResponder({}); }
};

// Would catch a print that reports success without writing a page, prints
// after the user cancelled, asks for an empty picture, or a print setup whose
// choice is not kept for the next print.
TEST(Print, PictureGoesToThePageWithTheKeptSettings)
{
    ui::test::App();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::vector<ui::PrintRequest> requests;
    bool accept = true;
    bool landscape = true;
    PrintAnswers answers([&](const ui::PrintRequest& request) {
        requests.push_back(request);
        ui::PrintAnswer answer;
        answer.accepted = accept;
        answer.landscape = landscape;
        answer.pdfPath = folder.filePath(QStringLiteral("page%1.pdf").arg(requests.size())).toStdString();
        return answer;
    });
    const ui::Bitmap picture = ui::Bitmap::Filled(640, 480, 0x808080);

    ASSERT_TRUE(ui::PrintSetup(nullptr));
    ASSERT_TRUE(ui::PrintPicture(nullptr, picture, "Snapshot 1"));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].documentName, "Snapshot 1");
    EXPECT_TRUE(requests[1].landscape) << "the setup's orientation is kept";
    QFile pdf(folder.filePath(QStringLiteral("page2.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
    EXPECT_GT(pdf.size(), 1000);

    accept = false;
    EXPECT_FALSE(ui::PrintPicture(nullptr, picture, "Snapshot 2"));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("page3.pdf"))));
    accept = true;
    EXPECT_FALSE(ui::PrintPicture(nullptr, ui::Bitmap{}, "Empty"));
    EXPECT_EQ(requests.size(), 3u) << "an empty picture is refused before any dialog";

    // Put the settings back for the rest of the program.
    landscape = false;
    ui::PrintSetup(nullptr);
}

// Would catch an owner-drawn control whose input arrives without the client
// point, or whose capture does not bring it the pointer's messages from
// outside its client area, or that keeps the capture once hidden.
TEST(OwnerDrawCtrl, InputArrivesAsMessagesAndCaptureHoldsThePointer)
{
    ui::test::App();
    QWidget frame;
    frame.resize(300, 200);
    auto* drawn = new ui::OwnerDrawCtrl(&frame);
    drawn->setGeometry(100, 50, 100, 100);
    auto* beside = new QWidget(&frame);
    beside->setGeometry(0, 0, 90, 200);
    std::vector<std::tuple<ui::UINT, int, int>> messages;
    drawn->SetInputHandler([&](ui::UINT message, ui::WPARAM, ui::LPARAM lParam) {
        if (message != ui::WM_MOUSEMOVE || !messages.empty()) {
            messages.emplace_back(message, ui::XOfLParam(lParam), ui::YOfLParam(lParam));
        }
        return true;
    });
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    QTest::mousePress(drawn, Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseRelease(drawn, Qt::LeftButton, {}, QPoint(10, 20));
    drawn->SetCapture();
    EXPECT_TRUE(drawn->HasCapture());
    QTest::mousePress(beside, Qt::LeftButton, {}, QPoint(40, 60));
    QTest::mouseRelease(beside, Qt::LeftButton, {}, QPoint(40, 60));
    const std::vector<std::tuple<ui::UINT, int, int>> expected = {
        {ui::WM_LBUTTONDOWN, 10, 20}, {ui::WM_LBUTTONUP, 10, 20}, {ui::WM_LBUTTONDOWN, -60, 10}, {ui::WM_LBUTTONUP, -60, 10}};
    EXPECT_EQ(messages, expected);

    drawn->hide();
    EXPECT_FALSE(drawn->HasCapture());
}

// Would catch a dock that leaves the window top-level, a float that loses
// the place it had, or an owner's reference that dangles once the owner and
// with it the window are gone.
TEST(DockableWindow, DocksFloatsAndGoesWithItsOwner)
{
    ui::test::App();
    auto owner = std::make_unique<QWidget>();
    owner->resize(640, 480);
    auto* host = new QWidget(owner.get());
    host->setGeometry(0, 0, 640, 400);
    auto* window = new ui::DockableWindow(owner.get());
    ui::ModelessRef<ui::DockableWindow> ref(window);
    window->SetFloatingGeometry(QRect(40, 40, 200, 150));
    window->Float();
    owner->show();
    window->show();

    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->parentWidget(), owner.get());

    window->Dock(host, QRect(10, 300, 620, 90));
    EXPECT_TRUE(window->IsDocked());
    EXPECT_FALSE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), host);
    EXPECT_EQ(window->geometry(), QRect(10, 300, 620, 90));
    EXPECT_TRUE(window->isVisible());

    window->Float();
    EXPECT_FALSE(window->IsDocked());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->geometry().size(), QSize(200, 150));
    EXPECT_TRUE(window->isVisible());

    owner.reset();
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.Get(), nullptr);
}

// Would catch a status bar that shows the tip half of a menu text, or keeps
// a prompt after the menu closed.
TEST(StatusBar, MenuPromptsFollowTheHoveredItem)
{
    ui::test::App();
    ui::Strings().Load("32778\tChange the program password\\nChange Password\n59393\tShow or hide the status bar\n");
    ui::StatusBar bar;
    bar.SetParts({-1, 80});
    bar.SetIdleText("Ready");
    QMenu menu;
    QAction* change = menu.addAction(QStringLiteral("Change Password"));
    ui::SetControlId(change, 32778);
    QAction* status = menu.addAction(QStringLiteral("Status Bar"));
    ui::SetControlId(status, 59393);
    QAction* plain = menu.addAction(QStringLiteral("No prompt"));
    bar.TrackMenu(&menu);

    struct Case {
        QAction* action;
        std::string shown;
    };
    for (const Case& c : {Case{change, "Change the program password"}, Case{status, "Show or hide the status bar"},
                          Case{plain, "Ready"}}) {
        emit menu.hovered(c.action);
        EXPECT_EQ(bar.GetPaneText(0), c.shown);
    }
    emit menu.hovered(change);
    emit menu.aboutToHide();
    EXPECT_EQ(bar.GetPaneText(0), "Ready");
    EXPECT_EQ(bar.GetPartCount(), 2);
    EXPECT_FALSE(bar.SetPaneText(2, "no such part"));
    ui::Strings().Clear();
}

} // namespace
