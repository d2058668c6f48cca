/*
 * Checks how the saved views are read from the Views table of an SQLite file or of a database held
 * in memory. Tests build their databases with Seed, at the paths the view code itself reports or
 * in a spare folder, read them back and compare the names. The fixture points KX_PROGRAM_DIR and
 * KX_DATA_DIR at scratch folders, so both must be set before a path is asked for.
 */
#include "client/view/SavedViews.h"

#include "platform/db/SqliteDb.h"
#include "platform/file/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the bytes as stored, which the before-and-after comparison and the in-memory
// database need. A file that cannot be opened gives an empty string.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failed ASSERT leaves only this helper: the calling test is marked failed but runs on. The
// connection is local, so it is gone before the caller reads the file.
void Seed(const std::string& path, const std::string& sql) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    plat::SqliteDb db;
    ASSERT_TRUE(db.Open(path, true));
    ASSERT_TRUE(db.Exec(sql)) << db.LastError();
}

std::vector<std::string> Names(const std::vector<SavedView>& views) {
    std::vector<std::string> names;
    for (const SavedView& view : views) {
        names.push_back(view.name);
    }
    return names;
}

class SavedViewsTest : public ::testing::Test {
protected:
    plat::test::ScratchDir program;
    plat::test::ScratchDir data;
    plat::test::ScratchDir elsewhere;
    // Declared after the folders because it takes their paths; members are destroyed in reverse,
    // so the variables go before the folders do.
    plat::test::ScopedEnv programEnv{"KX_PROGRAM_DIR", program.Path()};
    plat::test::ScopedEnv dataEnv{"KX_DATA_DIR", data.Path()};
};

// Catches a case-sensitive order, long names cut short or let through whole, and a path taken from the
// working folder.
TEST_F(SavedViewsTest, ListsByNameIgnoringCaseFromAnyWorkingFolder) {
    // 255 characters is the longest name kept whole; the 300-character one must come back as its
    // first 255. The letters y and z sort both behind the short names.
    const std::string name255(255, 'y');
    const std::string name300(300, 'z');
    Seed(ShippedViewsDatabasePath(),
         "CREATE TABLE Views (ID INTEGER, ViewName TEXT, ViewSize INTEGER);"
         "INSERT INTO Views VALUES (1, 'lobby', 4), (2, 'Annex', 9), (3, 'Gate', 1),"
         "(4, '" +
             name255 + "', 2), (5, '" + name300 + "', 3), (6, 'annex b', 0);");
    const std::filesystem::path before = std::filesystem::current_path();
    // Only the read runs in the other folder. The old one is restored before any check can end the
    // test.
    std::filesystem::current_path(elsewhere.Path());
    const std::vector<SavedView> views = ReadSavedViews();
    std::filesystem::current_path(before);
    // Plain byte order would give Annex, Gate, annex b, lobby, since capitals sort before small
    // letters.
    EXPECT_EQ(Names(views), (std::vector<std::string>{"Annex", "annex b", "Gate", "lobby", name255,
                                                      name300.substr(0, 255)}));
    // Stops here on a wrong count, as the lines below index the first element.
    ASSERT_EQ(views.size(), 6U);
    EXPECT_EQ(views[0].id, 2);
    EXPECT_EQ(views[0].size, 9);
}

// Catches the shipped file read over a data-folder copy, or written by a read.
TEST_F(SavedViewsTest, DataFolderCopyWinsAndTheShippedFileStaysAsItWas) {
    Seed(ShippedViewsDatabasePath(), "CREATE TABLE Views (ID INTEGER, ViewName TEXT, ViewSize INTEGER);"
                                     "INSERT INTO Views VALUES (1, 'Shipped', 4);");
    const std::string shipped = Bytes(ShippedViewsDatabasePath());
    const auto shippedTime = std::filesystem::last_write_time(ShippedViewsDatabasePath());
    EXPECT_EQ(Names(ReadSavedViews()), std::vector<std::string>{"Shipped"});
    Seed(DataViewsDatabasePath(), "CREATE TABLE Views (ID INTEGER, ViewName TEXT, ViewSize INTEGER);"
                                  "INSERT INTO Views VALUES (7, 'Mine', 1);");
    EXPECT_EQ(Names(ReadSavedViews()), std::vector<std::string>{"Mine"});
    EXPECT_EQ(Bytes(ShippedViewsDatabasePath()), shipped);
    // Catches a rewrite with identical bytes, which the content comparison would miss.
    EXPECT_EQ(std::filesystem::last_write_time(ShippedViewsDatabasePath()), shippedTime);
    // SQLite puts its rollback journal beside the database under this suffix while it writes.
    EXPECT_FALSE(std::filesystem::exists(ShippedViewsDatabasePath() + "-journal"));
}

// Catches a missing or damaged database raising an error or listing rows half read.
TEST_F(SavedViewsTest, MissingOrDamagedDatabaseGivesNoViews) {
    EXPECT_TRUE(ReadSavedViews().empty()) << "no file";
    struct Case {
        const char* what;
        std::string sql;
    };
    const Case cases[] = {
        {"no table", "CREATE TABLE Other (ID INTEGER);"},
        {"no ViewSize column",
         "CREATE TABLE Views (ID INTEGER, ViewName TEXT); INSERT INTO Views VALUES (1, 'A');"},
    };
    for (const Case& c : cases) {
        // Each case starts without tables from the one before. Removing a file that is not there
        // returns false and does not throw, so the first pass works too.
        std::filesystem::remove(ShippedViewsDatabasePath());
        Seed(ShippedViewsDatabasePath(), c.sql);
        EXPECT_TRUE(ReadSavedViews().empty()) << c.what;
    }
    std::filesystem::remove(ShippedViewsDatabasePath());
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the read.
    std::ofstream(ShippedViewsDatabasePath(), std::ios::binary) << "not a database at all, just some text";
    EXPECT_TRUE(ReadSavedViews().empty()) << "not a database";
}

// Catches a database held in memory that can be changed, or bytes sqlite refuses taken as a database.
TEST_F(SavedViewsTest, ReadsFromDatabaseBytes) {
    const std::string path = elsewhere.Path() + "/copy.db";
    Seed(path, "CREATE TABLE Views (ID INTEGER, ViewName TEXT, ViewSize INTEGER);"
               "INSERT INTO Views VALUES (3, 'b', 1), (4, 'A', 2);");
    const std::string bytes = Bytes(path);
    plat::SqliteDb db;
    ASSERT_TRUE(db.OpenFromBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
    std::string error;
    EXPECT_EQ(Names(ReadSavedViewsFrom(db, &error)), (std::vector<std::string>{"A", "b"}));
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(db.Exec("DELETE FROM Views;")) << "read only";

    // 15 bytes: the SQLite header string without its closing zero byte, so shorter than the
    // header.
    const std::string junk = "SQLite format 3";
    plat::SqliteDb damaged;
    // Refusing the bytes at once is accepted; if they open, the read must give no views and an
    // error text.
    if (damaged.OpenFromBytes({reinterpret_cast<const uint8_t*>(junk.data()), junk.size()})) {
        EXPECT_TRUE(ReadSavedViewsFrom(damaged, &error).empty());
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
