/*
 * Runs the registry calls against a store private to the test and checks result codes, sizes, name
 * matching, enumeration order and deletion rules. Keys mostly come from the fixture's Create; the
 * free functions and the RegKey methods are then used on the same handles, so what one writes the
 * other must read. Several out-parameters start from values the call should replace, which shows
 * whether it wrote them. No test drops the cache halfway, so reading back from the file is not
 * covered here.
 */
#include "platform/registry/tests/RegistryFixture.h"

#include <cstring>

namespace plat {
namespace {

using test::RegistryTest;

// Catches size handling that differs from Windows (callers size buffers by it).
TEST_F(RegistryTest, QueryValueSizeSemantics) {
    RegKey key = Create(HKEY_CURRENT_USER, "Software\\Halvent\\Remote");
    ASSERT_EQ(key.SetString("Short", "abc"), ERROR_SUCCESS);   // 4 bytes with its NUL
    ASSERT_EQ(key.SetString("Long", "abcdef"), ERROR_SUCCESS); // 7 bytes
    ASSERT_EQ(key.SetDword("Number", 0x01020304), ERROR_SUCCESS);

    struct Case {
        const char* name;
        bool withData;
        uint32_t bufferSize;
        long result;
        uint32_t sizeAfter;
        bool filled;
    };
    // bufferSize goes in as the capacity and sizeAfter is what comes out: the stored length on
    // success and on ERROR_MORE_DATA, so a caller can retry with the right buffer. For Long, 4
    // goes in and 7 comes out. For Missing the size stays as it was passed.
    const Case cases[] = {
        {"Short", false, 0, ERROR_SUCCESS, 4, false},  // size query
        {"Short", true, 4, ERROR_SUCCESS, 4, true},    // exact buffer
        {"Short", true, 16, ERROR_SUCCESS, 4, true},   // larger buffer
        {"Short", true, 3, ERROR_MORE_DATA, 4, false}, // one byte short
        {"Long", true, 4, ERROR_MORE_DATA, 7, false},  // a 4-byte read of a longer text
        {"Number", true, 4, ERROR_SUCCESS, 4, true},          {"Number", true, 0, ERROR_MORE_DATA, 4, false},
        {"Missing", true, 4, ERROR_FILE_NOT_FOUND, 4, false},
    };
    for (const auto& c : cases) {
        uint8_t buffer[16];
        // None of the stored values begins with 0xEE (the texts start with 0x61, the number with
        // 0x04), so a changed first byte means data was copied. On ERROR_MORE_DATA it must be
        // unchanged: no partial copy.
        std::memset(buffer, 0xEE, sizeof buffer);
        uint32_t size = c.bufferSize;
        uint32_t type = 99;
        EXPECT_EQ(RegQueryValueEx(key, c.name, &type, c.withData ? buffer : nullptr, &size), c.result)
            << c.name;
        EXPECT_EQ(size, c.sizeAfter) << c.name << " " << c.bufferSize;
        EXPECT_EQ(buffer[0] != 0xEE, c.filled) << c.name << " " << c.bufferSize;
    }

    // Raw bytes whatever the type: a 4-byte text reads as a number.
    uint8_t raw[4] = {};
    uint32_t size = 4;
    ASSERT_EQ(RegQueryValueEx(key, "Short", nullptr, raw, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(raw, "abc", 4), 0);
    // Little-endian: 'a' 0x61, 'b' 0x62, 'c' 0x63 and the NUL give 0x00636261. Long has 7 bytes,
    // which is not the size of a number, so it yields nothing.
    EXPECT_EQ(key.GetDword("Short"), 0x00636261u);
    EXPECT_EQ(key.GetDword("Long"), std::nullopt);
    EXPECT_EQ(key.GetString("Number"), std::string("\x04\x03\x02\x01"));

    uint8_t any[4];
    EXPECT_EQ(RegQueryValueEx(key, "Short", nullptr, any, nullptr), ERROR_INVALID_PARAMETER);
}

// Catches case-sensitive look-ups or names losing the case of their creation.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepFirstSpelling) {
    RegKey key = Create(HKEY_CURRENT_USER, "Software\\Halvent\\Remote\\");
    ASSERT_EQ(key.SetDword("MainFrame.X", 40), ERROR_SUCCESS);
    // Differs from the line above in case only, so it must overwrite 40 and add no second value;
    // index 1 below therefore ends the enumeration.
    ASSERT_EQ(key.SetDword("MAINFRAME.X", 41), ERROR_SUCCESS);

    RegKey again;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\halvent\\REMOTE", again), ERROR_SUCCESS);
    // Path gives the spelling stored at creation, not the one used to open, and without the
    // trailing backslash passed to Create.
    EXPECT_EQ(again.Path(), "Software\\Halvent\\Remote");
    EXPECT_EQ(again.GetDword("mainframe.x"), 41u);
    std::string name;
    ASSERT_EQ(RegEnumValue(again, 0, name), ERROR_SUCCESS);
    EXPECT_EQ(name, "MainFrame.X");
    EXPECT_EQ(RegEnumValue(again, 1, name), ERROR_NO_MORE_ITEMS);

    RegKey child = Create(HKEY_CURRENT_USER, "software\\HALVENT\\Remote\\MONITORS");
    EXPECT_EQ(child.Path(), "Software\\Halvent\\Remote\\MONITORS");

    // The default value is the empty or null name.
    ASSERT_EQ(key.SetString(nullptr, "default"), ERROR_SUCCESS);
    EXPECT_EQ(key.GetString(""), "default");
}

// Catches enumeration that skips items when the caller deletes index 0 each round,
// and sub-keys not ordered the way Windows lists them.
TEST_F(RegistryTest, EnumerateAtIndexZeroWhileDeleting) {
    RegKey key = Create(HKEY_CURRENT_USER, "Software\\Enum");
    const std::vector<std::string> valueNames = {"one", "two", "three", "four", "five"};
    for (const auto& n : valueNames) {
        ASSERT_EQ(key.SetString(n, n), ERROR_SUCCESS);
    }
    for (const char* sub : {"beta", "Alpha", "gamma", "ALPHA2"}) {
        Create(HKEY_CURRENT_USER, (std::string("Software\\Enum\\") + sub).c_str());
    }

    std::vector<std::string> listed;
    std::string name;
    for (uint32_t i = 0; RegEnumKeyEx(key, i, name) == ERROR_SUCCESS; ++i) {
        listed.push_back(name);
    }
    // The order ignores case: compared by bytes, ALPHA2 would come before Alpha, as 'L' (0x4C) is
    // less than 'l' (0x6C).
    EXPECT_EQ(listed, (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma"}));

    std::vector<std::string> deleted;
    uint32_t type = 0;
    // Each deletion moves the later values down by one, so index 0 is the next one until the key
    // is empty. An advancing index would skip every second value.
    while (RegEnumValue(key, 0, name, &type) == ERROR_SUCCESS) {
        deleted.push_back(name);
        ASSERT_EQ(RegDeleteValue(key, name), ERROR_SUCCESS);
    }
    EXPECT_EQ(deleted, valueNames); // creation order
    while (RegEnumKeyEx(key, 0, name) == ERROR_SUCCESS) {
        ASSERT_EQ(RegDeleteKey(key, name), ERROR_SUCCESS);
    }
    uint32_t subKeys = 9;
    uint32_t values = 9;
    ASSERT_EQ(RegQueryInfoKey(key, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
}

// Catches RegDeleteKey removing a key that still has sub-keys, and handles
// that keep working on a deleted key.
TEST_F(RegistryTest, DeleteKeyRules) {
    RegKey parent = Create(HKEY_CURRENT_USER, "Software\\Tree");
    RegKey child = Create(HKEY_CURRENT_USER, "Software\\Tree\\Child");
    ASSERT_EQ(child.SetDword("v", 1), ERROR_SUCCESS);
    ASSERT_EQ(parent.SetDword("p", 1), ERROR_SUCCESS);

    // Child still exists, so the plain delete is refused; RegDeleteTree is the call that takes
    // sub-keys along.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Nothing"), ERROR_FILE_NOT_FOUND);
    // An empty path below a root names the root itself, which cannot be deleted.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);

    // Emptying keeps the key itself.
    ASSERT_EQ(RegDeleteTree(parent, nullptr), ERROR_SUCCESS);
    uint32_t subKeys = 9;
    uint32_t values = 9;
    ASSERT_EQ(RegQueryInfoKey(parent, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys + values, 0u);
    // This handle was opened before its key was removed with the tree. Writing through it fails
    // instead of bringing the key back, and even a size query is refused.
    EXPECT_EQ(child.SetDword("v", 2), ERROR_KEY_DELETED);
    uint32_t size = 0;
    EXPECT_EQ(RegQueryValueEx(child, "v", nullptr, nullptr, &size), ERROR_KEY_DELETED);

    Create(HKEY_CURRENT_USER, "Software\\Tree\\A\\B\\C");
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_SUCCESS);
    RegKey gone;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tree", gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_FILE_NOT_FOUND);

    // An empty sub-key deletes the key the handle names.
    RegKey leaf = Create(HKEY_CURRENT_USER, "Software\\Leaf");
    EXPECT_EQ(RegDeleteKey(leaf, ""), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Leaf", gone), ERROR_FILE_NOT_FOUND);
}

// Catches sub-keys opened relative to a key, dispositions, counts and bad arguments.
TEST_F(RegistryTest, RelativeKeysInfoAndArguments) {
    RegKey base = Create(HKEY_CURRENT_USER, "Software\\Halvent");
    uint32_t disposition = 0;
    RegKey hosts;
    // Remote is missing too and is created on the way; the disposition speaks of the last key.
    ASSERT_EQ(RegCreateKeyEx(base, "Remote\\HOSTS", hosts, KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(hosts.Path(), "Software\\Halvent\\Remote\\HOSTS");
    // hosts is still open and is reused as the output handle; the other spelling must find the
    // same key.
    ASSERT_EQ(RegCreateKeyEx(base, "remote\\hosts", hosts, KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    const uint8_t blob[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(hosts.SetBinary("LongestValueName", blob), ERROR_SUCCESS);
    ASSERT_EQ(hosts.SetDword("n", 1), ERROR_SUCCESS);
    Create(HKEY_CURRENT_USER, "Software\\Halvent\\Remote\\HOSTS\\Host12");
    uint32_t subKeys = 0, values = 0, maxKey = 0, maxName = 0, maxData = 0;
    // Lengths count no NUL: Host12 has 6 characters, LongestValueName 16; the largest data is the
    // 9-byte blob, not the 4-byte number.
    ASSERT_EQ(RegQueryInfoKey(hosts, &subKeys, &values, &maxKey, &maxName, &maxData), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxKey, 6u);
    EXPECT_EQ(maxName, 16u);
    EXPECT_EQ(maxData, 9u);
    EXPECT_EQ(hosts.GetBinary("longestvaluename"), std::vector<uint8_t>(std::begin(blob), std::end(blob)));

    RegKey same;
    ASSERT_EQ(RegOpenKeyEx(hosts, nullptr, same), ERROR_SUCCESS);
    EXPECT_EQ(same.Path(), hosts.Path());

    RegKey closed;
    RegKey out;
    EXPECT_EQ(RegOpenKeyEx(closed, "x", out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueEx(closed, "x", REG_DWORD, blob, 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Bad\nName", out), ERROR_INVALID_PARAMETER);
    // One character over the 255 that Windows allows for a key name.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, std::string(256, 'k'), out), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueEx(hosts, "line\nbreak", REG_SZ, blob, 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueEx(hosts, "x", REG_BINARY, nullptr, 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(same), ERROR_SUCCESS);
    EXPECT_FALSE(same.IsOpen());

    // A read handle may not write.
    RegKey reader;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Halvent", reader, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(reader.SetDword("x", 1), ERROR_ACCESS_DENIED);
    // No value x exists, so the access check has to come before the look-up; otherwise the result
    // would be ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegDeleteValue(reader, "x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyEx(reader, "NewChild", out), ERROR_ACCESS_DENIED);
}

} // namespace
} // namespace plat
