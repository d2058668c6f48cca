#include "client/shell/SettingsMigration.h"
#include "client/core/Settings.h"
#include "client/shell/tests/ShellTestSupport.h"

#include <gtest/gtest.h>

namespace {

const std::string kOld = kOldSettingsKey;
const std::string kNew = "Software\\Halvent\\Remote\\";

bool KeyExists(plat::RegRoot root, const std::string& path) {
    plat::RegKey key;
    return plat::RegOpenKeyEx(root, path, key) == plat::ERROR_SUCCESS;
}

class SettingsMigration : public ::testing::Test {
protected:
    void SetUp() override { apptest::ResetSettings(); }
    void TearDown() override { apptest::ResetSettings(); }
};

} // namespace

// Catches a user tree moved into the machine root (where every user can read
// an old password), sub-keys left behind, or a source that survives the move.
TEST_F(SettingsMigration, UserTreeStaysInUserRoot) {
    RegSetStringEx(plat::HKEY_CURRENT_USER, kOld, "Password", "old plain");
    RegSetDwordEx(plat::HKEY_CURRENT_USER, kOld, "Theme", 1);
    RegSetStringEx(plat::HKEY_CURRENT_USER, kOld + "MONITORS\\Monitor2\\", "FriendlyName", "Left");

    EXPECT_TRUE(MigrateOldSettings(kNew));
    EXPECT_FALSE(KeyExists(plat::HKEY_CURRENT_USER, kOld));
    EXPECT_FALSE(KeyExists(plat::HKEY_LOCAL_MACHINE, kNew));
    EXPECT_EQ(RegGetStringEx(plat::HKEY_CURRENT_USER, nullptr, kNew, "Password", ""), "old plain");
    EXPECT_EQ(RegGetDwordEx(plat::HKEY_CURRENT_USER, nullptr, kNew, "Theme", 0), 1u);
    EXPECT_EQ(
        RegGetStringEx(plat::HKEY_CURRENT_USER, nullptr, kNew + "MONITORS\\Monitor2\\", "FriendlyName", ""),
        "Left");
    // Moved once: nothing left for the next start.
    EXPECT_FALSE(MigrateOldSettings(kNew));
}

// Catches the machine tree not moved when only it exists, and both trees moved
// in one start (the user's first, the machine's on the next start).
TEST_F(SettingsMigration, MachineTreeMovedOnlyWhenUserTreeIsGone) {
    RegSetStringEx(plat::HKEY_CURRENT_USER, kOld, "OEM Name", "User");
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, kOld, "OEM Name", "Machine");

    EXPECT_TRUE(MigrateOldSettings(kNew));
    EXPECT_TRUE(KeyExists(plat::HKEY_LOCAL_MACHINE, kOld));
    EXPECT_EQ(RegGetString(kNew, "OEM Name", ""), "User");

    EXPECT_TRUE(MigrateOldSettings(kNew));
    EXPECT_FALSE(KeyExists(plat::HKEY_LOCAL_MACHINE, kOld));
    EXPECT_EQ(RegGetStringEx(plat::HKEY_LOCAL_MACHINE, nullptr, kNew, "OEM Name", ""), "Machine");
}

// Catches a value too large for the move being lost with its deleted source.
TEST_F(SettingsMigration, OversizedValueKeepsSource) {
    const std::string big(600, 'z');
    RegSetStringEx(plat::HKEY_CURRENT_USER, kOld, "Big", big.c_str());
    RegSetStringEx(plat::HKEY_CURRENT_USER, kOld, "Small", "s");

    EXPECT_FALSE(MigrateOldSettings(kNew));
    EXPECT_EQ(RegGetStringEx(plat::HKEY_CURRENT_USER, nullptr, kOld, "Big", ""), big);
    EXPECT_EQ(RegGetStringEx(plat::HKEY_CURRENT_USER, nullptr, kNew, "Small", ""), "s");
}
