/*
 * Checks the translation of stored Windows paths to native ones, the path helpers that accept both
 * separators, and the lookup of the per-user and program folders. The folder tests point HOME at a
 * ScratchDir and set or clear variables through ScopedEnv, so results don't depend on the account
 * running them and the old environment returns at scope end. The drive map outlives a single call,
 * so a test that changes it has to put it back.
 */
#include "platform/file/Path.h"
#include "platform/file/KnownFolders.h"
#include "platform/file/tests/TestSupport.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

using test::ScopedEnv;
using test::ScratchDir;

// Catches stored Windows paths that do not land where the drive map says.
TEST(PathTest, ToNativePathTable) {
    struct Case {
        const char* stored;
        const char* native;
    };
    // Unmapped drive letters fall on the root folder. Doubled and trailing separators vanish, and
    // a bare "C:" becomes "/". "1:" is no drive letter and stays as an ordinary folder name.
    const Case cases[] = {
        {"c:\\temp.ini", "/temp.ini"},
        {"C:\\Recordings\\Cam01\\", "/Recordings/Cam01"},
        {"D:\\x\\\\y", "/x/y"},
        {"folder\\idx", "folder/idx"},
        {"/already/native", "/already/native"},
        {"C:", "/"},
        {"1:\\x", "1:/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToNativePath(c.stored), c.native) << c.stored;
    }
    // The letter's case doesn't matter, and the root's trailing slash must not be doubled in the
    // result. The empty root further down restores the default for later tests.
    SetDriveRoot('e', "/media/disc/");
    EXPECT_EQ(ToNativePath("E:\\autorun.inf"), "/media/disc/autorun.inf");
    SetDriveRoot('E', "");
    EXPECT_EQ(ToNativePath("E:\\autorun.inf"), "/autorun.inf");
}

// Catches separators handled for one style only.
TEST(PathTest, JoinAndSplit) {
    EXPECT_EQ(PathJoin("/a/", "b"), "/a/b");
    // An absolute second part replaces the first instead of being appended.
    EXPECT_EQ(PathJoin("/a", "/abs"), "/abs");
    EXPECT_EQ(PathJoin("", "b"), "b");
    EXPECT_EQ(PathJoin("/", "b"), "/b");
    EXPECT_EQ(BaseNameAnySep("C:\\Rec\\file.kxr"), "file.kxr");
    EXPECT_EQ(BaseNameAnySep("/rec/mixed\\name.kxr"), "name.kxr");
    EXPECT_EQ(BaseNameAnySep("plain"), "plain");
    // The folder comes back in its original Windows spelling; no conversion to native form takes
    // place.
    EXPECT_EQ(FolderOfAnySep("C:\\Rec\\file.kxr"), "C:\\Rec");
    EXPECT_EQ(FolderOfAnySep("plain"), "");
}

// Catches folders that ignore the XDG variables or accept relative ones.
TEST(KnownFoldersTest, XdgVariablesAndFallbacks) {
    ScratchDir dir;
    ScopedEnv home("HOME", dir.Path());
    {
        ScopedEnv config("XDG_CONFIG_HOME", dir / "cfg");
        ScopedEnv state("XDG_STATE_HOME", dir / "st");
        ScopedEnv data("XDG_DATA_HOME", dir / "dat");
        // Cleared first, because a value from outside would take precedence over XDG_DATA_HOME.
        ScopedEnv dataOverride("KX_DATA_DIR", std::nullopt);
        EXPECT_EQ(UserConfigFolder(), dir / "cfg/kx");
        EXPECT_EQ(UserStateFolder(), dir / "st/kx");
        EXPECT_EQ(AppDataFolder(), dir / "dat/kx");
        // Overrides the same variable a second time in this scope. Destructors run in reverse
        // order, so the original value is restored last. The folder is used as given, without
        // "/kx" added.
        ScopedEnv machine("KX_DATA_DIR", dir / "machine");
        EXPECT_EQ(AppDataFolder(), dir / "machine");
    }
    {
        // A relative value is treated as if unset, so the result falls back to the folder below
        // HOME.
        ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
        ScopedEnv state("XDG_STATE_HOME", std::nullopt);
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        ScopedEnv dataOverride("KX_DATA_DIR", std::nullopt);
        EXPECT_EQ(UserConfigFolder(), dir / ".config/kx");
        EXPECT_EQ(UserStateFolder(), dir / ".local/state/kx");
        EXPECT_EQ(AppDataFolder(), dir / ".local/share/kx");
    }
}

// Catches the documents folder not following user-dirs.dirs.
TEST(KnownFoldersTest, DocumentsFolder) {
    ScratchDir dir;
    ScopedEnv home("HOME", dir.Path());
    ScopedEnv config("XDG_CONFIG_HOME", dir / "cfg");
    {
        ScopedEnv docs("XDG_DOCUMENTS_DIR", dir / "direct");
        EXPECT_EQ(DocumentsFolder(), dir / "direct");
    }
    ScopedEnv docs("XDG_DOCUMENTS_DIR", std::nullopt);
    EXPECT_EQ(DocumentsFolder(), dir / "Documents");
    ::mkdir((dir / "cfg").c_str(), 0755);
    test::WriteText(dir / "cfg/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // The same call gave "Documents" before the file was written, so the answer must not be
    // cached. The quotes are removed and $HOME is expanded.
    EXPECT_EQ(DocumentsFolder(), dir / "Dokumente");
}

// Catches the program folder override not applying, or the real one being wrong.
TEST(KnownFoldersTest, ProgramFolder) {
    {
        ScopedEnv dir("KX_PROGRAM_DIR", "/opt/kx/bin");
        EXPECT_EQ(ProgramFolder(), "/opt/kx/bin");
    }
    // Both overrides have to be gone for the real folder to come back.
    ScopedEnv dir("KX_PROGRAM_DIR", std::nullopt);
    ScopedEnv build("KX_TEST_PROGRAM_DIR", std::nullopt);
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    // Relies on the build placing the test program below a path that contains "tests".
    EXPECT_NE(folder.find("tests"), std::string::npos) << folder;
}

} // namespace
} // namespace plat
