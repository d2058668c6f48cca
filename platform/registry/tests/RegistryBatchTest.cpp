#include "platform/registry/RegBatch.h"
#include "platform/registry/tests/RegistryFixture.h"

#include <filesystem>
#include <unistd.h>

namespace plat {
namespace {

using test::RegistryTest;

// Catches a batch that loses or reorders changes, touches keys it was not
// given, or fails on deleting what is not there.
TEST_F(RegistryTest, BatchAppliesSetsAndDeletesInOrder) {
    {
        RegKey old = Create(HKEY_CURRENT_USER, "Software\\B\\Old\\Deep");
        ASSERT_EQ(old.SetString("x", "1"), ERROR_SUCCESS);
        RegKey keep = Create(HKEY_CURRENT_USER, "Software\\B");
        ASSERT_EQ(keep.SetDword("Keep", 7), ERROR_SUCCESS);
        ASSERT_EQ(keep.SetDword("Gone", 8), ERROR_SUCCESS);
    }
    RegBatch batch(HKEY_CURRENT_USER);
    batch.DeleteTree("Software\\B\\Old");
    batch.DeleteTree("Software\\B\\NeverThere");
    batch.DeleteValue("Software\\B", "Gone");
    batch.DeleteValue("Software\\Nowhere", "Gone");
    batch.SetString("Software\\B\\New\\Cell0", "Name", "first");
    batch.SetString("Software\\B\\New\\Cell0", "Name", "second"); // later change wins
    batch.SetDword("Software\\B\\New", "Count", 3);
    ASSERT_EQ(batch.Commit(), ERROR_SUCCESS);

    RegistryResetForTests(); // from the file
    RegKey key;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\B\\Old", key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\B", key), ERROR_SUCCESS);
    EXPECT_EQ(key.GetDword("Keep"), 7u);
    EXPECT_EQ(key.GetDword("Gone"), std::nullopt);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\B\\New\\Cell0", key), ERROR_SUCCESS);
    EXPECT_EQ(key.GetString("Name"), "second");
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\B\\New", key), ERROR_SUCCESS);
    EXPECT_EQ(key.GetDword("Count"), 3u);
}

// Catches a batch that writes part of itself when one of its names is
// invalid, or leaves a temporary file behind.
TEST_F(RegistryTest, BatchIsOneReplacementOrNothing) {
    {
        RegKey key = Create(HKEY_CURRENT_USER, "Software\\One");
        ASSERT_EQ(key.SetDword("Before", 1), ERROR_SUCCESS);
    }
    const std::string before = test::ReadText(UserFile());

    RegBatch bad(HKEY_CURRENT_USER);
    bad.SetDword("Software\\One", "Fine", 1);
    bad.SetDword("Software\\One", std::string_view("bro\nken"), 2);
    EXPECT_EQ(bad.Commit(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(test::ReadText(UserFile()), before);

    RegBatch batch(HKEY_CURRENT_USER);
    for (int i = 0; i < 500; ++i) {
        batch.SetDword("Software\\One\\K" + std::to_string(i / 50), "V" + std::to_string(i), i);
    }
    ASSERT_EQ(batch.Commit(), ERROR_SUCCESS);
    // Nothing but the store and its lock file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Dir().Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2);
    RegistryResetForTests();
    RegKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\One\\K9", key), ERROR_SUCCESS);
    EXPECT_EQ(key.GetDword("V499"), 499u);
}

// Catches a write that goes ahead without the cross-process lock: another
// process writing at the same time would replace the file with a tree that
// lacks this change, or this change would undo the other's.
TEST_F(RegistryTest, NoWriteWithoutTheLockFile) {
    {
        RegKey key = Create(HKEY_CURRENT_USER, "Software\\Locked");
        ASSERT_EQ(key.SetDword("Before", 1), ERROR_SUCCESS);
    }
    const std::string before = test::ReadText(UserFile());
    RegistryResetForTests();
    // A lock file that cannot be opened in any mode.
    const std::string lock = UserFile() + ".lock";
    ::unlink(lock.c_str());
    ASSERT_EQ(::symlink((Dir().Path() + "/missing/lock").c_str(), lock.c_str()), 0);

    RegKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Locked", key, KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(key.SetDword("After", 2), ERROR_LOCK_VIOLATION);
    RegBatch batch(HKEY_CURRENT_USER);
    batch.SetDword("Software\\Locked", "Batched", 3);
    EXPECT_EQ(batch.Commit(), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(test::ReadText(UserFile()), before);
}

} // namespace
} // namespace plat
