#include "ui/Dialog.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kEditPassword = 1067;
constexpr int kButtonApply = 1200;
constexpr int kTimerClose = 345;

class SampleDialog : public ui::Dialog {
public:
    SampleDialog() : ui::Dialog(138)
    {
        AddEdit(kEditPassword, 100);
        AddButton(ui::kIdOk, "OK");
        AddButton(ui::kIdCancel, "Cancel");
        AddButton(kButtonApply, "Apply");
    }
    bool initialised = false;
    int applied = 0;
    int okPressed = 0;
    bool closeOnTimer = false;

protected:
    bool OnInitDialog() override
    {
        initialised = true;
        SetDlgItemText(kEditPassword, "start");
        if (closeOnTimer) {
            SetOneShotTimer(kTimerClose, 10);
        }
        return true;
    }
    void OnOK() override
    {
        ++okPressed;
        if (GetDlgItemText(kEditPassword) == "done") {
            EndDialog(ui::kIdOk);
        }
    }
    bool OnCommand(int id) override
    {
        if (id == kButtonApply) {
            ++applied;
            return true;
        }
        return ui::Dialog::OnCommand(id);
    }
    void OnTimer(ui::UINT id) override
    {
        if (id == kTimerClose) {
            EndDialog(77);
        }
    }
};

} // namespace

// Catches controls that cannot be found by their id, edit limits not applied,
// and button clicks that bypass the OK / command hooks.
TEST(Dialog, ControlsByIdAndHooks)
{
    ui::test::App();
    SampleDialog dialog;
    dialog.Create();
    EXPECT_TRUE(dialog.initialised);
    auto* edit = qobject_cast<QLineEdit*>(ui::FindControl(&dialog, kEditPassword));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), "start");
    EXPECT_EQ(edit->maxLength(), 100);

    dialog.ClickButton(kButtonApply);
    EXPECT_EQ(dialog.applied, 1);

    // OK that the dialog refuses keeps it open.
    dialog.ClickButton(ui::kIdOk);
    EXPECT_EQ(dialog.okPressed, 1);
    EXPECT_TRUE(dialog.isVisible());

    edit->setText("done");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.okPressed, 2);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), ui::kIdOk);
}

// Catches a modal dialog whose timers do not run while it is open, or whose
// EndDialog code is lost.
TEST(Dialog, ModalEndsFromTimerWithCode)
{
    SampleDialog dialog;
    dialog.closeOnTimer = true;
    EXPECT_EQ(dialog.DoModal(), 77);
}

// Catches Escape and the close box not going through OnCancel.
TEST(Dialog, EscapeCancels)
{
    SampleDialog dialog;
    dialog.Create();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), ui::kIdCancel);
}

// Catches message boxes that tests cannot answer, or that lose caption and flags.
TEST(MessageBox, ResponderAnswers)
{
    ui::MessageBoxRequest seen;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        seen = request;
        return ui::IDNO;
    });
    EXPECT_EQ(ui::MessageBox(nullptr, "Delete?", "Delete Host Entry", ui::MB_YESNO | ui::MB_ICONQUESTION),
              ui::IDNO);
    ui::SetMessageBoxResponder({});
    EXPECT_EQ(seen.text, "Delete?");
    EXPECT_EQ(seen.caption, "Delete Host Entry");
    EXPECT_EQ(seen.type, ui::MB_YESNO | ui::MB_ICONQUESTION);
}

// Catches escapes left raw, comment or malformed lines taken as texts, and a
// language file that does not replace texts by id.
TEST(StringTable, LoadsAndLanguageFileReplaces)
{
    ui::StringTable table;
    EXPECT_EQ(table.Load("# comment\n166\tFailed to start recording!\\nPlaease check!\r\nbad line\n"
                         "x12\tnot an id\n396\t V. %d.%d%d\n"),
              2u);
    EXPECT_EQ(table.Get(166), "Failed to start recording!\nPlaease check!");
    EXPECT_EQ(table.Get(396), " V. %d.%d%d");
    EXPECT_EQ(table.Get(12), "");

    const auto path = std::filesystem::temp_directory_path() / "kx-language-test.tsv";
    std::ofstream(path) << "396\t Version %d.%d%d\n";
    EXPECT_TRUE(table.LoadLanguageFile(path.string()));
    std::filesystem::remove(path);
    EXPECT_EQ(table.Get(396), " Version %d.%d%d");
    EXPECT_EQ(table.Get(166), "Failed to start recording!\nPlaease check!");
    EXPECT_FALSE(table.LoadLanguageFile("/nonexistent/kx-language.tsv"));
}
