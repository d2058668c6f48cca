/*
 * Exercises the typed settings getters and setters over the registry store: which root answers,
 * which bytes are stored, when defaults apply, how values and keys are deleted, and how a
 * read-only store is repaired. Most tests work under a key from coretest::UniqueKey, write through
 * the setters and read back through the getters or through ReadRaw, which goes around them. The
 * repair test instead forks a child with a store directory of its own, because it changes the user
 * id and the environment, and the child reports its result as an exit code.
 */
#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/core/Settings.h"
#include "client/core/tests/CoreTestSupport.h"

using plat::HKEY_CURRENT_USER;
using plat::HKEY_LOCAL_MACHINE;

namespace {

// Raw bytes and type of a value under one root, bypassing the store's getters.
struct RawValue {
    // Stays -1 when the key itself cannot be opened, which keeps that case apart from a missing
    // value in an existing key (ERROR_FILE_NOT_FOUND).
    long rc = -1;
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
};

RawValue ReadRaw(plat::RegRoot root, const std::string& key, const char* name) {
    RawValue raw;
    plat::RegKey handle;
    if (plat::RegOpenKeyEx(root, key, handle) != plat::ERROR_SUCCESS) {
        return raw;
    }
    uint32_t size = 0;
    // The first query has no buffer and only asks for type and size; the second fills a buffer of
    // that size.
    raw.rc = plat::RegQueryValueEx(handle, name, &raw.type, nullptr, &size);
    if (raw.rc == plat::ERROR_SUCCESS) {
        raw.bytes.resize(size);
        raw.rc = plat::RegQueryValueEx(handle, name, &raw.type, raw.bytes.data(), &size);
    }
    return raw;
}

bool KeyExists(plat::RegRoot root, const std::string& key) {
    plat::RegKey handle;
    return plat::RegOpenKeyEx(root, key, handle) == plat::ERROR_SUCCESS;
}

// Catches a getter that reads the machine root before the user root, or
// that ignores the machine root.
TEST(Settings, MachineValueIsReadUntilAUserWriteHidesIt) {
    const std::string key = coretest::UniqueKey("Order\\");
    // The two roots hold different values, so each result tells which root answered.
    ASSERT_TRUE(RegSetStringEx(HKEY_LOCAL_MACHINE, key, "Server", "machine"));
    ASSERT_TRUE(RegSetIntEx(HKEY_LOCAL_MACHINE, key, "Port", 80));

    EXPECT_EQ(RegGetString(key, "Server", "default"), "machine");
    EXPECT_EQ(RegGetInt(key, "Port", 1), 80);

    ASSERT_TRUE(RegSetString(key, "Server", "user"));
    ASSERT_TRUE(RegSetInt(key, "Port", 8080));
    EXPECT_EQ(RegGetString(key, "Server", "default"), "user");
    EXPECT_EQ(RegGetInt(key, "Port", 1), 8080);
    // The setter wrote the user root only.
    EXPECT_EQ(RegGetStringEx(HKEY_LOCAL_MACHINE, nullptr, key, "Server", ""), "machine");
    // A null second root means the first root alone.
    EXPECT_EQ(RegGetStringEx(HKEY_CURRENT_USER, nullptr, key, "Absent", "none"), "none");
    // Gives 80 although the user root holds 8080, because only the named root is searched.
    EXPECT_EQ(RegGetIntEx(HKEY_LOCAL_MACHINE, nullptr, key, "Port", 1), 80);
}

// Catches wrong byte forms of the setters (the stored files and other
// programs read these bytes).
TEST(Settings, SettersStoreTheDocumentedTypesAndBytes) {
    const std::string key = coretest::UniqueKey("Forms\\");
    ASSERT_TRUE(RegSetString(key, "Text", "ab"));
    ASSERT_TRUE(RegSetDword(key, "Dword", 0x01020304));
    ASSERT_TRUE(RegSetInt(key, "Int", -2));
    ASSERT_TRUE(RegSetBool(key, "Bool", true));
    ASSERT_TRUE(RegSetDouble(key, "Double", 1.5));
    const uint8_t block[3] = {9, 8, 7};
    ASSERT_TRUE(RegSetBinary(key, "Block", block, sizeof(block)));

    // Numbers are stored low byte first: 0x01020304 becomes 4, 3, 2, 1, and -2 is 0xFFFFFFFE. A
    // bool fills a whole DWORD, text includes its end zero, and 1.5 is 0x3FF8000000000000, so its
    // two non-zero bytes come last.
    const struct {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"Text", plat::REG_SZ, {'a', 'b', 0}},
        {"Dword", plat::REG_DWORD, {4, 3, 2, 1}},
        {"Int", plat::REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"Bool", plat::REG_DWORD, {1, 0, 0, 0}},
        {"Double", plat::REG_BINARY, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {"Block", plat::REG_BINARY, {9, 8, 7}},
    };
    for (const auto& c : cases) {
        const RawValue raw = ReadRaw(HKEY_CURRENT_USER, key, c.name);
        ASSERT_EQ(raw.rc, plat::ERROR_SUCCESS) << c.name;
        EXPECT_EQ(raw.type, c.type) << c.name;
        EXPECT_EQ(raw.bytes, c.bytes) << c.name;
    }
}

// Catches getters that look at the stored type, that mishandle short or
// missing values, or that return a wrong default.
TEST(Settings, GettersReadBytesWhateverTheirTypeAndFallBackToDefaults) {
    const std::string key = coretest::UniqueKey("Getters\\");
    // Stores type and byte combinations that the typed setters do not produce. A failed ASSERT in
    // here leaves only the lambda, and the test goes on.
    const auto putRaw = [&](const char* name, uint32_t type, std::vector<uint8_t> bytes) {
        plat::RegKey handle = RegCreateKeyForWrite(HKEY_CURRENT_USER, key);
        ASSERT_TRUE(handle.IsOpen());
        ASSERT_EQ(plat::RegSetValueEx(handle, name, type, bytes.data(), static_cast<uint32_t>(bytes.size())),
                  plat::ERROR_SUCCESS);
    };
    putRaw("Two", plat::REG_DWORD, {2, 0, 0, 0});
    putRaw("Zero", plat::REG_DWORD, {0, 0, 0, 0});
    putRaw("ShortText", plat::REG_SZ, {'a', 'b', 'c', 0});
    putRaw("FourBytes", plat::REG_BINARY, {0, 0, 0xF8, 0x3F});
    // Read low byte first with the missing upper bytes as zero, this gives 0x1234.
    putRaw("TwoBytes", plat::REG_BINARY, {0x34, 0x12});
    putRaw("Empty", plat::REG_SZ, {0});

    // Where a value is stored, the default passed differs from the expected result, so a wrong
    // fallback cannot pass as a read.
    const struct {
        const char* what;
        std::function<void()> check;
    } cases[] = {
        {"null default gives the empty text", [&] { EXPECT_EQ(RegGetString(key, "Missing", nullptr), ""); }},
        {"missing text gives the default", [&] { EXPECT_EQ(RegGetString(key, "Missing", "d"), "d"); }},
        {"an empty stored text is not the default", [&] { EXPECT_EQ(RegGetString(key, "Empty", "d"), ""); }},
        {"bool of DWORD 2 is true", [&] { EXPECT_TRUE(RegGetBool(key, "Two", false)); }},
        {"bool of DWORD 0 is false", [&] { EXPECT_FALSE(RegGetBool(key, "Zero", true)); }},
        {"missing bool gives the default",
         [&] {
             // Both defaults are tried, since one alone could not tell the default from a fixed
             // answer.
             EXPECT_TRUE(RegGetBool(key, "Missing", true));
             EXPECT_FALSE(RegGetBool(key, "Missing", false));
         }},
        {"4-byte read of a REG_SZ gives its characters",
         [&] { EXPECT_EQ(RegGetDword(key, "ShortText", 0), 0x00636261u); }},
        {"short binary read as a number", [&] { EXPECT_EQ(RegGetInt(key, "TwoBytes", 5), 0x1234); }},
        {"missing int gives the default", [&] { EXPECT_EQ(RegGetInt(key, "Missing", -7), -7); }},
        {"double shorter than 8 bytes gives the default",
         [&] { EXPECT_EQ(RegGetDouble(key, "FourBytes", 2.25), 2.25); }},
        {"missing double gives the default", [&] { EXPECT_EQ(RegGetDouble(key, "Missing", -1.0), -1.0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }

    ASSERT_TRUE(RegSetDouble(key, "Pi", 3.141592653589793));
    // Exact comparison is right here, because the double is stored as its 8 bytes and never
    // rounded through text.
    EXPECT_EQ(RegGetDouble(key, "Pi", 0.0), 3.141592653589793);
}

// Catches a block getter that writes into a buffer too small for the value,
// or that reports success for it.
TEST(Settings, BinaryGetterLeavesASmallBufferUntouched) {
    const std::string key = coretest::UniqueKey("Binary\\");
    const uint8_t stored[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(RegSetBinary(key, "Block", stored, sizeof(stored)));

    // The filler 0xAA does not occur in the stored bytes, so even a partial copy would show.
    uint8_t small[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_FALSE(RegGetBinary(key, "Block", small, sizeof(small)));
    EXPECT_EQ(std::vector<uint8_t>(small, small + 4), std::vector<uint8_t>(4, 0xAA));

    uint8_t exact[6] = {};
    EXPECT_TRUE(RegGetBinary(key, "Block", exact, sizeof(exact)));
    EXPECT_EQ(memcmp(exact, stored, sizeof(stored)), 0);

    uint8_t large[10];
    memset(large, 0xEE, sizeof(large));
    EXPECT_TRUE(RegGetBinary(key, "Block", large, sizeof(large)));
    EXPECT_EQ(memcmp(large, stored, sizeof(stored)), 0);
    // Index 6 is the first byte after the 6-byte value and must keep its filler.
    EXPECT_EQ(large[6], 0xEE);

    EXPECT_FALSE(RegGetBinary(key, "Missing", large, sizeof(large)));
}

// Catches the deletion forms: a null text must remove the value only; a
// null name must remove the key, or only its values when it has sub-keys.
TEST(Settings, NullTextDeletesTheValueAndNullNameTheKey) {
    const std::string leaf = coretest::UniqueKey("Leaf\\");
    ASSERT_TRUE(RegSetString(leaf, "A", "1"));
    ASSERT_TRUE(RegSetString(leaf, "B", "2"));
    EXPECT_TRUE(RegSetString(leaf, "A", nullptr));
    // This code, rather than -1, also shows that the key still exists after its value is gone.
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, leaf, "A").rc, plat::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegGetString(leaf, "B", ""), "2");

    // The result is judged by whether the key can still be opened, not by the return value.
    RegSetString(leaf, nullptr, nullptr);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, leaf));

    const std::string parent = coretest::UniqueKey("Parent\\");
    ASSERT_TRUE(RegSetString(parent, "A", "1"));
    ASSERT_TRUE(RegSetDword(parent, "B", 2));
    // The sub-key is what changes the outcome: the parent key must stay and lose A and B, while
    // the child keeps C.
    ASSERT_TRUE(RegSetString(parent + "Child\\", "C", "3"));
    RegSetString(parent, nullptr, nullptr);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, parent));
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, parent, "A").rc, plat::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, parent, "B").rc, plat::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegGetString(parent + "Child\\", "C", ""), "3");
}

// Catches a setter that gives up on a store the user has made read-only
// (the access repair must make it writable again), and a repair that opens
// the user's store to others.
TEST(Settings, AccessRepairMakesAReadOnlyUserStoreWritableAndKeepsItPrivate) {
    coretest::TempDir dir;
    const std::string storeDir = dir / "registry";
    ASSERT_EQ(mkdir(storeDir.c_str(), 0700), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As the administrator every file is writable: run as an ordinary user.
        if (geteuid() == 0) {
            // The order matters: the directories are handed over while the process is still root,
            // and the group changes before the user, because after setuid it may no longer change
            // its group.
            if (chown(dir.Path().c_str(), 65534, 65534) != 0 || chown(storeDir.c_str(), 65534, 65534) != 0 ||
                setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(10);
            }
        }
        setenv("KX_REGISTRY_DIR", storeDir.c_str(), 1);
        // Comes after setenv, so that the next write meets the new directory and not registry
        // state inherited through fork.
        plat::RegistryResetForTests();
        if (!RegSetString("Software\\Repair\\", "Before", "1")) {
            _exit(11);
        }
        const std::string store = plat::RegistryStorePath(HKEY_CURRENT_USER);
        // Mode 0444 stops writing to the file, and 0555 stops creating or renaming files beside
        // it. The child owns both, so it is still allowed to change the modes back.
        if (chmod(store.c_str(), 0444) != 0 || chmod(storeDir.c_str(), 0555) != 0) {
            _exit(12);
        }
        plat::RegistryResetForTests();
        if (!RegSetString("Software\\Repair\\", "After", "2")) {
            _exit(13);
        }
        // The earlier value must survive too; a repair that started an empty store would fail
        // here.
        if (RegGetString("Software\\Repair\\", "After", "") != "2" ||
            RegGetString("Software\\Repair\\", "Before", "") != "1") {
            _exit(14);
        }
        struct stat info {};
        // The mask keeps the permission bits only, and the match is exact: 0644 or 0666 would
        // fail.
        if (stat(store.c_str(), &info) != 0 || (info.st_mode & 0777) != 0600) {
            _exit(15);
        }
        // Ends the child at once. Returning would destroy its copy of dir and carry on with the
        // test run in a second process.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Done before the assertions, which may leave the test early: files cannot be removed from a
    // directory that is still 0555.
    chmod(storeDir.c_str(), 0700);
    // The exit code has a meaning only after a normal exit, so a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 set-up, 11 first write, 12 chmod, 13 repaired write, "
                                         "14 read back, 15 store mode";
}

} // namespace
