/*
 * Checks how CConnectionEntryMngr keeps hosts and groups in the registry and exchanges them
 * through INI text, with the defaults, length limits, name clashes and odd section numbers met on
 * the way. A typical test seeds the registry or an INI text, runs a save, load, export or import,
 * and then looks at raw keys or at the entries in memory. The registry tests work below
 * g_strSettingsKey, so the key helpers address the places the manager uses. Where a round trip is
 * tested, a second manager does the reading, so that its entries can come only from the store.
 */
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include <gtest/gtest.h>

#include "client/core/Settings.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/DirectorySettings.h"
#include "client/directory/tests/DirectoryTestSupport.h"
#include "platform/ini/IniFile.h"

namespace {

class StoresTest : public DirectoryTestBase {
protected:
    // Asks the platform registry directly and not the manager, so a stale key that a load would
    // skip is still seen.
    static bool KeyExists(const std::string& path) {
        plat::RegKey key;
        return plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, path, key) == plat::ERROR_SUCCESS;
    }
    // cameraView and cells are independent: Group("G", 4, 1) is a layout of four with one cell
    // filled. Index and ID both equal the position, so the first cell has the valid ID 0.
    static std::unique_ptr<tagGROUPENTRY> Group(const std::string& name, int cameraView, int cells) {
        auto group = std::make_unique<tagGROUPENTRY>();
        group->Name = name;
        group->CameraView = cameraView;
        for (int c = 0; c < cells; ++c) {
            auto cell = std::make_unique<tagCAMERAENTRY>();
            cell->Index = c;
            cell->HostName = "H";
            cell->ID = c;
            cell->CameraName = "C" + std::to_string(c);
            group->Cells.push_back(std::move(cell));
        }
        return group;
    }
    // No separator is put between the settings key and GROUPS, so the settings key has to bring
    // its own. g is the zero-based number of the group in the store.
    std::string GroupKey(int g) const { return g_strSettingsKey + "GROUPS\\Group" + std::to_string(g); }
};

// Catches cell keys of an earlier, larger save that survive a smaller one, or keys written for missing cells.
TEST_F(StoresTest, GroupSaveWritesOnlyItsCellKeysAndRemovesStaleOnes) {
    CConnectionEntryMngr mngr(true);
    // The manager owns the group from here on; the returned pointer lets the test change the
    // stored group in place between the two saves.
    tagGROUPENTRY* group = mngr.AppendGroupEntry(Group("G", 16, 16));
    mngr.SaveGroupsToRegistry();
    // Shows that the larger save did write its last key; otherwise the absence of Camera15 later
    // would prove nothing.
    EXPECT_TRUE(KeyExists(GroupKey(0) + "\\Camera15"));
    // Destroys cells 5 to 15, so the next save has five cells to write against sixteen keys
    // already present.
    group->Cells.resize(5);
    mngr.SaveGroupsToRegistry();
    // Goes on to 63 and not just 15: Camera0 to Camera4 must exist, Camera5 to Camera15 must be
    // gone, and Camera16 to Camera63 must not have been made for cells the group does not have.
    for (int c = 0; c < 64; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(KeyExists(GroupKey(0) + "\\Camera" + std::to_string(c)), c < 5);
    }
}

// Catches monitor keys written or read for displays that are not attached.
TEST_F(StoresTest, MonitorKeysFollowTheAttachedDisplays) {
    // keys[m - 1] belongs to Monitor m. The expected monitors number one less than the displays: 3
    // displays give Monitor1 and Monitor2, 1 display gives none.
    struct Case {
        uint32_t displays;
        std::vector<bool> keys; // Monitor1..Monitor3
        size_t loadedMonitors;
    };
    for (const Case& c : {Case{1, {false, false, false}, 0}, Case{3, {true, true, false}, 2}}) {
        SCOPED_TRACE(c.displays);
        // Gives the case an empty settings tree, so that keys found afterwards come from its own
        // save.
        plat::RegDeleteTree(plat::HKEY_LOCAL_MACHINE, g_strSettingsKey);
        // Set before the save and still in force for the load, since both are expected to follow
        // the display count.
        SetDisplays(c.displays);
        {
            CConnectionEntryMngr mngr(true);
            auto group = Group("G", 4, 1);
            // Three monitors are supplied in both cases, so a missing key is explained by the
            // display count and not by missing data.
            for (int m = 1; m <= 3; ++m) {
                auto monitor = std::make_unique<tagMONITORENTRY>();
                monitor->MonitorID = m;
                monitor->CameraView = 4;
                group->Monitors.push_back(std::move(monitor));
            }
            mngr.AppendGroupEntry(std::move(group));
            mngr.SaveGroupsToRegistry();
        }
        for (int m = 1; m <= 3; ++m) {
            EXPECT_EQ(KeyExists(GroupKey(0) + "\\Monitor" + std::to_string(m)), c.keys[m - 1]) << m;
        }
        // This manager starts with no groups, so the monitor count comes from the stored keys.
        CConnectionEntryMngr loaded(true);
        loaded.LoadRegistryGroups();
        ASSERT_EQ(loaded.GetGroupCount(), 1);
        EXPECT_EQ(loaded.GetGroupEntry(0)->Monitors.size(), c.loadedMonitors);
    }
}

// Catches monitor cells that do not fall back to the group cell's names, groups of empty cells being kept,
// and the monitor defaults not taken from the group.
TEST_F(StoresTest, RegistryGroupReadingDefaultsAndDrops) {
    // Two displays make Monitor1 valid; with one display its keys would not be read and the
    // monitor checks below would have nothing to look at.
    SetDisplays(2);
    const std::string& k = g_strSettingsKey;
    const auto root = plat::HKEY_LOCAL_MACHINE;
    // The count covers both groups, so Group1 is dropped because of its cells and not because the
    // reading stopped before it.
    RegSetIntEx(root, k, "GroupEntries", 2);
    RegSetStringEx(root, GroupKey(0), "Name", "Kept");
    RegSetIntEx(root, GroupKey(0), "CameraView", 2);
    RegSetBoolEx(root, GroupKey(0), "AdjustView", true);
    RegSetStringEx(root, GroupKey(0) + "\\Camera0", "CameraName", "Gate");
    RegSetStringEx(root, GroupKey(0) + "\\Camera0", "HostName", "South");
    RegSetIntEx(root, GroupKey(0) + "\\Camera0", "Index", 0);
    // Index -1 marks an empty cell. Group0 loses this cell but keeps Camera0, while Group1 below
    // has nothing except such a cell and is dropped whole.
    RegSetIntEx(root, GroupKey(0) + "\\Camera1", "Index", -1);
    // Has an index but no names. The names must come from the group's Camera0 although the indices
    // differ (3 here, 0 there), so the two cells are not matched by Index.
    RegSetIntEx(root, GroupKey(0) + "\\Monitor1\\Camera0", "Index", 3);
    RegSetStringEx(root, GroupKey(1), "Name", "AllEmpty");
    RegSetIntEx(root, GroupKey(1) + "\\Camera0", "Index", -1);

    CConnectionEntryMngr mngr(true);
    mngr.LoadRegistryGroups();
    ASSERT_EQ(mngr.GetGroupCount(), 1);
    const tagGROUPENTRY* group = mngr.GetGroupEntry(0);
    EXPECT_EQ(group->Name, "Kept");
    ASSERT_EQ(group->Cells.size(), 1u);
    // No ID was stored for this cell; the default has to be the empty marker -1, because 0 can be
    // a real camera ID.
    EXPECT_EQ(group->Cells[0]->ID, -1);
    ASSERT_EQ(group->Monitors.size(), 1u);
    const tagMONITORENTRY* monitor = group->Monitors[0].get();
    EXPECT_EQ(monitor->MonitorID, 1);
    // Monitor1 has no CameraView or AdjustView of its own, so the values 2 and 1 are those of
    // Group0.
    EXPECT_EQ(monitor->CameraView, 2);
    EXPECT_EQ(monitor->AdjustView, 1);
    ASSERT_EQ(monitor->Cells.size(), 1u);
    EXPECT_EQ(monitor->Cells[0]->Index, 3);
    EXPECT_EQ(monitor->Cells[0]->CameraName, "Gate");
    EXPECT_EQ(monitor->Cells[0]->HostName, "South");
}

// Catches the machine-root fallback not taking the whole save to the user's root.
TEST_F(StoresTest, GroupSaveFallsBackToTheUserRootWhenTheMachineRootIsReadOnly) {
    const std::string machine = plat::RegistryStorePath(plat::HKEY_LOCAL_MACHINE);
    // The file has to exist before its mode can be changed. The header line alone makes it a
    // registry text without keys.
    WriteText(machine, "REGEDIT4\r\n");
    // Root writes read-only files: the save runs as an ordinary user.
    EXPECT_EQ(
        RunAsOrdinaryUser([&] {
            // Failing steps return their own codes, 10 to 13, so the outer EXPECT_EQ shows which
            // one it was; 0 means that all of them held.
            if (chmod(machine.c_str(), 0444) != 0) {
                return 10;
            }
            // Comes after the chmod, so that the save starts from a reset registry with the file
            // already read-only.
            plat::RegistryResetForTests();
            CConnectionEntryMngr mngr(true);
            mngr.AppendGroupEntry(Group("G", 4, 1));
            mngr.SaveGroupsToRegistry();
            // The count and the group's name lie in different keys. Both are looked up in the
            // user's root, because a fallback made key by key could bring over one without the
            // other.
            if (RegGetIntEx(plat::HKEY_CURRENT_USER, nullptr, g_strSettingsKey, "GroupEntries", 0) != 1) {
                return 11;
            }
            if (RegGetStringEx(plat::HKEY_CURRENT_USER, nullptr, GroupKey(0), "Name", "") != "G") {
                return 12;
            }
            // A count found here as well would mean a save split over two roots; the default 0
            // stands for no value.
            return RegGetIntEx(plat::HKEY_LOCAL_MACHINE, nullptr, g_strSettingsKey, "GroupEntries", 0) == 0
                       ? 0
                       : 13;
        }),
        0);
}

// Catches the flat list's binary numbers being read wrongly or without their defaults.
TEST_F(StoresTest, FlatListKeyFrameTakesTheBinaryValueOrTen) {
    const std::string key = g_strSettingsKey + "Hosts";
    // The number 25 in four bytes, low byte first, and a fifth byte that must be ignored. Reading
    // the bytes in the other order, or taking in the fifth, would not give 25.
    const uint8_t keyFrame[] = {25, 0, 0, 0, 0xEE};
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, key, "Name0", "WithKeyFrame");
    RegSetBinaryEx(plat::HKEY_LOCAL_MACHINE, key, "KeyFrame0", keyFrame, sizeof(keyFrame));
    // Host 1 has a name and nothing else, so what is checked on it below is a default: key frame
    // 10, the Vidc code and the login from the settings.
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, key, "Name1", "Without");
    // The login setting lies in the user's root while the list lies in the machine root, so the
    // load has to consult both.
    RegSetStringEx(plat::HKEY_CURRENT_USER, g_strSettingsKey, kSettingImportDefaultLogin, "fieldtech");
    CConnectionEntryMngr mngr(true);
    // No host count is stored, so the two hosts must be found by their numbered values.
    mngr.LoadLegacyHostList();
    ASSERT_EQ(mngr.GetHostCount(), 2);
    EXPECT_EQ(mngr.GetHostEntry(0)->KeyFrame, 25u);
    EXPECT_EQ(mngr.GetHostEntry(0)->Quality, 3500u);
    EXPECT_EQ(mngr.GetHostEntry(1)->KeyFrame, 10u);
    EXPECT_EQ(mngr.GetHostEntry(1)->Login, "fieldtech");
    EXPECT_EQ(mngr.GetHostEntry(1)->VCompressorID, kFourCCVidc);
}

// Catches import defaults taken from the registry form (IsUserDefinedPort), used names imported, and the
// default login/password not coming from the settings.
TEST_F(StoresTest, IniImportDefaultsLimitsAndUsedNames) {
    // The password default is configured and the login default is not, so Plain must combine the
    // configured password with the built-in kDefaultImportLogin.
    RegSetString(g_strSettingsKey, kSettingImportDefaultPassword, "configured");
    // Longer than the limit of 49 kept characters. The same section has a login of 26 letters, cut
    // to 20, and a password of 16 characters, cut to 12; the host is still imported.
    const std::string longName(60, 'N');
    // Host0 and Host2 survive. Host1 has the name of the stored group and Host3 repeats Host0, so
    // a name counts as used whether a host or a group has it, even if it came in with the same
    // import.
    const plat::IniFile ini = plat::IniFile::Parse(
        "[General]\nHostEntries=4\nGroupEntries=2\n"
        "[Host0]\nName=Plain\n"
        "[Host1]\nName=Yard\n"
        "[Host2]\nName=" +
        longName +
        "\nLogin=abcdefghijklmnopqrstuvwxyz\nPassword=0123456789abcdef\n"
        "[Host3]\nName=Plain\n"
        "[Group0]\nName=Yard\nCameraView=1\n[Group0_Camera0]\nIndex=0\n"
        "[Group1]\nName=Empty\nCameraView=2\n[Group1_Camera0]\nIndex=-1\n[Group1_Camera1]\nHostName=x\n");
    CConnectionEntryMngr mngr(true);
    // Has to be stored before the import, as used names are judged by what the manager holds at
    // that moment.
    auto stored = std::make_unique<tagGROUPENTRY>();
    stored->Name = "Yard";
    mngr.AppendGroupEntry(std::move(stored));
    mngr.ImportHostsFromIni(ini);
    mngr.ImportGroupsFromIni(ini);

    ASSERT_EQ(mngr.GetHostCount(), 2);
    const tagHOSTENTRY* plain = mngr.GetHostEntry(0);
    EXPECT_EQ(plain->Name, "Plain");
    EXPECT_EQ(plain->IsUserDefinedPort, 0);
    EXPECT_EQ(plain->IPProtocolPort, 6107u);
    EXPECT_EQ(plain->VCompressorID, kFourCCVidc);
    EXPECT_EQ(plain->Quality, 3500u);
    EXPECT_EQ(plain->Login, kDefaultImportLogin);
    EXPECT_EQ(plain->Password, "configured");
    const tagHOSTENTRY* cut = mngr.GetHostEntry(1);
    EXPECT_EQ(cut->Name, std::string(49, 'N'));
    EXPECT_EQ(cut->Login, "abcdefghijklmnopqrst");
    EXPECT_EQ(cut->Password, "0123456789ab");
    // Only the stored group: the imported "Yard" is used, "Empty" has no cell.
    EXPECT_EQ(mngr.GetGroupCount(), 1);
}

// Catches an export that the import does not read back the same (apart from what is not exchanged).
TEST_F(StoresTest, ExportThenImportGivesTheSameEntries) {
    // The numeric settings differ from the import defaults, for example quality 9000 against 3500
    // and port 80 against 6107, so a value lost in the export cannot come back right by chance.
    tagHOSTENTRY host;
    host.Name = "Office";
    host.Phone = "office.example";
    host.Login = "admin";
    host.Password = "pw";
    host.DialUpHostID = "not exchanged";
    host.CallMePhone = "123";
    host.Connection = kConnectionTcpIp;
    host.VCompressorID = kFourCCMjpg;
    host.Quality = 9000;
    host.KeyFrame = 30;
    host.IPProtocolPort = 80;
    host.IsUserDefinedPort = 1;
    host.DynamicIP = 1;
    host.CallMe = 1;
    host.UseTcpHolePunching = 1;
    host.bReconnect = 1;
    host.RetryCount = 3;
    tagGROUPENTRY group;
    group.Name = "Lobby";
    group.CameraView = 4;
    group.AdjustView = 1;
    for (int c = 0; c < 2; ++c) {
        auto cell = std::make_unique<tagCAMERAENTRY>();
        // Indices 0 and 2 leave a gap, so a reader that numbered the cells by position would
        // return 1 for the second cell and not 2.
        cell->Index = c * 2;
        cell->HostName = "Office";
        cell->ID = c + 10;
        cell->CameraName = "Cam " + std::to_string(c);
        group.Cells.push_back(std::move(cell));
    }

    const std::string path = PathOf("export.ini");
    {
        CConnectionEntryMngr exporter(true);
        // [General] is the export wizard's; leftover cell sections of an earlier export are emptied.
        WriteText(path, "[General]\r\nHostEntries=1\r\nGroupEntries=1\r\n[Group0_Camera3]\r\nIndex=3\r\n");
        // The exporter's own lists are empty: both calls write the entry they are handed, and the
        // last argument gives the section number, here Host0 and Group0.
        exporter.ExportHostsToIni(path, &host, 0);
        exporter.ExportGroupToIni(path, &group, 0);
    }
    CConnectionEntryMngr importer(true);
    importer.ImportHostsFromIni(path);
    importer.ImportGroupsFromIni(path);
    ASSERT_EQ(importer.GetHostCount(), 1);
    // The exported host without DialUpHostID, bReconnect and RetryCount, which were set above to
    // show that they do not come back.
    tagHOSTENTRY expected = host;
    expected.DialUpHostID.clear();
    expected.bReconnect = 0;
    expected.RetryCount = 0;
    const tagHOSTENTRY& got = *importer.GetHostEntry(0);
    for (const auto& [field, a, b] : std::vector<std::tuple<const char*, std::string, std::string>>{
             {"Name", got.Name, expected.Name},
             {"Phone", got.Phone, expected.Phone},
             {"Login", got.Login, expected.Login},
             {"Password", got.Password, expected.Password},
             {"DialUpHostID", got.DialUpHostID, expected.DialUpHostID},
             {"CallMePhone", got.CallMePhone, expected.CallMePhone}}) {
        EXPECT_EQ(a, b) << field;
    }
    EXPECT_EQ(got.Connection, expected.Connection);
    EXPECT_EQ(got.VCompressorID, expected.VCompressorID);
    EXPECT_EQ(got.Quality, expected.Quality);
    EXPECT_EQ(got.KeyFrame, expected.KeyFrame);
    EXPECT_EQ(got.IPProtocolPort, expected.IPProtocolPort);
    EXPECT_EQ(got.IsUserDefinedPort, 1);
    EXPECT_EQ(got.DynamicIP, 1);
    EXPECT_EQ(got.CallMe, 1);
    EXPECT_EQ(got.UseTcpHolePunching, 1);
    EXPECT_EQ(got.bReconnect, 0);
    EXPECT_EQ(got.RetryCount, 0u);

    ASSERT_EQ(importer.GetGroupCount(), 1);
    const tagGROUPENTRY& g = *importer.GetGroupEntry(0);
    EXPECT_EQ(g.Name, "Lobby");
    EXPECT_EQ(g.CameraView, 4);
    EXPECT_EQ(g.AdjustView, 1);
    ASSERT_EQ(g.Cells.size(), 2u);
    EXPECT_EQ(g.Cells[1]->Index, 2);
    EXPECT_EQ(g.Cells[1]->ID, 11);
    EXPECT_EQ(g.Cells[1]->CameraName, "Cam 1");
    plat::IniFile written;
    ASSERT_TRUE(written.Load(path));
    // Sections reach as far as Camera63 although the view is 4. The seeded Camera3 must have lost
    // its Index, because 3 lies inside that view and a leftover would be read back as a third
    // cell.
    EXPECT_TRUE(written.HasSection("Group0_Camera63"));
    EXPECT_FALSE(written.GetValue("Group0_Camera3", "Index"));
    // The codec is stored as a decimal number, here the value of kFourCCMjpg.
    EXPECT_EQ(written.GetValue("Host0", "VCompressorID"), "1735420525");
}

// Catches a forged section count that makes the import loop for billions of rounds (the reader must
// walk the sections the text holds, not the numbers up to the count or the highest section), and
// forged section names read as sections they are not.
TEST_F(StoresTest, ForgedCountsAndNamesImportOnlyTheRealSections) {
    struct Case {
        const char* text;
        std::vector<std::string> hosts;
        std::vector<std::string> groups;
    };
    // Late stands at Host3 with no Host0 to Host2, so a gap must not end the walk. Far has the
    // highest number its count allows, 999999998 below 999999999, where counting up would take
    // about a billion rounds. FarGroup has its cell section ahead of its own, so the order in the
    // text must not matter.
    const Case cases[] = {
        {"[General]\nHostEntries=4294967295\nGroupEntries=2147483647\n"
         "[Host3]\nName=Late\n[Group0]\nName=G\nCameraView=2147483647\n[Group0_Camera0]\nIndex=0\n",
         {"Late"},
         {"G"}},
        {"[General]\nHostEntries=999999999\n[Host999999998]\nName=Far\n", {"Far"}, {}},
        {"[General]\nGroupEntries=999999999\n[Group999999998_Camera63]\nIndex=5\n"
         "[Group999999998]\nName=FarGroup\nCameraView=64\n",
         {},
         {"FarGroup"}},
        // Not the canonical spelling, past the count, or a cell past the group's view: not read.
        {"[General]\nHostEntries=3\nGroupEntries=1\n[Host01]\nName=Zero\n[HOST2]\nName=Upper\n"
         "[Host3]\nName=Past\n[Host]\nName=None\n[Host-1]\nName=Minus\n"
         "[Group0]\nName=Cells\nCameraView=2\n[Group0_Camera07]\nIndex=7\n[Group0_Camera5]\nIndex=5\n"
         "[Group0_Camera1]\nIndex=1\n[Group0_Camera0]\nIndex=0\n",
         {"Upper"},
         {"Cells"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const plat::IniFile ini = plat::IniFile::Parse(c.text);
        CConnectionEntryMngr mngr(true);
        mngr.ImportHostsFromIni(ini);
        mngr.ImportGroupsFromIni(ini);
        std::vector<std::string> hosts;
        for (int h = 0; h < mngr.GetHostCount(); ++h) {
            hosts.push_back(mngr.GetHostEntry(h)->Name);
        }
        std::vector<std::string> groups;
        for (int g = 0; g < mngr.GetGroupCount(); ++g) {
            groups.push_back(mngr.GetGroupEntry(g)->Name);
        }
        // Whole lists are compared, so an extra entry fails like a missing one. In the last case
        // HOST2 is accepted in capitals, Host01 is refused for its leading zero, and Host3 because
        // numbers must stay below the count of 3.
        EXPECT_EQ(hosts, c.hosts);
        EXPECT_EQ(groups, c.groups);
    }
    // Cells in list order, each from its own section.
    const plat::IniFile ini = plat::IniFile::Parse(cases[3].text);
    CConnectionEntryMngr mngr(true);
    mngr.ImportGroupsFromIni(ini);
    ASSERT_EQ(mngr.GetGroupCount(), 1);
    const auto& cells = mngr.GetGroupEntry(0)->Cells;
    // The text has Camera1 before Camera0, yet the cells come out by number. Camera5 lies beyond
    // the view of 2, and Camera07 is not read either.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->Index, 0);
    EXPECT_EQ(cells[1]->Index, 1);
}

} // namespace
