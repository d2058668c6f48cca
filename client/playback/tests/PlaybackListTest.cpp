#include "client/playback/PlaybackList.h"

#include "platform/file/Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace playlist;

namespace {

// A folder standing for a disc, with an outside folder beside it.
class DiscFolder : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::temp_directory_path() / ("kxl-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        disc = base / "disc";
        outside = base / "outside";
        fs::create_directories(disc / "REC" / "Day1");
        fs::create_directories(outside);
        Write(disc / "REC" / "Day1" / "a.kxr", "a");
        Write(disc / "REC" / "b.KXR", "b");
        Write(outside / "secret.kxr", "s");
        fs::create_symlink(outside / "secret.kxr", disc / "REC" / "link.kxr");
        fs::create_directory_symlink(outside, disc / "REC" / "away");
        plat::SetDriveRoot('E', disc.string());
    }
    void TearDown() override {
        plat::SetDriveRoot('E', "");
        fs::remove_all(base);
    }
    static void Write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    fs::path base;
    fs::path disc;
    fs::path outside;
};

} // namespace

// Catches list lines that escape the disc's root (parent steps, symbolic
// links to files or folders, absolute paths) or that miss a file only
// because the disc was written with other letter cases.
TEST_F(DiscFolder, LinesResolveOnlyToRegularFilesUnderTheRoot) {
    const std::string root = disc.string();
    const std::string a = (disc / "REC" / "Day1" / "a.kxr").string();
    const std::string b = (disc / "REC" / "b.KXR").string();
    struct Case {
        std::string line;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"\\REC\\Day1\\a.kxr", a},
        {"REC/Day1/a.kxr", a},
        {"D:\\REC\\Day1\\a.kxr", a},          // a drive on the line is the list's own
        {"\\rec\\DAY1\\A.KXR", a},            // other cases on the disc
        {"\\REC\\b.kxr", b},
        {"\\REC\\.\\Day1\\\\a.kxr", a},
        {"\\REC\\..\\..\\outside\\secret.kxr", std::nullopt},
        {"\\REC\\Day1\\..\\b.KXR", std::nullopt}, // ".." is refused even inside
        {"\\REC\\link.kxr", std::nullopt},
        {"\\REC\\away\\secret.kxr", std::nullopt},
        {"\\REC\\Day1", std::nullopt},        // a folder
        {"\\REC\\missing.kxr", std::nullopt},
        {"", std::nullopt},
        {std::string(kMaxLineBytes + 1, 'a'), std::nullopt},
        {std::string("\\REC\\b.KXR\0x", 12), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveListLine(root, c.line), c.expected) << c.line.substr(0, 60);
    }
}

// Catches a list that does not strip line ends, keeps over-long lines, or
// resolves against anything but the drive it lies on.
TEST_F(DiscFolder, ReadsAListOnADrive) {
    Write(disc / "index.kxl",
          "\\REC\\Day1\\a.kxr\r\n\\..\\outside\\secret.kxr\n" + std::string(5000, 'x') + "\nrec\\B.kxr\n\n");
    const std::vector<std::string> files = ReadList("E:\\index.kxl", "/nowhere");
    EXPECT_EQ(files, (std::vector<std::string>{(disc / "REC" / "Day1" / "a.kxr").string(),
                                               (disc / "REC" / "b.KXR").string()}));
    // The same list by its native path finds the drive folder holding it.
    EXPECT_EQ(ReadList((disc / "INDEX.KXL").string(), "/nowhere").size(), 0u); // no such file: case matters for the list itself
    EXPECT_EQ(ReadList((disc / "index.kxl").string(), "/nowhere").size(), 2u);
    EXPECT_TRUE(ReadList("E:\\none.kxl", "/nowhere").empty());
    EXPECT_TRUE(IsListFile("E:\\INDEX.KxL"));
    EXPECT_FALSE(IsListFile("E:\\index.kxa"));
}

// Catches a list at the bound refused or one past it read, and a list whose
// names differ in case from the disc's that reads the folder again per line.
TEST_F(DiscFolder, ListsUpToTheBoundAreRead) {
    const auto listOf = [&](size_t lines) {
        std::string text;
        for (size_t i = 0; i < lines; ++i) {
            text += i % 2 == 0 ? "\\rec\\day1\\A.KXR\r\n" : "\\REC\\b.kxr\r\n";
        }
        Write(disc / "index.kxl", text);
        return ReadListFiles((disc / "index.kxl").string(), "/nowhere");
    };
    const ListFiles atBound = listOf(kMaxListEntries);
    EXPECT_FALSE(atBound.tooLong);
    ASSERT_EQ(atBound.files.size(), kMaxListEntries);
    EXPECT_EQ(atBound.files[0], (disc / "REC" / "Day1" / "a.kxr").string());
    EXPECT_EQ(atBound.files[1], (disc / "REC" / "b.KXR").string());
    const ListFiles past = listOf(kMaxListEntries + 1);
    EXPECT_TRUE(past.tooLong);
    EXPECT_TRUE(past.files.empty());
}

// Catches a list open that waits on a FIFO in the list's place.
TEST_F(DiscFolder, AFifoIsNoList) {
    ASSERT_EQ(::mkfifo((disc / "index.kxl").c_str(), 0600), 0);
    EXPECT_TRUE(ReadList((disc / "index.kxl").string(), "/nowhere").empty());
    EXPECT_FALSE(IsRegularFile((disc / "index.kxl").string()));
    EXPECT_TRUE(IsRegularFile((disc / "REC" / "b.KXR").string()));
}

// Catches a relative list path not taken from the program's folder.
TEST_F(DiscFolder, RelativeListStartsAtTheProgramFolder) {
    Write(disc / "index.kxl", "\\REC\\b.KXR\n");
    const ListLocation where = LocateList("index.kxl", disc.string());
    EXPECT_EQ(where.listPath, (disc / "index.kxl").string());
    EXPECT_EQ(where.root, disc.string());
    EXPECT_EQ(ReadList("index.kxl", disc.string()).size(), 1u);
}

// Catches split parts named after the folder's dot instead of the file's.
TEST(PlaybackSplit, PartNames) {
    EXPECT_EQ(SplitPartPath("/d/arc.kxa", 2), "/d/arc_part02.kxa");
    EXPECT_EQ(SplitPartPath("/d/v.1/arc.kxa", 2), "/d/v.1/arc_part02.kxa");
    EXPECT_EQ(SplitPartPath("/d/v.1/arc.kxa", 12), "/d/v.1/arc_part12.kxa");
    EXPECT_EQ(SplitPartPath("/d/v.1/arc", 3), "/d/v.1/arc_part03");
}
