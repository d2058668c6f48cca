/*
 * Pins down how names are matched against wildcards, how folders are listed, and how the folder,
 * move, delete and disk-space helpers report success and failure. The matcher runs from a plain
 * table. The other tests each build their own ScratchDir, so they share no files and can run in
 * any order. FolderHelpers is one sequence in which the checks depend on what the earlier calls
 * left on disk.
 */
#include "platform/file/FileSystem.h"
#include "platform/file/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace plat {
namespace {

using test::ScratchDir;
using Names = std::vector<std::string>;

// Catches wildcard rules that differ from Windows file-name matching.
TEST(FileSystemTest, MatchFileNameTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Case is ignored in both directions. "*.*" also takes a name without a dot, while "*." takes
    // just names without one, so "noext" fits both and "a.kxr" fails the second.
    const Case cases[] = {
        {"*.kxr", "a.kxr", true},         {"*.kxr", "A.KXR", true},
        {"*.kxr", "a.kxr.bak", false},    {"*.kxr", "kxr", false},
        {"*.*", "noext", true},           {"*.*", "a.b.c", true},
        {"*", ".hidden", true},           {"REC*.idx", "rec0001.IDX", true},
        {"REC*.idx", "xrec1.idx", false}, {"?.kxr", "a.kxr", true},
        {"?.kxr", "ab.kxr", false},       {"*.", "noext", true},
        {"*.", "a.kxr", false},           {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},       {"", "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchFileName(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
}

// Catches listings that mix folders into files, miss upper-case names or come unordered.
TEST(FileSystemTest, ListFilesAndDirectories) {
    ScratchDir dir;
    for (const char* name : {"b.kxr", "A.KXR", "REC001.idx", "rec002.IDX", "noext", "c.kxr.bak"}) {
        test::WriteText(dir / name, "x");
    }
    // This folder's name fits "*.kxr", so it would turn up among the files if the entry type were
    // not checked. "deeper" must stay out of the folder list, which covers one level.
    ASSERT_TRUE(CreateDirectories(dir / "sub.kxr/deeper"));
    ASSERT_TRUE(CreateDirectories(dir / "Alpha"));

    EXPECT_EQ(ListFiles(dir.Path(), "*.kxr"), (Names{"A.KXR", "b.kxr"}));
    EXPECT_EQ(ListFiles(dir.Path(), "REC*.idx"), (Names{"REC001.idx", "rec002.IDX"}));
    EXPECT_EQ(ListFiles(dir.Path(), "*."), (Names{"noext"}));
    // The six files from the loop above; the two folders are not counted.
    EXPECT_EQ(ListFiles(dir.Path(), "*.*").size(), 6u);
    EXPECT_EQ(ListDirectories(dir.Path()), (Names{"Alpha", "sub.kxr"}));
    // A missing folder gives the same empty list as one without matches, so a caller can't tell
    // them apart by the result.
    EXPECT_TRUE(ListFiles(dir / "missing", "*").empty());
}

// Catches folder helpers that report success wrongly or delete non-empty folders.
TEST(FileSystemTest, FolderHelpers) {
    ScratchDir dir;
    const std::string deep = dir / "a/b/c";
    EXPECT_FALSE(DirectoryExists(deep));
    EXPECT_TRUE(CreateDirectories(deep));
    EXPECT_TRUE(CreateDirectories(deep)); // already there
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_FALSE(FileExists(deep));

    test::WriteText(deep + "/f", "x");
    EXPECT_TRUE(FileExists(deep + "/f"));
    EXPECT_FALSE(CreateDirectories(deep + "/f")); // a file is in the way
    EXPECT_FALSE(RemoveDirectoryIfEmpty(deep));
    // Moving the file out is what empties the folder, so the removal refused above now succeeds.
    EXPECT_TRUE(MoveFileReplace(deep + "/f", dir / "g"));
    EXPECT_TRUE(RemoveDirectoryIfEmpty(deep));
    EXPECT_FALSE(DirectoryExists(deep));
    EXPECT_TRUE(DeleteFile(dir / "g"));
    // Deleting a file that is already gone counts as failure, unlike creating a folder that
    // exists.
    EXPECT_FALSE(DeleteFile(dir / "g"));
}

// Catches free/total space swapped or scaled by the wrong block size.
TEST(FileSystemTest, DiskSpace) {
    ScratchDir dir;
    DiskSpace space;
    ASSERT_TRUE(GetDiskSpace(dir.Path(), space));
    EXPECT_GT(space.totalBytes, 0u);
    EXPECT_LE(space.freeBytes, space.totalBytes);
    EXPECT_FALSE(GetDiskSpace(dir / "missing", space));
}

} // namespace
} // namespace plat
