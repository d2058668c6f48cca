#include <gtest/gtest.h>

#include "client/core/FileVersion.h"
#include "client/core/ModulePath.h"
#include "client/core/tests/CoreTestSupport.h"

namespace {

// Catches a wrong M.N comparison, notes that are compared, a digit lost from
// a last line without line end, and line ends of either form.
TEST(FileVersion, VersionListIsComparedWithMajorAndMinorTimesTenPlusBuild) {
    coretest::TempDir dir;
    const std::string list = dir / "KXVersions.txt";
    const struct {
        const char* content;
        bool newer;
    } cases[] = {
        {"5.43\n", false},
        {"5.44\n", true},
        {"6.0\n", true},
        {"4.99\n", false},
        {"5.42\n", false},
        {"5.44", true},      // no line end: the last digit counts
        {"5.43\r\n", false}, // a Windows line end is a line end
        {"5.44\r\n", true},
        {"New in this version:\n5.44\n", true},
        {"Release notes 9.9\n5.43\n", false}, // notes are not compared
        {"5.43\n5.50\n", true},               // the first line that is newer answers
        {"", false},
    };
    for (const auto& c : cases) {
        coretest::WriteText(list, c.content);
        EXPECT_EQ(IsNewerVersionListed(list, 5, 4, 3), c.newer) << c.content;
    }
    EXPECT_FALSE(IsNewerVersionListed(dir / "missing.txt", 5, 4, 3));
}

// Catches a version reported for modules that carry none, or outputs
// changed when the answer is false.
TEST(FileVersion, OnlyTheRunningProgramHasAVersion) {
    uint16_t major = 0, minor = 0, build = 0, revision = 0;
    EXPECT_TRUE(GetFileVersion(major, minor, build, revision));

    uint16_t a = 11, b = 12, c = 13, d = 14;
    int someModule = 0;
    EXPECT_FALSE(GetFileVersion(a, b, c, d, &someModule));
    EXPECT_EQ(a + b + c + d, 11 + 12 + 13 + 14);
}

// Catches wrong splits of paths with either separator, a bare name or a
// trailing separator.
TEST(FileVersion, PathHalves) {
    const struct {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"C:\\Program Files\\KX\\KXClient.exe", "KXClient.exe", "C:\\Program Files\\KX"},
        {"/opt/kx/bin/kxclient", "kxclient", "/opt/kx/bin"},
        {"KXClient.exe", "KXClient.exe", "KXClient.exe"},
        {"folder\\", "", "folder"},
        {"mixed/path\\name.txt", "name.txt", "mixed/path"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileNameFromPath(c.path), c.name) << c.path;
        EXPECT_EQ(GetFolderFromPath(c.path), c.folder) << c.path;
    }
    EXPECT_EQ(GetModuleName(), "core_tests");
    EXPECT_FALSE(GetModuleFolder().empty());
    EXPECT_NE(GetModuleFolder().back(), '/');
}

} // namespace
