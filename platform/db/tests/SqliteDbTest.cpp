/*
 * Runs the sqlite wrapper against real files in a scratch folder and against a database loaded
 * from bytes. The tests write through one statement or connection and read back through another,
 * so they check what sqlite stored and not only the return values. Statements are dropped on
 * purpose before their connection closes.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "platform/db/SqliteDb.h"
#include "platform/file/tests/TestSupport.h"

namespace {

class SqliteDbTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without a folder.
    void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }
    std::string PathOf(const char* name) const { return m_folder / name; }

    plat::test::ScratchDir m_folder;
};

// Catches an open that creates files it was told not to, or fails to create one when asked.
TEST_F(SqliteDbTest, OpenCreatesOnlyWhenAsked) {
    plat::SqliteDb db;
    EXPECT_FALSE(db.Open(PathOf("missing.db"), false));
    EXPECT_FALSE(std::filesystem::exists(PathOf("missing.db")));
    EXPECT_FALSE(db.LastError().empty());
    // The same object is used again after the failed open, which must have left it closed but
    // usable.
    ASSERT_TRUE(db.Open(PathOf("new.db"), true));
    EXPECT_TRUE(std::filesystem::exists(PathOf("new.db")));
}

// Catches a read-only open that can change or create the file, and in-memory bytes that are written to or
// accepted when they are no database.
TEST_F(SqliteDbTest, ReadOnlyAndInMemoryOpensNeverWrite) {
    {
        // The inner scope closes the writer, so the file is complete before its size is taken and
        // its bytes are read.
        plat::SqliteDb db;
        ASSERT_TRUE(db.Open(PathOf("views.db"), true));
        ASSERT_TRUE(db.Exec("CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (7);"));
    }
    const auto before = std::filesystem::file_size(PathOf("views.db"));
    plat::SqliteDb reader;
    EXPECT_FALSE(reader.OpenReadOnly(PathOf("missing.db")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("missing.db")));
    ASSERT_TRUE(reader.OpenReadOnly(PathOf("views.db")));
    plat::SqliteStatement select = reader.Prepare("SELECT A FROM T");
    ASSERT_EQ(select.Step(), plat::SqliteStatement::StepResult::Row);
    EXPECT_EQ(select.ColumnInt(0), 7);
    // Assigning an empty statement finalises the SELECT, which ends its read before the insert is
    // tried.
    select = plat::SqliteStatement();
    EXPECT_FALSE(reader.Exec("INSERT INTO T VALUES (8);"));
    EXPECT_EQ(std::filesystem::file_size(PathOf("views.db")), before);

    std::ifstream in(PathOf("views.db"), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    plat::SqliteDb memory;
    ASSERT_TRUE(memory.OpenFromBytes(bytes));
    EXPECT_FALSE(memory.Exec("DELETE FROM T;"));
    select = memory.Prepare("SELECT A FROM T");
    ASSERT_EQ(select.Step(), plat::SqliteStatement::StepResult::Row);
    EXPECT_EQ(select.ColumnInt(0), 7);
    // select is declared before memory and so would be destroyed after it; without this line
    // memory would close with a statement still open.
    select = plat::SqliteStatement();

    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'd', 'b'};
    plat::SqliteDb junk;
    // sqlite may take the bytes and find out only at the first read that they are no database.
    // Either refusal passes; only both calls succeeding fails.
    EXPECT_FALSE(junk.OpenFromBytes(text) && junk.Prepare("SELECT * FROM sqlite_master").IsValid());
    plat::SqliteDb empty;
    // Empty input may likewise be refused or count as a database without tables.
    EXPECT_TRUE(!empty.OpenFromBytes({}) || empty.TableColumns("T").empty());
}

// Catches bound values that are spliced into SQL text, and blob/text/int values that do not come back intact.
TEST_F(SqliteDbTest, BoundValuesRoundTripWithoutReachingTheSqlText) {
    plat::SqliteDb db;
    ASSERT_TRUE(db.Open(PathOf("t.db"), true));
    ASSERT_TRUE(db.Exec("CREATE TABLE T (A TEXT, B BLOB, C INTEGER)"));
    // Spliced into the INSERT, this text would end the string literal and drop the table, and the
    // SELECT below would have nothing to read.
    const std::string hostile = "x'); DROP TABLE T; --";
    // The zeros at both ends show that the length, not a terminator, decides how much is stored.
    const std::vector<uint8_t> bytes = {0, 1, 0xFF, 0};
    {
        plat::SqliteStatement insert = db.Prepare("INSERT INTO T (A, B, C) VALUES (?1, ?2, ?3)");
        ASSERT_TRUE(insert.IsValid());
        ASSERT_TRUE(insert.BindText(1, hostile));
        ASSERT_TRUE(insert.BindBlob(2, bytes));
        ASSERT_TRUE(insert.BindInt(3, -5));
        EXPECT_EQ(insert.Step(), plat::SqliteStatement::StepResult::Done);
        // sqlite refuses new bindings on a statement that has been stepped and not reset.
        ASSERT_TRUE(insert.Reset());
        ASSERT_TRUE(insert.BindText(1, ""));
        ASSERT_TRUE(insert.BindBlob(2, {}));
        // 4294967295 is 2^32 - 1, too large for a signed 32-bit integer; a value cut to that width
        // would come back as -1.
        ASSERT_TRUE(insert.BindInt(3, 4294967295LL));
        EXPECT_EQ(insert.Step(), plat::SqliteStatement::StepResult::Done);
    }
    plat::SqliteStatement select = db.Prepare("SELECT A, B, C FROM T ORDER BY rowid");
    ASSERT_EQ(select.Step(), plat::SqliteStatement::StepResult::Row);
    EXPECT_EQ(select.ColumnText(0), hostile);
    EXPECT_EQ(select.ColumnBlob(1), bytes);
    EXPECT_EQ(select.ColumnInt(2), -5);
    ASSERT_EQ(select.Step(), plat::SqliteStatement::StepResult::Row);
    // An empty blob is stored as a blob, not as NULL.
    EXPECT_FALSE(select.ColumnIsNull(1));
    EXPECT_TRUE(select.ColumnBlob(1).empty());
    EXPECT_EQ(select.ColumnInt(2), 4294967295LL);
    EXPECT_EQ(select.Step(), plat::SqliteStatement::StepResult::Done);
}

// Catches errors reported as success: bad SQL, a missing column, a transaction that is not rolled back.
TEST_F(SqliteDbTest, ErrorsAreReportedAndUncommittedWorkIsRolledBack) {
    plat::SqliteDb db;
    ASSERT_TRUE(db.Open(PathOf("t.db"), true));
    EXPECT_FALSE(db.Exec("CREATE TABL X"));
    ASSERT_TRUE(db.Exec("CREATE TABLE T (A INTEGER, B TEXT)"));
    EXPECT_FALSE(db.Prepare("SELECT Missing FROM T").IsValid());
    // The text comes from sqlite through NoteError and names the unknown column.
    EXPECT_NE(db.LastError().find("Missing"), std::string::npos);
    EXPECT_EQ(db.TableColumns("T"), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(db.TableColumns("Nope").empty());
    {
        // The block ends without Commit, so the guard's destructor issues the ROLLBACK.
        plat::SqliteTransaction transaction(db);
        ASSERT_TRUE(transaction.IsActive());
        ASSERT_TRUE(db.Exec("INSERT INTO T VALUES (1, 'a')"));
    }
    plat::SqliteStatement count = db.Prepare("SELECT COUNT(*) FROM T");
    ASSERT_EQ(count.Step(), plat::SqliteStatement::StepResult::Row);
    // The table was created outside the transaction and remains, so the count works and gives 0
    // once the inserted row is undone.
    EXPECT_EQ(count.ColumnInt(0), 0);
}

} // namespace
