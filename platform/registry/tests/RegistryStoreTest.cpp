/*
 * Checks what reaches the store files and what comes back from them. One test writes values of
 * many types, compares the file's lines and then resets the cache so that the second read has to
 * parse the file; others start from a hand-written file, from a folder changed through the
 * environment or from a file the user may only read. The last ones check look-up across the two
 * roots and moving whole trees.
 */
#include "platform/registry/tests/RegistryFixture.h"

#include <optional>
#include <sys/stat.h>

namespace plat {
namespace {

using test::RegistryTest;
using test::ScopedEnv;
using test::ScratchDir;

struct StoredValue {
    uint32_t type = 0;
    std::vector<uint8_t> data;
    bool operator==(const StoredValue&) const = default;
};

std::optional<StoredValue> Query(const RegKey& key, const std::string& name) {
    uint32_t size = 0;
    StoredValue value;
    // Asks for type and length first, then reads into a buffer of that length. For a value without
    // bytes data() may be null, which turns the second call into another size query; it still
    // succeeds.
    if (RegQueryValueEx(key, name, &value.type, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    if (RegQueryValueEx(key, name, nullptr, value.data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

// Catches values that change type or bytes on their way through the file,
// and text that is not written in the export form.
TEST_F(RegistryTest, EveryTypeSurvivesTheFile) {
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
        const char* line; // expected line in the file, when the form matters
    };
    // A REG_SZ is written in quotes when it ends in a NUL, fits on one line and is valid UTF-8;
    // otherwise its bytes go out as hex(1), so nothing is lost. REG_DWORD uses dword: with exactly
    // four bytes, and 10,0,0,0 becomes 0000000a; three bytes fall back to hex(4). REG_BINARY is
    // plain hex:, other types carry their number in hexadecimal, so REG_QWORD, 11, is hex(b).
    // Backslashes and quotes are escaped in names as well as in text.
    const std::vector<Case> cases = {
        {"Path", REG_SZ, Bytes("C:\\dir\\\"q\"", true), "\"Path\"=\"C:\\\\dir\\\\\\\"q\\\"\""},
        {"Umlaut", REG_SZ,
         Bytes("Gr\xC3\xBC\xC3\x9F"
               "e",
               true),
         "\"Umlaut\"=\"Gr\xC3\xBC\xC3\x9F"
         "e\""},
        {"Empty", REG_SZ, Bytes("", true), "\"Empty\"=\"\""},
        {"", REG_SZ, Bytes("default", true), "@=\"default\""},
        {"Quote\"Name\\", REG_DWORD, {10, 0, 0, 0}, "\"Quote\\\"Name\\\\\"=dword:0000000a"},
        {"Blob", REG_BINARY, {1, 2, 0xab}, "\"Blob\"=hex:01,02,ab"},
        {"NoBytes", REG_BINARY, {}, "\"NoBytes\"=hex:"},
        {"Expand", REG_EXPAND_SZ, Bytes("%HOME%", true), "\"Expand\"=hex(2):25,48,4f,4d,45,25,00"},
        {"Multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}, "\"Multi\"=hex(7):61,00,62,00,00"},
        {"Quad", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, "\"Quad\"=hex(b):01,00,00,00,00,00,00,00"},
        {"None", REG_NONE, {7}, "\"None\"=hex(0):07"},
        {"OddType", 0x1234, {9}, "\"OddType\"=hex(1234):09"},
        {"Unterminated", REG_SZ, Bytes("abc", false), "\"Unterminated\"=hex(1):61,62,63"},
        {"Multiline", REG_SZ, Bytes("a\r\nb", true), "\"Multiline\"=hex(1):61,0d,0a,62,00"},
        {"BadUtf8", REG_SZ, Bytes("\xff", true), "\"BadUtf8\"=hex(1):ff,00"},
        {"ShortDword", REG_DWORD, {1, 2, 3}, "\"ShortDword\"=hex(4):01,02,03"},
    };
    {
        RegKey key = Create(HKEY_CURRENT_USER, "Software\\Types");
        for (const auto& c : cases) {
            ASSERT_EQ(RegSetValueEx(key, c.name, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())),
                      ERROR_SUCCESS)
                << c.name;
        }
    }
    // No flush comes before this read: a set that has returned must already be in the file.
    const std::string text = test::ReadText(UserFile());
    EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
    EXPECT_NE(text.find("\n[HKEY_CURRENT_USER\\Software\\Types]\n"), std::string::npos);
    for (const auto& c : cases) {
        EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << c.line;
    }

    RegistryResetForTests(); // read back from the file, not the cache
    RegKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\types", key), ERROR_SUCCESS);
    for (const auto& c : cases) {
        EXPECT_EQ(Query(key, c.name), (StoredValue{c.type, c.data})) << c.name;
    }
}

// Catches a parser that gives up (or crashes) on text an administrator edited.
TEST_F(RegistryTest, ToleratesHandEditedFiles) {
    // Some lines are odd but accepted: spaces round the equals sign, an upper-case DWORD, hex
    // continued after a backslash, a lone backslash in a text. The broken ones must be dropped
    // singly, without ending the parse. Values below a header for the other root or a delete
    // header belong to no key here. The final header differs in case and line ending and has to
    // lead back to the first key.
    test::WriteText(MachineFile(), "Windows Registry Editor Version 5.00\r\n"
                                   "; edited by hand\r\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Halvent\\Remote]\r\n"
                                   "\"Spaced\" = \"yes\"\r\n"
                                   "\"Upper\"=DWORD:0000001F\r\n"
                                   "\"Wrapped\"=hex:01,02,\\\r\n"
                                   "  03,04\r\n"
                                   "\"Unescaped\"=\"C:\\Program Files\"\r\n"
                                   "\"Broken\"=\"no end\r\n"
                                   "\"BadHex\"=hex:zz\r\n"
                                   "\"TooLong\"=dword:123456789\r\n"
                                   "\"Deleted\"=-\r\n"
                                   "garbage line\r\n"
                                   "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                                   "\"Foreign\"=\"skipped\"\r\n"
                                   "[-HKEY_LOCAL_MACHINE\\Software\\Gone]\r\n"
                                   "\"AfterDelete\"=\"skipped\"\r\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Halvent\\Remote\\Sub\r\n"
                                   "[hkey_local_machine\\SOFTWARE\\halvent\\remote]\n"
                                   "\"Merged\"=dword:1\n");
    RegKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Halvent\\Remote", key), ERROR_SUCCESS);
    EXPECT_EQ(key.GetString("Spaced"), "yes");
    EXPECT_EQ(key.GetDword("Upper"), 31u);
    EXPECT_EQ(key.GetBinary("Wrapped"), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(key.GetString("Unescaped"), "C:\\Program Files");
    EXPECT_EQ(key.GetDword("Merged"), 1u);
    for (const char* skipped : {"Broken", "BadHex", "TooLong", "Deleted", "Foreign", "AfterDelete"}) {
        // GetString returns the bytes of a number too, so a TooLong kept as a number would also
        // show up here.
        EXPECT_EQ(key.GetString(skipped), std::nullopt) << skipped;
    }
    uint32_t subKeys = 9;
    ASSERT_EQ(RegQueryInfoKey(key, &subKeys, nullptr), ERROR_SUCCESS);
    // The Sub header has no closing bracket, so it must not create a key.
    EXPECT_EQ(subKeys, 0u);
    RegKey other;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Gone", other), ERROR_FILE_NOT_FOUND);
}

// Catches KX_REGISTRY_DIR being read once instead of at each open.
TEST_F(RegistryTest, RegistryDirIsReadAtEachOpen) {
    ScratchDir second;
    EXPECT_EQ(RegistryStorePath(HKEY_CURRENT_USER), UserFile());
    EXPECT_EQ(RegistryStorePath(HKEY_LOCAL_MACHINE), MachineFile());
    Create(HKEY_CURRENT_USER, "Software\\First").SetDword("n", 1);
    {
        // While this setting is in force the same root names another file, so First is not found
        // although the fixture's folder still holds it; after the block it is found again.
        ScopedEnv moved("KX_REGISTRY_DIR", second.Path());
        EXPECT_EQ(RegistryStorePath(HKEY_CURRENT_USER), second / "HKEY_CURRENT_USER.reg");
        RegKey key;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\First", key), ERROR_FILE_NOT_FOUND);
        Create(HKEY_LOCAL_MACHINE, "Software\\Second").SetDword("n", 2);
    }
    EXPECT_TRUE(test::ReadText(second / "HKEY_LOCAL_MACHINE.reg").find("Second") != std::string::npos);
    EXPECT_FALSE(test::ReadText(MachineFile()).find("Second") != std::string::npos);
    RegKey key;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\First", key), ERROR_SUCCESS);

    // Without the variable the user root falls back to XDG_CONFIG_HOME and the machine root to
    // /etc. Just the paths are computed from here on; no key is opened, so /etc is not touched.
    ScopedEnv unset("KX_REGISTRY_DIR", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", second / "cfg");
    EXPECT_EQ(RegistryStorePath(HKEY_CURRENT_USER), second / "cfg/kx/registry/HKEY_CURRENT_USER.reg");
    EXPECT_EQ(RegistryStorePath(HKEY_LOCAL_MACHINE), "/etc/kx/registry/HKEY_LOCAL_MACHINE.reg");
}

// Catches writes into a machine root the user may only read, and user-root
// writes refused along with it (child runs without root's privileges).
TEST_F(RegistryTest, ReadOnlyMachineRoot) {
    // The key has to exist before the file loses its write permission; afterwards the cache is
    // dropped so the child loads the read-only file.
    Create(HKEY_LOCAL_MACHINE, "Software\\Halvent\\Remote").SetString("OEM Name", "Vendor");
    ::chmod(MachineFile().c_str(), 0444);
    const std::string before = test::ReadText(MachineFile());
    RegistryResetForTests();

    // Each return code names the step that failed. The child gives up root's privileges because
    // root may write a file whatever its mode, and the refusals would not occur.
    const int code = test::RunInChild(
        [] {
            RegKey key;
            if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Halvent\\Remote", key) != ERROR_SUCCESS) {
                return 1;
            }
            if (key.GetString("OEM Name") != "Vendor") {
                return 2;
            }
            RegKey writer;
            // Creating asks for write access, so it is refused even for a key that exists and
            // could be opened above.
            if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Halvent\\Remote", writer) !=
                ERROR_ACCESS_DENIED) {
                return 3;
            }
            if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\New", writer) != ERROR_ACCESS_DENIED) {
                return 4;
            }
            if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", writer, KEY_WRITE) != ERROR_ACCESS_DENIED) {
                return 5;
            }
            if (RegDeleteTree(HKEY_LOCAL_MACHINE, "Software") != ERROR_ACCESS_DENIED) {
                return 6;
            }
            // Repair reports success here although the file cannot be written; the comparison
            // after the child shows that it changed nothing.
            if (RegRepairKeyAccess(HKEY_LOCAL_MACHINE, "Software\\Halvent\\Remote") != ERROR_SUCCESS) {
                return 7;
            }
            if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Halvent\\Remote", writer) != ERROR_SUCCESS ||
                writer.SetString("OEM Name", "Mine") != ERROR_SUCCESS) {
                return 8;
            }
            return 0;
        },
        true);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::ReadText(MachineFile()), before);
    RegKey user;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Halvent\\Remote", user), ERROR_SUCCESS);
    EXPECT_EQ(user.GetString("OEM Name"), "Mine");
}

// The look-up a settings store builds on: the user root, then the machine root.
std::optional<std::string> ReadSetting(const char* path, const char* name) {
    // A key that is missing and a key without the value are treated alike: both pass on to the
    // next root. So a user key hides a machine value just when it holds the same name.
    for (const RegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        RegKey key;
        if (RegOpenKeyEx(root, path, key) != ERROR_SUCCESS) {
            continue;
        }
        if (auto text = key.GetString(name)) {
            return text;
        }
    }
    return std::nullopt;
}

// Catches a machine value not being found, or not being hidden by the user's.
TEST_F(RegistryTest, UserRootThenMachineRootThenNothing) {
    const char* path = "Software\\Halvent\\Remote\\";
    EXPECT_EQ(ReadSetting(path, "Theme"), std::nullopt);
    Create(HKEY_LOCAL_MACHINE, path).SetString("Theme", "machine");
    EXPECT_EQ(ReadSetting(path, "Theme"), "machine");
    RegKey user = Create(HKEY_CURRENT_USER, path);
    EXPECT_EQ(ReadSetting(path, "Theme"), "machine"); // an empty user key hides nothing
    user.SetString("Theme", "user");
    EXPECT_EQ(ReadSetting(path, "Theme"), "user");
    ASSERT_EQ(RegDeleteValue(user, "Theme"), ERROR_SUCCESS);
    EXPECT_EQ(ReadSetting(path, "Theme"), "machine");
}

// Catches a tree move that loses values or sub-keys, keeps the source, or
// moves a tree into itself.
TEST_F(RegistryTest, MoveTreeAcrossAndWithinRoots) {
    Create(HKEY_CURRENT_USER, "Software\\Old\\Prog").SetString("Password", "x");
    Create(HKEY_CURRENT_USER, "Software\\Old\\Prog\\Hosts\\Host0").SetDword("Port", 6107);
    // The target exists and shares the name Password with the source, so the move has to merge:
    // the source's value replaces the clash and Other stays.
    Create(HKEY_CURRENT_USER, "Software\\New\\Remote").SetString("Password", "kept?");
    Create(HKEY_CURRENT_USER, "Software\\New\\Remote").SetString("Other", "stays");

    ASSERT_EQ(
        RegMoveTree(HKEY_CURRENT_USER, "Software\\Old\\Prog", HKEY_CURRENT_USER, "Software\\New\\Remote"),
        ERROR_SUCCESS);
    RegKey key;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Old\\Prog", key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\New\\Remote", key), ERROR_SUCCESS);
    EXPECT_EQ(key.GetString("Password"), "x");
    EXPECT_EQ(key.GetString("Other"), "stays");
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\New\\Remote\\Hosts\\Host0", key), ERROR_SUCCESS);
    EXPECT_EQ(key.GetDword("Port"), 6107u);

    // The two roots are separate files, so this move has to write one and remove from the other.
    // Remote and what it gained in the first move come along.
    ASSERT_EQ(RegMoveTree(HKEY_CURRENT_USER, "Software\\New", HKEY_LOCAL_MACHINE, "Software\\Moved"),
              ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\New", key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Moved\\Remote\\Hosts\\Host0", key), ERROR_SUCCESS);
    EXPECT_EQ(key.GetDword("Port"), 6107u);

    EXPECT_EQ(RegMoveTree(HKEY_CURRENT_USER, "Software\\Absent", HKEY_CURRENT_USER, "X"),
              ERROR_FILE_NOT_FOUND);
    // The target lies inside the source, though spelled in another case: removing the source
    // afterwards would take the copy along. The check must therefore ignore case.
    EXPECT_EQ(RegMoveTree(HKEY_LOCAL_MACHINE, "Software", HKEY_LOCAL_MACHINE, "software\\Moved\\Inside"),
              ERROR_INVALID_PARAMETER);
    // An empty source path would mean the whole root, which is refused.
    EXPECT_EQ(RegMoveTree(HKEY_LOCAL_MACHINE, "", HKEY_CURRENT_USER, "X"), ERROR_INVALID_PARAMETER);
}

} // namespace
} // namespace plat
