#include "client/recording/RecDrives.h"
#include "client/recording/tests/RecTestFixture.h"

#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

// Catches a mount lookup that takes a shorter mount point or misreads the type or device, and a
// disc taken for a fixed drive.
TEST(RecDrives, MountTypeFromMountInfo) {
    const std::string info = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "40 22 0:35 / /mnt/nas rw,relatime shared:20 master:3 - nfs4 srv:/export rw\n"
                             "41 22 0:36 / /mnt/nas\\040share rw - cifs //srv/share rw\n"
                             "42 22 0:37 / /mnt/nasty rw - xfs /dev/sdb1 rw\n"
                             "43 22 11:0 / /media/disc ro - iso9660 /dev/sr0 ro\n"
                             "44 22 11:1 / /media/dvd ro - udf /dev/sr1 ro\n";
    struct Case {
        const char* path;
        const char* type;
        RecDriveType drive;
        const char* device;
    };
    const Case cases[] = {
        {"/home/op/rec", "ext4", RecDriveType::Fixed, "8:1"},
        {"/mnt/nas/DEZOVODE", "nfs4", RecDriveType::Remote, "0:35"},
        {"/mnt/nas share/x", "cifs", RecDriveType::Remote, "0:36"},
        {"/mnt/nasty/x", "xfs", RecDriveType::Fixed, "0:37"},
        // Discs are never recording drives.
        {"/media/disc/VIDEO_TS", "iso9660", RecDriveType::Removable, "11:0"},
        {"/media/dvd", "udf", RecDriveType::Removable, "11:1"},
    };
    for (const Case& c : cases) {
        const std::string type = MountTypeOf(info, c.path);
        EXPECT_EQ(type, c.type) << c.path;
        EXPECT_EQ(DriveTypeOfFs(type), c.drive) << c.path;
        EXPECT_EQ(MountDeviceOf(info, c.path), c.device) << c.path;
    }
}

// Catches a drive map that reports an existing folder as no drive or without space.
TEST(RecDrives, RealMapOnATemporaryFolder) {
    rectest::TempDir dir;
    CDriveMap map;
    map.Map('e', dir.path + "/");
    EXPECT_EQ(map.Root('E'), dir.path);
    EXPECT_NE(map.Type('E'), RecDriveType::None);
    EXPECT_EQ(map.Type('F'), RecDriveType::None);
    uint64_t total = 0, free = 0;
    EXPECT_TRUE(map.SpaceMB('E', total, free));
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    EXPECT_EQ(map.LetterOfPath(dir.path + "/DEZOVODE/20240305100000"), 'E');
    EXPECT_EQ(map.LetterOfPath(dir.path + "x/DEZOVODE"), 0);
}

// Catches a new profile that has no drive to record to: the default C: is a
// folder of the program's own that does not exist until something makes it.
TEST(RecDrives, ANewProfileHasItsDefaultDriveMade) {
    rectest::TempDir dir;
    const std::string data = dir.Sub("data");
    const auto previous = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    };
    const auto oldData = previous("KX_DATA_DIR");
    const auto oldRegistry = previous("KX_REGISTRY_DIR");
    ::setenv("KX_DATA_DIR", data.c_str(), 1);
    ::setenv("KX_REGISTRY_DIR", dir.Sub("registry").c_str(), 1);
    plat::RegistryResetForTests();
    const CDriveMap map = CDriveMap::Load();
    restore("KX_DATA_DIR", oldData);
    restore("KX_REGISTRY_DIR", oldRegistry);
    plat::RegistryResetForTests();
    EXPECT_EQ(map.Root('C'), data + "/Recordings");
    EXPECT_EQ(map.Type('C'), RecDriveType::Fixed);
    EXPECT_EQ(map.Type('D'), RecDriveType::None);
}
