/*
 * Checks the profile functions on real files in a scratch folder, and IniFile on text in memory.
 * The file tests write a text or start without one, make calls, then compare returned values, raw
 * buffer bytes or the whole resulting file. Within a test the steps build on what earlier ones
 * left behind, so moving a write or delete changes the later expectations.
 */
#include "platform/ini/PrivateProfile.h"
#include "platform/file/FileSystem.h"
#include "platform/file/tests/TestSupport.h"
#include "platform/ini/IniFile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace plat {
namespace {

using test::ScratchDir;

// Most lines are cases of their own: a key before the first section, blanks round names and
// values, matched and unmatched quotes, a line without '=', a commented key, and a second section
// differing only in case. The tables and the list lengths in the tests below depend on these exact
// lines.
const char* const kProfile = "; settings written by hand\n"
                             "orphan=outside any section\n"
                             "[General]\n"
                             "  HostEntries = 3  \n"
                             "Name = \"Quoted Value\" \n"
                             "Single='x'\n"
                             "Half=\"open\n"
                             "Empty=\n"
                             "Neg=-12abc\n"
                             "Hex=0x1F\n"
                             "Text=abc\n"
                             "Spaces=   7 \n"
                             "NoEquals\n"
                             ";Commented=1\n"
                             "[general]\n"
                             "HostEntries=99\n"
                             "[ Host0 ]\n"
                             "Port=6107\n";

// Catches reads that differ from the Windows profile functions, in LF and CRLF files.
TEST(PrivateProfileTest, ReadsLikeWindows) {
    ScratchDir dir;
    std::string crlf;
    // Turns each LF into CRLF, so that one set of expectations runs over both line ends.
    for (const char c : std::string(kProfile)) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    for (const std::string& text : {std::string(kProfile), crlf}) {
        const std::string path = dir / "profile.ini";
        test::WriteText(path, text);
        struct StringCase {
            const char* section;
            const char* key;
            const char* def;
            const char* expected;
        };
        // A lone opening quote stays because only a matching pair is removed. "NoEquals" has no
        // '=' and so does not count as a key, which gives the default, while "Empty" is a key and
        // gives an empty string.
        const StringCase strings[] = {
            {"General", "HostEntries", "d", "3"},
            {"GENERAL", "hostentries", "d", "3"}, // the first of two same-named sections wins
            {"General", "Name", "d", "Quoted Value"},
            {"General", "Single", "d", "x"},
            {"General", "Half", "d", "\"open"},
            {"General", "Empty", "d", ""}, // present but empty is not the default
            {"General", "Missing", "def  ", "def"},
            {"General", "Missing", nullptr, ""},
            {"General", "NoEquals", "d", "d"},
            {"General", "Commented", "d", "d"},
            {"General", "orphan", "d", "d"},
            {"", "orphan", "d", "d"}, // keys outside any section are ignored
            {"Host0", "port", "d", "6107"},
            {"Missing", "Port", "d", "d"},
        };
        for (const auto& c : strings) {
            EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, path), c.expected)
                << c.section << "/" << c.key;
        }
        struct IntCase {
            const char* key;
            int def;
            uint32_t expected;
        };
        // "-12abc" is read up to the first letter and returned as unsigned, hence the casts.
        // "Text" is present without a number and gives 0, whereas "Empty" and "Missing" give the
        // default.
        const IntCase ints[] = {
            {"HostEntries", 5, 3}, {"Neg", 5, static_cast<uint32_t>(-12)},
            {"Hex", 5, 31},        {"Text", 5, 0},
            {"Spaces", 5, 7},      {"Empty", 5, 5},
            {"Missing", 75, 75},   {"Missing", -1, static_cast<uint32_t>(-1)},
        };
        for (const auto& c : ints) {
            EXPECT_EQ(GetPrivateProfileInt("General", c.key, c.def, path), c.expected) << c.key;
        }
    }
    // A file that does not exist reads as one without keys.
    EXPECT_EQ(GetPrivateProfileInt("InVolume", "Channel0", 75, dir / "absent.ini"), 75u);
}

// Catches buffer overruns and wrong counts in the C-buffer form and its lists.
TEST(PrivateProfileTest, BufferFormTruncatesAndLists) {
    ScratchDir dir;
    const std::string path = dir / "profile.ini";
    test::WriteText(path, kProfile);
    char buffer[64];
    // The filler makes a write past the given size visible: with size 4 the call may touch indexes
    // 0 to 3, and index 4 must still be 'Z'.
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(GetPrivateProfileString("General", "Name", "", buffer, 4, path), 3u);
    EXPECT_STREQ(buffer, "Quo");
    EXPECT_EQ(buffer[4], 'Z');
    EXPECT_EQ(GetPrivateProfileString("General", "Name", "", buffer, 0, path), 0u);

    // 22 is 8 + 8 + 6 for "General", "general" and "Host0" with a NUL after each. Both same-named
    // sections are listed, although look-ups use only the first.
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, path), 22u);
    // Compared by explicit length, since a C-string comparison would stop at the first NUL; the
    // 23rd byte is the one that closes the list.
    EXPECT_EQ(std::string(buffer, 23), std::string("General\0general\0Host0\0", 22) + '\0');
    EXPECT_EQ(GetPrivateProfileString("Host0", nullptr, "", buffer, sizeof buffer, path), 5u);
    EXPECT_EQ(std::string(buffer, 6), std::string("Port\0\0", 6));
    // A list that does not fit ends in two NULs and reports size - 2.
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, 10, path), 8u);
    // Size 10 leaves 8 bytes for names, exactly "General" and its NUL, so nothing of the second
    // name is copied.
    EXPECT_EQ(std::string(buffer, 10), std::string("General\0g\0", 10).substr(0, 8) + std::string(2, '\0'));
}

// Catches writes that disturb other lines, lose the key's place, or leave temporaries.
TEST(PrivateProfileTest, WritesKeepTheRestOfTheFile) {
    ScratchDir dir;
    const std::string path = dir / "DORemote.ini";
    test::WriteText(
        path, "; door outputs\r\n[Door1]\r\nCaption=Door\r\nOutput=1\r\n\r\n[Elevator]\r\nOutput=3\r\n");

    // The names differ in case from the file, yet the line keeps its place and its spelling
    // "Output".
    ASSERT_TRUE(WritePrivateProfileString("door1", "OUTPUT", "2", path));
    // The new key goes before the blank line that separates the sections, not after it.
    ASSERT_TRUE(WritePrivateProfileString("Door1", "Extra", "x", path));
    ASSERT_TRUE(WritePrivateProfileString("New", "Key", "v", path));
    EXPECT_EQ(test::ReadText(path), "; door outputs\r\n[Door1]\r\nCaption=Door\r\nOutput=2\r\nExtra=x\r\n\r\n"
                                    "[Elevator]\r\nOutput=3\r\n\r\n[New]\r\nKey=v\r\n");

    ASSERT_TRUE(WritePrivateProfileString("Door1", "Caption", nullptr, path));  // deletes the key
    ASSERT_TRUE(WritePrivateProfileString("Elevator", nullptr, nullptr, path)); // deletes the section
    // Deleting from a section that is not there succeeds and leaves the text alone.
    ASSERT_TRUE(WritePrivateProfileString("Absent", "Key", nullptr, path));
    EXPECT_EQ(test::ReadText(path),
              "; door outputs\r\n[Door1]\r\nOutput=2\r\nExtra=x\r\n\r\n[New]\r\nKey=v\r\n");

    ASSERT_TRUE(WritePrivateProfileSection("Door1", "", path)); // empties, keeps the header
    EXPECT_EQ(GetPrivateProfileString("Door1", "Output", "gone", path), "gone");
    char buffer[64];
    // 10 is "Door1" and "New" with their NULs, 6 + 4, which shows that the emptied section still
    // has its header.
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, path), 10u);
    // The literal's own terminator supplies the second NUL that ends the list. Blanks round '='
    // must not become part of the key or value.
    ASSERT_TRUE(WritePrivateProfileSection("Door1", "A=1\0B = 2\0", path));
    EXPECT_EQ(GetPrivateProfileInt("Door1", "B", 0, path), 2u);
    // Only the profile itself may remain after the saves; a leftover temporary file would raise
    // the count.
    EXPECT_EQ(ListFiles(dir.Path(), "*").size(), 1u);
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", path));
}

// Catches a new file that is not created, not private, or not in Windows line form.
TEST(PrivateProfileTest, CreatesNewFiles) {
    ScratchDir dir;
    const std::string path = dir / "pelto16.ini";
    ASSERT_TRUE(WritePrivateProfileString("InVolume", "Channel0", "40", path));
    // A new text gets CRLF line ends, and its first section has no blank line above it.
    EXPECT_EQ(test::ReadText(path), "[InVolume]\r\nChannel0=40\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read or write the new file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(GetPrivateProfileInt("InVolume", "Channel0", 75, path), 40u);
    // The missing folder does not stop the load step, as the file does not exist either; it is the
    // save that fails.
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", dir / "no/folder.ini"));
    EXPECT_FALSE(FileExists(dir / "deleted.ini"));
    ASSERT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, dir / "deleted.ini"));
    EXPECT_FALSE(FileExists(dir / "deleted.ini")); // nothing to delete creates nothing
}

// Catches a value with line breaks forging sections or keys in the file.
TEST(PrivateProfileTest, LineBreaksInValuesCannotAddLines) {
    ScratchDir dir;
    const std::string path = dir / "export.ini";
    // CR and LF each become one blank, so the two line breaks show up as two double blanks in the
    // value read back.
    ASSERT_TRUE(WritePrivateProfileString("Host0", "Name", "cam\r\n[General]\r\nAddList=1", path));
    char buffer[64];
    // 6 is "Host0" and its NUL: no second section came into being.
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, path), 6u);
    EXPECT_EQ(GetPrivateProfileInt("General", "AddList", 0, path), 0u);
    EXPECT_EQ(GetPrivateProfileString("Host0", "Name", "", path), "cam  [General]  AddList=1");
}

// Catches the in-memory form parsing differently from the file form.
TEST(IniFileTest, ParsesTextInMemory) {
    // LF only and no line end after the last line; the expected text below shows that added lines
    // follow the LF style.
    IniFile ini = IniFile::Parse("[General]\nHostEntries=1\nGroupEntries=0\n[Host0]\nName=Lobby\nPort=6107");
    EXPECT_EQ(ini.GetInt("general", "HOSTENTRIES", 0), 1u);
    EXPECT_EQ(ini.GetString("Host0", "Name", ""), "Lobby");
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"General", "Host0"}));
    EXPECT_EQ(ini.KeyNames("host0"), (std::vector<std::string>{"Name", "Port"}));
    EXPECT_EQ(ini.GetValue("Host0", "Missing"), std::nullopt);
    EXPECT_TRUE(ini.HasSection("HOST0"));
    ini.SetValue("Host0", "Port", "7000");
    ini.SetValue("Host1", "Name", "Gate");
    // "Port" changes in place, while "Host1" is appended after a blank line and the text now ends
    // with a line end.
    EXPECT_EQ(ini.Text(), "[General]\nHostEntries=1\nGroupEntries=0\n[Host0]\nName=Lobby\nPort=7000\n\n"
                          "[Host1]\nName=Gate\n");
    EXPECT_TRUE(ini.DeleteSection("General"));
    // The second delete finds nothing, which is how callers learn that no save is needed.
    EXPECT_FALSE(ini.DeleteSection("General"));
    EXPECT_FALSE(ini.DeleteKey("Host0", "Nope"));
    EXPECT_EQ(ini.SectionEntries("Host0"),
              (std::vector<std::pair<std::string, std::string>>{{"Name", "Lobby"}, {"Port", "7000"}}));
    // The first of duplicate sections wins, in any case and with blanks around the name.
    const IniFile dup = IniFile::Parse("[A]\nk=1\n[a]\nk=2\n[ B ]\nk=3\n[b]\nk=4");
    EXPECT_EQ(dup.GetValue("a", "k"), "1");
    // Blanks are trimmed from the name asked for as well as from the header.
    EXPECT_EQ(dup.GetValue(" B", "k"), "3");
}

} // namespace
} // namespace plat
