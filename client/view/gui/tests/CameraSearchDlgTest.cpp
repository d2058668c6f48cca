/*
 * Tests the search rules as plain functions first, then the dialog through simulated typing,
 * header clicks and its OK button. The fixture fills three cameras in before it creates the
 * dialog, and the tests read the list back in display order. Results such as the camera name, host
 * and position are read after OK has been clicked. Each test gets a fresh dialog, so sort
 * direction and selection do not carry over.
 */
#include "client/view/gui/CameraSearchDlg.h"

#include "client/view/CameraSearchRules.h"
#include "ui/Edit.h"
#include "ui/ListCtrl.h"
#include "ui/SpinCtrl.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QDir>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

using namespace camera_search;

// Catches a prefix search that is case-sensitive, matches inside names, picks a later row, or clears the
// selection when nothing matches.
TEST(CameraSearchRules, TypedPrefixSelectsTheFirstMatchingRow) {
    const std::vector<std::string> names = {"Lobby", "front Door", "Front Gate", "FRIDGE"};
    struct Case {
        std::string typed;
        // No value means nothing matched, which differs from a list of rows to select.
        std::optional<std::vector<int>> rows;
    };
    // "FR" fits rows 1, 2 and 3 and the first wins, while "FRONT G" passes over "front Door" to
    // row 2. Empty text answers every row. "LOBBY " fails because the trailing space counts.
    const Case cases[] = {
        {"FR", std::vector<int>{1}},        {"FRONT G", std::vector<int>{2}}, {"FRI", std::vector<int>{3}},
        {"", std::vector<int>{0, 1, 2, 3}}, {"DOOR", std::nullopt},           {"LOBBY ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RowsToSelect(names, c.typed), c.rows) << c.typed;
    }
    // The byte 0xE9 is outside ASCII and must pass through unchanged. The hex escape ends before
    // "ja" because j is not a hex digit; a following letter from a to f would be read into it.
    EXPECT_EQ(UpperAscii("front d\xe9ja 9"), "FRONT D\xe9JA 9");
}

// Catches a position outside 1..limit reaching the view, and a sort that does not turn at the second click.
TEST(CameraSearchRules, PositionsClampAndSortsToggle) {
    struct Case {
        int position, limit, want;
    };
    // With a limit of 0 the lower bound wins: 3 gives 1, not 0.
    const Case cases[] = {{5, 16, 5}, {17, 16, 16}, {0, 16, 1}, {-3, 4, 1}, {3, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ClampPosition(c.position, c.limit), c.want) << c.position << "/" << c.limit;
    }
    SortToggles sort;
    EXPECT_TRUE(sort.Next(1));
    EXPECT_FALSE(sort.Next(1));
    EXPECT_TRUE(sort.Next(0)) << "columns toggle on their own";
    EXPECT_TRUE(sort.Next(1));
}

class CameraSearchDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        // The names go in out of order, so a list that is never sorted at start fails the first
        // check on column 0.
        dialog.AddCamera("Lobby", "South", 5001);
        dialog.AddCamera("Front Door", "North", 10003);
        dialog.AddCamera("Yard", "Annex", 5102);
        dialog.Create();
    }
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> texts;
        const ui::ListCtrl* list = dialog.Control<ui::ListCtrl>(CCameraSearchDlg::kList);
        for (int row = 0; row < list->GetItemCount(); ++row) {
            texts.push_back(list->GetItemText(row, column));
        }
        return texts;
    }
    void ClickHeader(int column) {
        auto* list = dialog.Control<ui::ListCtrl>(CCameraSearchDlg::kList);
        // Emitting the header's signal directly needs neither a visible header nor pixel
        // positions.
        emit list->header()->sectionClicked(column);
    }

    CCameraSearchDlg dialog{3, 16, false};
};

// Catches the typed name not reaching the list, kept in lower case, or the choice losing its row's values.
TEST_F(CameraSearchDlgTest, TypingFrSelectsFrontDoorAndConnectReturnsIt) {
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Front Door", "Lobby", "Yard"}))
        << "sorted by name at start";
    auto* name = dialog.Control<ui::Edit>(CCameraSearchDlg::kName);
    QTest::keyClicks(name, "fr");
    EXPECT_EQ(name->GetWindowText(), "FR");
    const auto* list = dialog.Control<ui::ListCtrl>(CCameraSearchDlg::kList);
    // Row 0 was the second camera added, so the item data 10003 expected below also shows that the
    // data moved with its row during sorting.
    ASSERT_EQ(list->GetSelectedItems(), std::vector<int>{0});
    QDir().mkpath(QStringLiteral("dialog-grabs"));
    dialog.grab().save(QStringLiteral("dialog-grabs/camera-pick-list.png"));
    dialog.ClickButton(ui::kIdOk);
    EXPECT_EQ(dialog.GetResultCameraName(), "Front Door");
    EXPECT_EQ(dialog.GetResultHostName(), "North");
    EXPECT_EQ(dialog.GetResultItemData(), 10003);
    EXPECT_EQ(dialog.GetPosition(), 3);
}

// Catches a header click that sorts the wrong column or always the same way.
TEST_F(CameraSearchDlgTest, ServersHeaderTwiceSortsUpThenDown) {
    const auto* list = dialog.Control<ui::ListCtrl>(CCameraSearchDlg::kList);
    EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Camera Name");
    EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Servers");
    ClickHeader(1);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Annex", "North", "South"}));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Yard", "Front Door", "Lobby"})) << "rows move whole";
    ClickHeader(1);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"South", "North", "Annex"}));
    // The sort at start already counts as the first turn for column 0, so this single click sorts
    // the names downwards.
    ClickHeader(0);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Yard", "Lobby", "Front Door"}))
        << "name sorted up at start";
}

// Catches OK without a row giving a stale choice, and a position over the limit passing through.
TEST_F(CameraSearchDlgTest, ConnectWithoutRowGivesMinusOneAndTheClampedPosition) {
    auto* list = dialog.Control<ui::ListCtrl>(CCameraSearchDlg::kList);
    list->clearSelection();
    auto* spin = dialog.Control<ui::SpinCtrl>(CCameraSearchDlg::kPosition);
    // Selecting the old text makes the typed digits replace it instead of joining it.
    spin->selectAll();
    QTest::keyClicks(spin, "40");
    // Only the upper bound is checked, because what remains of "40" depends on how the spin
    // control handles the second digit. The next line sets a known value.
    EXPECT_LE(spin->GetPos(), 16);
    spin->SetPos(12);
    dialog.ClickButton(ui::kIdOk);
    // Without a row, -1 and an empty name stand for no choice, yet the position is still handed
    // back.
    EXPECT_EQ(dialog.GetResultItemData(), -1);
    EXPECT_EQ(dialog.GetResultCameraName(), "");
    EXPECT_EQ(dialog.GetPosition(), 12);

    // Nobody touches this spin control, so the 16 comes from clamping the starting position 99.
    CCameraSearchDlg over(99, 16, true);
    over.Create();
    EXPECT_EQ(over.Control<ui::SpinCtrl>(CCameraSearchDlg::kPosition)->GetPos(), 16);
    over.ClickButton(ui::kIdOk);
    EXPECT_EQ(over.GetPosition(), 16);
}

} // namespace
