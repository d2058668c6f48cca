/*
 * Runs the saved views list against real SQLite files in two scratch folders, one acting as the
 * program folder and one as the data folder. The fixture builds the shipped database and keeps its
 * bytes, so a test can prove that deleting changes only the copy in the data folder. Questions and
 * menus are answered by responder functions instead of a user.
 */
#include "client/view/gui/MenuViewList.h"

#include "client/view/SavedViews.h"
#include "platform/db/SqliteDb.h"
#include "platform/file/tests/TestSupport.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

// Binary mode keeps line-end translation out of the comparison. A file that cannot be opened gives
// an empty string.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads through its own connection, so it sees what is stored in the file and not what the list
// shows. The table name is pasted into the SQL because a name cannot be bound as a parameter; pass
// literals only. A database that does not open gives no ids.
std::vector<int64_t> Ids(const std::string& path, const char* table) {
    plat::SqliteDb db;
    std::vector<int64_t> ids;
    if (!db.Open(path, false)) {
        return ids;
    }
    plat::SqliteStatement select = db.Prepare(std::string("SELECT ID FROM ") + table + " ORDER BY ID");
    while (select.Step() == plat::SqliteStatement::StepResult::Row) {
        ids.push_back(select.ColumnInt(0));
    }
    return ids;
}

// A program folder that ships the management database, and an empty data folder.
class ViewListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        // SQLite creates a missing file but not a missing folder, so the folder has to exist
        // before the database is opened.
        std::filesystem::create_directories(program.Path() + "/Ocx/Data");
        plat::SqliteDb db;
        ASSERT_TRUE(db.Open(ShippedViewsDatabasePath(), true));
        ASSERT_TRUE(db.Exec("CREATE TABLE Views (ID INTEGER, ViewName TEXT, ViewSize INTEGER);"
                            "CREATE TABLE Views_Cameras (ID INTEGER, Camera INTEGER);"
                            "INSERT INTO Views VALUES (1, 'Lobby', 3), (2, 'gate', 12), (5, 'Annex', 9), "
                            "(7, 'x''); DROP TABLE Views; --', 0);"
                            "INSERT INTO Views_Cameras VALUES (1, 4), (2, 5);"));
        // The connection is closed before the bytes are taken, so the snapshot holds the finished
        // file.
        db.Close();
        shipped = Bytes(ShippedViewsDatabasePath());
    }
    void TearDown() override {
        // Responders outlive the test body and capture its local variables by reference, so they
        // must be cleared here.
        ui::SetMessageBoxResponder({});
        ui::SetPopupMenuResponder({});
    }
    // Joining name and id, as in "gate#2", lets one comparison check both the order and the
    // pairing.
    std::vector<std::string> Rows(const CMenuViewList& list) const {
        std::vector<std::string> rows;
        for (int i = 0; i < list.List().GetItemCount(); ++i) {
            rows.push_back(list.List().GetItemText(i, 0) + "#" + std::to_string(list.List().GetItemData(i)));
        }
        return rows;
    }
    // Rows move up after a deletion, so tests look a row up by name each time; -1 means it is not
    // listed.
    int Row(const CMenuViewList& list, const std::string& name) const {
        for (int i = 0; i < list.List().GetItemCount(); ++i) {
            if (list.List().GetItemText(i, 0) == name) {
                return i;
            }
        }
        return -1;
    }

    plat::test::ScratchDir program;
    plat::test::ScratchDir data;
    // Both variables are declared after the folders whose paths they take, and so are destroyed
    // before them.
    plat::test::ScopedEnv programEnv{"KX_PROGRAM_DIR", program.Path()};
    plat::test::ScopedEnv dataEnv{"KX_DATA_DIR", data.Path()};
    std::string shipped;
};

} // namespace

// Catches views missing from the list, listed out of name order (letter case
// ignored), or carrying another id than their row's.
TEST_F(ViewListTest, ListsEverySavedViewByName) {
    CMenuViewList list(false, {});
    // A comparison by bytes would put "Lobby" before "gate", since capitals come first in ASCII.
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Annex#5", "gate#2", "Lobby#1", "x'); DROP TABLE Views; --#7"}));
    struct Case {
        int64_t size;
        int image;
    };
    // Sizes beyond 9 and negative ones both give image 9, so this is not a clamp, which would turn
    // -1 into 0.
    for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{9, 9}, Case{12, 9}, Case{-1, 9}}) {
        EXPECT_EQ(SavedViewImage(c.size), c.image) << c.size;
    }
}

// Catches a deletion that writes the shipped database, removes other rows
// (another view, a view's camera rows), deletes without a Yes, or deletes
// with nothing selected.
TEST_F(ViewListTest, DeleteRemovesOnlyThatViewInTheDataFolderCopy) {
    // This list is built as a secondary monitor's, yet a direct call still deletes; the greying
    // tested below belongs to the menu.
    CMenuViewList list(false, {});
    int answer = ui::IDNO;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        EXPECT_EQ(request.text, "Would you like to delete selected view ?");
        EXPECT_EQ(request.caption, "Delete");
        return answer;
    });
    // Yes is prepared on purpose, so only the empty selection can stop the deletion. The data
    // folder copy does not exist until a view is really deleted.
    answer = ui::IDYES;
    list.DeleteSelectedView();
    EXPECT_FALSE(std::filesystem::exists(DataViewsDatabasePath())) << "nothing selected, nothing written";

    // This name holds a quote and SQL text. Views 2 and 5 surviving below shows that it was never
    // run as a statement.
    list.List().SetItemSelected(Row(list, "x'); DROP TABLE Views; --"), true);
    answer = ui::IDNO;
    list.DeleteSelectedView();
    EXPECT_EQ(list.List().GetItemCount(), 4);

    // The row stays selected after No, so the next call asks about the same view again.
    answer = ui::IDYES;
    list.DeleteSelectedView();
    list.List().SetItemSelected(Row(list, "Lobby"), true);
    list.DeleteSelectedView();
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Annex#5", "gate#2"}));
    EXPECT_EQ(Ids(DataViewsDatabasePath(), "Views"), (std::vector<int64_t>{2, 5}));
    // View 1 is gone but its camera row stays, because deleting touches only the Views table.
    EXPECT_EQ(Ids(DataViewsDatabasePath(), "Views_Cameras"), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(Bytes(ShippedViewsDatabasePath()), shipped) << "the program folder is never written";
}

// Catches a secondary monitor's menu that offers changes it must not, or a
// Properties item that is not greyed.
TEST_F(ViewListTest, MenuGreysChangesOnSecondaryMonitors) {
    struct Case {
        bool primary;
        std::vector<int> enabled;
    };
    const Case cases[] = {
        {false, {206, 207}},
        {true, {206, 207, 208, 209, 210}},
    };
    for (const Case& c : cases) {
        CMenuViewList list(c.primary, {});
        std::vector<int> enabled;
        // The responder is set anew in each pass because it captures that pass's own vector by
        // reference. It returns 0, which is none of the expected ids, so the menu is read without
        // choosing a command.
        ui::SetPopupMenuResponder([&](const ui::PopupMenu& menu, QPoint) {
            for (const auto& item : menu.Items()) {
                if (!item.IsSeparator() && !item.grayed) {
                    enabled.push_back(item.id);
                }
            }
            return 0;
        });
        list.ShowMenu(QPoint(10, 10));
        EXPECT_EQ(enabled, c.enabled) << c.primary;
    }
}
