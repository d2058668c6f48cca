#include <filesystem>

#include <gtest/gtest.h>

#include "client/core/SpecialFolders.h"
#include "client/core/tests/CoreTestSupport.h"

namespace {

// Catches folders that lack their product levels or trailing separator, or
// that are not created.
TEST(SpecialFolders, DataAndLogFoldersAreCreatedAndEndWithASeparator) {
    coretest::TempDir dir;
    coretest::ScopedEnv data("KX_DATA_DIR", dir / "data");
    coretest::ScopedEnv state("XDG_STATE_HOME", dir / "state");
    coretest::ScopedEnv documents("XDG_DOCUMENTS_DIR", dir / "docs/");

    EXPECT_EQ(GetAppDataFolder(), dir / "data/Quellon LLC/Ambrelis/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data/Quellon LLC/Ambrelis"));
    EXPECT_EQ(GetRootDriveFolder(), dir / "state/kx/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "state/kx"));
    EXPECT_EQ(GetPersonalFolder(), dir / "docs");
}

// Catches a shortcut written where the desktop does not look, an Exec line
// that breaks on blanks or quotes, or a delete that misses the entry.
TEST(SpecialFolders, ShortcutsAreDesktopEntriesInTheSpecialFolder) {
    coretest::TempDir dir;
    coretest::ScopedEnv dataHome("XDG_DATA_HOME", dir / "share");
    const std::string programs = GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS);
    EXPECT_EQ(programs, dir / "share/applications");

    // No folder is created for a shortcut.
    EXPECT_EQ(CreateShellLink("Ambrelis VANTAGE.lnk", CSIDL_COMMON_PROGRAMS, "/opt/kx/KXClient"), E_FAIL);

    std::filesystem::create_directories(programs);
    EXPECT_EQ(CreateShellLink("Ambrelis VANTAGE.lnk", CSIDL_COMMON_PROGRAMS, "/opt/my \"kx\"/KXClient"),
              S_OK);
    const std::string entry = coretest::ReadText(programs + "/Ambrelis VANTAGE.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\nName=Ambrelis VANTAGE\n"), std::string::npos);
    EXPECT_NE(entry.find("Exec=\"/opt/my \\\\\"kx\\\\\"/KXClient\"\n"), std::string::npos) << entry;

    EXPECT_TRUE(DeleteSpecialFolderFile("Ambrelis VANTAGE.lnk", CSIDL_COMMON_PROGRAMS));
    EXPECT_FALSE(std::filesystem::exists(programs + "/Ambrelis VANTAGE.desktop"));
    EXPECT_FALSE(DeleteSpecialFolderFile("Ambrelis VANTAGE.lnk", CSIDL_COMMON_PROGRAMS));
    EXPECT_EQ(GetSpecialFolderPath(0x7777), "");
}

} // namespace
