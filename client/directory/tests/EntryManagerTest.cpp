#include <gtest/gtest.h>

#include "client/core/CryptString.h"
#include "client/core/Settings.h"
#include "client/directory/AccessCode.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/DirectorySettings.h"
#include "client/directory/HostDB.h"
#include "client/directory/ZipCompressor.h"
#include "client/directory/tests/DirectoryTestSupport.h"
#include "platform/ini/IniFile.h"

#include <sys/stat.h>

namespace {

class EntryManagerTest : public DirectoryTestBase {
protected:
    static std::unique_ptr<tagHOSTENTRY> Host(const std::string& name) {
        auto host = std::make_unique<tagHOSTENTRY>();
        host->Name = name;
        host->Phone = name + ".example";
        host->Login = "user-" + name;
        host->Password = "pass-" + name;
        host->Connection = kConnectionTcpIp;
        host->VCompressorID = kFourCCMjpg;
        host->Quality = 5000;
        host->KeyFrame = 10;
        host->IPProtocolPort = 6107;
        return host;
    }
    static std::unique_ptr<tagCAMERAENTRY> Cell(int index, const std::string& host, int id,
                                                const std::string& camera) {
        auto cell = std::make_unique<tagCAMERAENTRY>();
        cell->Index = index;
        cell->HostName = host;
        cell->ID = id;
        cell->CameraName = camera;
        return cell;
    }
    static std::unique_ptr<tagGROUPENTRY> Group(const std::string& name, int cameraView, int cells) {
        auto group = std::make_unique<tagGROUPENTRY>();
        group->Name = name;
        group->CameraView = cameraView;
        for (int c = 0; c < cells; ++c) {
            group->Cells.push_back(Cell(c, c % 2 ? "North" : "South", c, "Cam" + std::to_string(c)));
        }
        return group;
    }
    // Packs an exchange INI text as a connection list in the program folder.
    void DropConnectionList(const std::string& text, const std::string& password,
                            const std::string& name = "list.qcl") {
        std::vector<uint8_t> container;
        ASSERT_TRUE(CZipCompressor().CompressBytes(std::vector<uint8_t>(text.begin(), text.end()), password,
                                                   container));
        WriteBytes(ProgramFolder() + "/" + name, container);
    }
    static std::vector<std::string> HostNames(const CConnectionEntryMngr& mngr) {
        std::vector<std::string> names;
        for (int i = 0; i < mngr.GetHostCount(); ++i) {
            names.push_back(mngr.GetHostEntry(i)->Name);
        }
        return names;
    }
    static std::vector<std::string> GroupNames(const CConnectionEntryMngr& mngr) {
        std::vector<std::string> names;
        for (int i = 0; i < mngr.GetGroupCount(); ++i) {
            names.push_back(mngr.GetGroupEntry(i)->Name);
        }
        return names;
    }

    const std::string m_listText = "[General]\r\nAddList=0\r\nEnableControlButtons=0\r\nHostEntries=1\r\n"
                                   "GroupEntries=1\r\n[Host0]\r\nName=Listed\r\nPhone=1.2.3.4\r\n"
                                   "[Group0]\r\nName=ListedGroup\r\nCameraView=1\r\n"
                                   "[Group0_Camera0]\r\nHostName=Listed\r\nIndex=0\r\nID=0\r\n";
};

// Catches a save/load cycle that loses entries, order, monitors or cells, or stores credentials in clear.
TEST_F(EntryManagerTest, DirectoryWithGroupAndTwoMonitorsSurvivesSaveAndLoad) {
    SetDisplays(3);
    {
        CConnectionEntryMngr mngr;
        mngr.AppendHostEntry(Host("South"));
        mngr.AppendHostEntry(Host("North"));
        auto group = Group("Yard", 4, 3);
        for (int m = 1; m <= 2; ++m) {
            auto monitor = std::make_unique<tagMONITORENTRY>();
            monitor->MonitorID = m;
            monitor->CameraView = m == 1 ? 1 : 4;
            monitor->Cells.push_back(Cell(0, "North", m, "Mon" + std::to_string(m)));
            group->Monitors.push_back(std::move(monitor));
        }
        mngr.AppendGroupEntry(std::move(group));
    } // the destructor saves

    const auto rows = CHostDB::LoadAll(CHostDB::GetDatabasePath());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].m_Login.size(), std::string("user-South").size());
    EXPECT_NE(std::string((*rows)[0].m_Login.begin(), (*rows)[0].m_Login.end()), "user-South");
    EXPECT_EQ((*rows)[0].m_Password.size(), std::string("pass-South").size());
    EXPECT_NE(std::string((*rows)[0].m_Password.begin(), (*rows)[0].m_Password.end()), "pass-South");

    CConnectionEntryMngr loaded;
    EXPECT_EQ(HostNames(loaded), (std::vector<std::string>{"South", "North"}));
    EXPECT_EQ(loaded.GetHostEntry(1)->Password, "pass-North");
    ASSERT_EQ(loaded.GetGroupCount(), 1);
    const tagGROUPENTRY* yard = loaded.GetGroupEntryByName("Yard");
    ASSERT_NE(yard, nullptr);
    ASSERT_EQ(yard->Cells.size(), 3u);
    EXPECT_EQ(yard->Cells[2]->CameraName, "Cam2");
    EXPECT_EQ(yard->Cells[1]->HostName, "North");
    ASSERT_EQ(yard->Monitors.size(), 2u);
    for (int m = 1; m <= 2; ++m) {
        const tagMONITORENTRY* monitor = loaded.GetGroupMonitor(yard, m);
        ASSERT_NE(monitor, nullptr);
        EXPECT_EQ(monitor->MonitorID, m);
        ASSERT_EQ(monitor->Cells.size(), 1u);
        EXPECT_EQ(monitor->Cells[0]->CameraName, "Mon" + std::to_string(m));
        EXPECT_EQ(monitor->Cells[0]->ID, m);
    }
    EXPECT_EQ(loaded.GetGroupMonitor(yard, 1)->CameraView, 1);
    EXPECT_EQ(loaded.GetGroupMonitor(yard, 0), nullptr);
    EXPECT_EQ(loaded.GetGroupMonitor(yard, 3), nullptr);
}

// Catches look-ups that ignore the session key, compare without case, or let a group name be reused by a
// host.
TEST_F(EntryManagerTest, LookUpsByNameAndKey) {
    CConnectionEntryMngr mngr(true);
    auto office = Host("Office");
    office->SessionKey = 5;
    mngr.AppendHostEntry(std::move(office));
    mngr.AppendGroupEntry(Group("Lobby", 4, 1));
    struct Case {
        const char* name;
        uint32_t key;
        bool found;
    };
    for (const Case& c : {Case{"Office", 0, true}, Case{"Office", 5, true}, Case{"Office", 6, false},
                          Case{"office", 0, false}, Case{"Lobby", 0, false}}) {
        SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(c.key));
        EXPECT_EQ(mngr.GetHostEntryByName(c.name, c.key) != nullptr, c.found);
    }
    EXPECT_TRUE(mngr.IsEntryNameUsed("Lobby"));
    EXPECT_TRUE(mngr.IsEntryNameUsed("Office"));
    EXPECT_FALSE(mngr.IsEntryNameUsed("lobby"));
    EXPECT_EQ(mngr.GetHostEntry(1), nullptr);
    EXPECT_EQ(mngr.GetHostEntry(-1), nullptr);
    EXPECT_EQ(mngr.GetGroupCamera(mngr.GetGroupEntry(0), 1), nullptr);
    EXPECT_NE(mngr.GetGroupCamera(mngr.GetGroupEntry(0), 0), nullptr);
}

// Catches a delete that removes a group when a host has the name, or takes the cells naming a deleted host.
TEST_F(EntryManagerTest, DeleteTakesHostsFirstAndKeepsGroupCells) {
    CConnectionEntryMngr mngr(true);
    mngr.AppendHostEntry(Host("South"));
    mngr.AppendHostEntry(Host("North"));
    auto group = Group("Yard", 4, 2);
    group->Monitors.push_back(std::make_unique<tagMONITORENTRY>());
    group->Monitors[0]->Cells.push_back(Cell(0, "Elsewhere", 0, "M"));
    mngr.AppendGroupEntry(std::move(group));

    mngr.DeleteEntry("South");
    EXPECT_EQ(HostNames(mngr), (std::vector<std::string>{"North"}));
    const tagGROUPENTRY* yard = mngr.GetGroupEntryByName("Yard");
    ASSERT_NE(yard, nullptr);
    EXPECT_EQ(yard->Cells.size(), 2u);
    EXPECT_TRUE(mngr.GroupHasHost(yard, "South"));
    // Extra monitors' cells are not searched.
    EXPECT_FALSE(mngr.GroupHasHost(yard, "Elsewhere"));

    mngr.DeleteEntry("nobody");
    EXPECT_EQ(mngr.GetHostCount(), 1);
    mngr.DeleteEntry("Yard");
    EXPECT_EQ(mngr.GetGroupCount(), 0);
}

// Catches a group copy that takes the monitors along or shares cell records with its source.
TEST_F(EntryManagerTest, CopyGroupCopiesCellsButNotMonitors) {
    CConnectionEntryMngr mngr(true);
    auto source = Group("Src", 9, 3);
    source->AdjustView = 1;
    source->Monitors.push_back(std::make_unique<tagMONITORENTRY>());
    tagGROUPENTRY target;
    mngr.CopyGroup(&target, source.get());
    EXPECT_EQ(target.Name, "Src");
    EXPECT_EQ(target.CameraView, 9);
    EXPECT_EQ(target.AdjustView, 1);
    ASSERT_EQ(target.Cells.size(), 3u);
    EXPECT_NE(target.Cells[0].get(), source->Cells[0].get());
    EXPECT_EQ(target.Cells[2]->CameraName, "Cam2");
    EXPECT_TRUE(target.Monitors.empty());
}

// Catches reconnect and camera state that is not cleared where callers rely on it.
TEST_F(EntryManagerTest, ResetOperationsClearTheirState) {
    CConnectionEntryMngr mngr(true);
    tagHOSTENTRY* host = mngr.AppendHostEntry(Host("A"));
    host->RetryCount = 7;
    host->bReconnect = 1;
    host->Cameras[3].nCameraNumber = 3;
    mngr.ResetRetryCount("A");
    mngr.ClearReconnectFlag();
    mngr.ResetHostCameras(host);
    EXPECT_EQ(host->RetryCount, 0u);
    EXPECT_EQ(host->bReconnect, 0);
    EXPECT_EQ(host->Cameras[3].nCameraNumber, 0);
}

// Catches a reconnect taken before its time, taken twice, a host past the 32-bit tick range missed, or a
// session's camera report written outside the entry or past the camera records.
TEST_F(EntryManagerTest, DueReconnectsAndCameraReportsUnderTheLock) {
    CConnectionEntryMngr mngr(true);
    const uint64_t late = (uint64_t{1} << 32) + 5000; // beyond where a 32-bit tick wraps
    struct Case {
        const char* name;
        uint8_t flag;
        uint64_t nextMs;
    } cases[] = {{"Due", 1, late - 1}, {"Future", 1, late + 1}, {"Exactly", 1, late}, {"NoFlag", 0, 0}};
    for (const Case& c : cases) {
        tagHOSTENTRY* host = mngr.AppendHostEntry(Host(c.name));
        host->bReconnect = c.flag;
        host->NextRetryTick = c.nextMs;
    }
    EXPECT_EQ(mngr.TakeDueReconnects(late), std::vector<std::string>{"Due"});
    EXPECT_EQ(mngr.GetHostEntryByName("Due", 0)->NextRetryTick, late);
    EXPECT_EQ(mngr.GetHostEntryByName("Due", 0)->bReconnect, 0);
    EXPECT_EQ(mngr.TakeDueReconnects(late), std::vector<std::string>{});
    EXPECT_EQ(mngr.TakeDueReconnects(late + 2), (std::vector<std::string>{"Future", "Exactly"}));

    HostCameraRecord record;
    record.nCameraNumber = 9;
    EXPECT_TRUE(mngr.StoreHostCameraRecord("Due", 63, record));
    EXPECT_EQ(mngr.GetHostEntryByName("Due", 0)->Cameras[63].nCameraNumber, 9);
    EXPECT_FALSE(mngr.StoreHostCameraRecord("Due", 64, record));
    EXPECT_FALSE(mngr.StoreHostCameraRecord("Due", -1, record));
    EXPECT_FALSE(mngr.StoreHostCameraRecord("Gone", 0, record));
}

// Catches the stores being loaded in another order, or the flat list being left behind after its hosts were
// saved.
TEST_F(EntryManagerTest, WithoutListOrDatabaseLoadsRegistryHostsGroupsThenFlatList) {
    const std::string& k = g_strSettingsKey;
    RegSetIntEx(plat::HKEY_LOCAL_MACHINE, k, "Entries", 2);
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, k + "HOSTS\\Host0", "Name", "RegHost");
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, k + "HOSTS\\Host1", "Name", "");
    RegSetIntEx(plat::HKEY_LOCAL_MACHINE, k, "GroupEntries", 1);
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, k + "GROUPS\\Group0", "Name", "RegGroup");
    RegSetIntEx(plat::HKEY_LOCAL_MACHINE, k + "GROUPS\\Group0\\Camera0", "Index", 0);
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, k + "Hosts", "Name0", "FlatHost");
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, k + "Hosts", "Name2", "FlatHost2");

    auto mngr = std::make_unique<CConnectionEntryMngr>();
    EXPECT_EQ(HostNames(*mngr), (std::vector<std::string>{"RegHost", "FlatHost", "FlatHost2"}));
    EXPECT_EQ(GroupNames(*mngr), (std::vector<std::string>{"RegGroup"}));
    // Per-host registry defaults.
    const tagHOSTENTRY* reg = mngr->GetHostEntry(0);
    EXPECT_EQ(reg->VCompressorID, kFourCCVidc);
    EXPECT_EQ(reg->Quality, 3500u);
    EXPECT_EQ(reg->IPProtocolPort, 6107u);
    EXPECT_EQ(reg->IsUserDefinedPort, 1);
    // Flat-list defaults: fresh-entry port, the default login.
    const tagHOSTENTRY* flat = mngr->GetHostEntry(1);
    EXPECT_EQ(flat->IsUserDefinedPort, 0);
    EXPECT_EQ(flat->IPProtocolPort, 0u);
    EXPECT_EQ(flat->Login, kDefaultImportLogin);
    mngr.reset(); // saves
    // The flat list's values are gone, its key stays.
    plat::RegKey key;
    ASSERT_EQ(plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, k + "Hosts", key), plat::ERROR_SUCCESS);
    uint32_t values = 99;
    ASSERT_EQ(plat::RegQueryInfoKey(key, nullptr, &values), plat::ERROR_SUCCESS);
    EXPECT_EQ(values, 0u);
}

// Catches a registry-host load that ignores the enciphered form, and a save that keeps the old host keys.
TEST_F(EntryManagerTest, EncipheredRegistryHostsLoadAndAreDeletedAfterDatabaseSave) {
    const std::string& k = g_strSettingsKey;
    RegSetIntEx(plat::HKEY_LOCAL_MACHINE, k, "Entries", 1);
    RegSetBoolEx(plat::HKEY_LOCAL_MACHINE, k, "Encrypted", true);
    const std::string hostKey = k + "HOSTS\\Host0";
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, hostKey, "Name", "Cipher");
    const std::string login = "operator";
    std::vector<uint8_t> cipher(login.size());
    ASSERT_TRUE(CCryptString().Encrypt(login.c_str(), cipher.data(), GetCipherPassPhrase().c_str()));
    RegSetBinaryEx(plat::HKEY_LOCAL_MACHINE, hostKey, "Login", cipher.data(),
                   static_cast<uint32_t>(cipher.size()));
    {
        CConnectionEntryMngr mngr;
        ASSERT_EQ(mngr.GetHostCount(), 1);
        EXPECT_EQ(mngr.GetHostEntry(0)->Login, "operator");
    }
    plat::RegKey key;
    EXPECT_NE(plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, hostKey, key), plat::ERROR_SUCCESS);
    CConnectionEntryMngr reloaded;
    ASSERT_EQ(reloaded.GetHostCount(), 1);
    EXPECT_EQ(reloaded.GetHostEntry(0)->Login, "operator");
}

// Catches a connection list that is not read under the stored access code, or whose import is saved.
TEST_F(EntryManagerTest, PasswordPackedListIsImportedWithTheAccessCode) {
    {
        CConnectionEntryMngr stored;
        stored.AppendHostEntry(Host("Stored"));
    }
    const auto before = ReadBytes(CHostDB::GetDatabasePath());
    RegSetString(g_strSettingsKey, kSettingCLAccessCode, "x");
    DropConnectionList(m_listText, "x");
    for (int start = 0; start < 2; ++start) {
        CConnectionEntryMngr mngr;
        EXPECT_EQ(HostNames(mngr), (std::vector<std::string>{"Listed"}));
        EXPECT_EQ(GroupNames(mngr), (std::vector<std::string>{"ListedGroup"}));
        EXPECT_FALSE(mngr.EnableControlButtons);
    }
    // Never saved: the database and the list file stay as they were.
    EXPECT_EQ(ReadBytes(CHostDB::GetDatabasePath()), before);
    EXPECT_TRUE(std::filesystem::exists(ProgramFolder() + "/list.qcl"));
    // The unpacked text reached no file beside the list.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ProgramFolder()), {}), 1);
}

// Catches a wrong access code that still imports, or leaves saving on so the list or the stores are
// overwritten.
TEST_F(EntryManagerTest, WrongAccessCodeLeavesAnEmptyDirectoryAndSavingOff) {
    RegSetString(g_strSettingsKey, kSettingCLAccessCode, "wrong");
    DropConnectionList(m_listText, "x");
    {
        CConnectionEntryMngr mngr;
        EXPECT_EQ(mngr.GetHostCount(), 0);
        EXPECT_EQ(mngr.GetGroupCount(), 0);
        EXPECT_FALSE(mngr.EnableControlButtons);
        mngr.AppendHostEntry(Host("Lost"));
    }
    EXPECT_FALSE(CHostDB::DatabaseExists(CHostDB::GetDatabasePath()));
    EXPECT_TRUE(std::filesystem::exists(ProgramFolder() + "/list.qcl"));
}

// Catches an unprotect service that is ignored, and a protected value that cannot be unprotected not read as
// plain.
TEST_F(EntryManagerTest, AccessCodeIsUnprotectedOrTakenAsPlainText) {
    RegSetString(g_strSettingsKey, kSettingCLAccessCode, "78");
    EXPECT_EQ(ReadConnectionListAccessCode(), "78");
    SetAccessCodeUnprotect([](const std::string& stored) -> std::optional<std::string> {
        if (stored == "78") {
            return std::string("x");
        }
        return std::nullopt;
    });
    EXPECT_EQ(ReadConnectionListAccessCode(), "x");
    RegSetString(g_strSettingsKey, kSettingCLAccessCode, "plain");
    EXPECT_EQ(ReadConnectionListAccessCode(), "plain");
    SetAccessCodeUnprotect(nullptr);
}

// Catches AddList being ignored, a stored entry losing to an imported one, and a changeable list not saved
// and removed.
TEST_F(EntryManagerTest, AddingListMergesWithStoresAndIsSavedOnce) {
    {
        CConnectionEntryMngr stored;
        stored.AppendHostEntry(Host("Listed"));
        stored.AppendHostEntry(Host("Other"));
    }
    DropConnectionList("[General]\r\nAddList=1\r\nEnableControlButtons=1\r\nHostEntries=2\r\n"
                       "[Host0]\r\nName=Listed\r\nPhone=imported\r\n[Host1]\r\nName=New\r\n",
                       "");
    {
        CConnectionEntryMngr mngr;
        EXPECT_TRUE(mngr.EnableControlButtons);
        EXPECT_EQ(HostNames(mngr), (std::vector<std::string>{"Listed", "Other", "New"}));
        EXPECT_EQ(mngr.GetHostEntry(0)->Phone, "Listed.example");
    }
    EXPECT_FALSE(std::filesystem::exists(ProgramFolder() + "/list.qcl"));
    CConnectionEntryMngr again;
    EXPECT_EQ(HostNames(again), (std::vector<std::string>{"Listed", "Other", "New"}));
}

// Catches the single monitoring host being built with other options than callers expect.
TEST_F(EntryManagerTest, AddHostEntryReplacesTheDirectoryByTheMonitoringHost) {
    struct View : IDirectoryMainView {
        void LeaveMultiHostMode() override { left = true; }
        void SetCurrentEntryName(const std::string& name) override { current = name; }
        bool left = false;
        std::string current;
    } view;
    CConnectionEntryMngr mngr(true);
    mngr.SetMainView(&view);
    mngr.AppendHostEntry(Host("Old"));
    mngr.AppendGroupEntry(Group("G", 4, 1));
    mngr.AddHostEntry(77, "l", "p", "10.1.1.1", 6200, true, true, false, true);
    ASSERT_EQ(mngr.GetHostCount(), 1);
    EXPECT_EQ(mngr.GetGroupCount(), 0);
    const tagHOSTENTRY* host = mngr.GetHostEntryByName("Monitoring", 77);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Phone, "10.1.1.1");
    EXPECT_EQ(host->IPProtocolPort, 6200u);
    EXPECT_EQ(host->VCompressorID, kFourCCMjpg);
    EXPECT_EQ(host->Quality, 7000u);
    EXPECT_EQ(host->Connection, kConnectionTcpIp);
    EXPECT_EQ(host->IsUserDefinedPort, 1);
    EXPECT_EQ(host->ReceiveAudio, 1);
    EXPECT_EQ(host->StartRecord, 1);
    EXPECT_EQ(host->DynamicIP, 1);
    EXPECT_EQ(host->bAuxFlag, 1);
    EXPECT_EQ(host->SendAudio, 0);
    EXPECT_EQ(host->UseTcpHolePunching, 1);
    EXPECT_TRUE(view.left);
    EXPECT_EQ(view.current, "Monitoring");
}

} // namespace

namespace {

class DirectoryFaultTest : public EntryManagerTest {};

// Catches the exit save writing an empty host list over a database that
// exists but could not be read at start (locked, damaged, not ours).
TEST_F(DirectoryFaultTest, UnreadableDatabaseIsNeverSavedOver) {
    {
        CConnectionEntryMngr stored;
        for (const char* name : {"A", "B", "C"}) {
            stored.AppendHostEntry(Host(name));
        }
    }
    const std::string path = CHostDB::GetDatabasePath();
    std::vector<uint8_t> damaged = ReadBytes(path);
    ASSERT_GT(damaged.size(), 200u);
    std::fill(damaged.begin() + 16, damaged.begin() + 120, 0xA5); // the header's page layout
    WriteBytes(path, damaged);
    {
        CConnectionEntryMngr mngr;
        EXPECT_EQ(mngr.GetHostCount(), 0);
        EXPECT_FALSE(mngr.EnableControlButtons);
        mngr.AppendHostEntry(Host("New"));
        mngr.SaveEntries();
    }
    EXPECT_EQ(ReadBytes(path), damaged);
}

// Catches a damaged count making start-up read millions of missing keys, and
// a count above the keys present losing the entries that are there.
TEST_F(DirectoryFaultTest, StoredCountsAreBoundedByTheKeysPresent) {
    const std::string& k = g_strSettingsKey;
    RegSetIntEx(plat::HKEY_LOCAL_MACHINE, k, "Entries", 0x7FFFFFFF);
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, k + "HOSTS\\Host1", "Name", "Second");
    RegSetIntEx(plat::HKEY_CURRENT_USER, k, "GroupEntries", 0x7FFFFFFF);
    RegSetStringEx(plat::HKEY_CURRENT_USER, k + "GROUPS\\Group2", "Name", "Third");
    RegSetIntEx(plat::HKEY_CURRENT_USER, k + "GROUPS\\Group2\\Camera0", "Index", 0);
    CConnectionEntryMngr mngr(true);
    mngr.LoadRegistryHosts();
    mngr.LoadRegistryGroups();
    EXPECT_EQ(HostNames(mngr), (std::vector<std::string>{"Second"}));
    EXPECT_EQ(GroupNames(mngr), (std::vector<std::string>{"Third"}));
}

// Catches a flat host list of the user's root that is imported again at every
// start (only the machine copy was deleted), a list deleted before its hosts
// were saved, and old per-host keys with clear-text logins left in either root.
TEST_F(DirectoryFaultTest, OldHostFormsGoFromBothRootsOnceSaved) {
    const std::string& k = g_strSettingsKey;
    RegSetStringEx(plat::HKEY_CURRENT_USER, k + "Hosts", "Name0", "UserFlat");
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, k + "Hosts", "Name1", "MachineFlat");
    RegSetIntEx(plat::HKEY_CURRENT_USER, k, "Entries", 1);
    RegSetStringEx(plat::HKEY_CURRENT_USER, k + "HOSTS\\Host0", "Name", "UserKeyed");
    RegSetStringEx(plat::HKEY_CURRENT_USER, k + "HOSTS\\Host0", "Password", "clear");
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, k + "HOSTS\\Host25", "Password", "clear");
    auto valuesOf = [&](plat::RegRoot root) {
        plat::RegKey key;
        uint32_t values = 0;
        if (plat::RegOpenKeyEx(root, k + "Hosts", key) == plat::ERROR_SUCCESS) {
            plat::RegQueryInfoKey(key, nullptr, &values);
        }
        return values;
    };
    {
        CConnectionEntryMngr unsaved(true);
        unsaved.LoadEntries();
        EXPECT_EQ(HostNames(unsaved), (std::vector<std::string>{"UserKeyed", "UserFlat", "MachineFlat"}));
    }
    EXPECT_EQ(valuesOf(plat::HKEY_CURRENT_USER), 1u) << "deleted before a save";
    {
        CConnectionEntryMngr mngr;
        EXPECT_EQ(HostNames(mngr), (std::vector<std::string>{"UserKeyed", "UserFlat", "MachineFlat"}));
    }
    EXPECT_EQ(valuesOf(plat::HKEY_CURRENT_USER), 0u);
    EXPECT_EQ(valuesOf(plat::HKEY_LOCAL_MACHINE), 0u);
    for (const auto root : {plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE}) {
        plat::RegKey key;
        uint32_t subKeys = 99;
        if (plat::RegOpenKeyEx(root, k + "HOSTS", key) == plat::ERROR_SUCCESS) {
            plat::RegQueryInfoKey(key, &subKeys, nullptr);
            EXPECT_EQ(subKeys, 0u);
        }
    }
    CConnectionEntryMngr again;
    EXPECT_EQ(HostNames(again), (std::vector<std::string>{"UserKeyed", "UserFlat", "MachineFlat"}));
}

// Catches an exchange text whose group has only its cell sections importing
// nothing: every group below the count is read, with defaults.
TEST_F(DirectoryFaultTest, GroupWithOnlyCellSectionsIsImported) {
    plat::IniFile ini = plat::IniFile::Parse("[General]\r\nGroupEntries=1\r\n"
                                             "[Group0_Camera0]\r\nHostName=H\r\nIndex=0\r\nID=2\r\n");
    CConnectionEntryMngr mngr(true);
    mngr.ImportGroupsFromIni(ini);
    ASSERT_EQ(mngr.GetGroupCount(), 1);
    EXPECT_EQ(mngr.GetGroupEntry(0)->CameraView, 4);
    ASSERT_EQ(mngr.GetGroupEntry(0)->Cells.size(), 1u);
    EXPECT_EQ(mngr.GetGroupEntry(0)->Cells[0]->ID, 2);
}

// Catches connection lists looked for only in the program folder, which is
// read-only once installed: the program's data folder is searched first.
TEST_F(DirectoryFaultTest, ConnectionListInTheDataFolderIsImportedAndRemoved) {
    DropConnectionList("[General]\r\nEnableControlButtons=1\r\nHostEntries=1\r\n[Host0]\r\nName=FromData\r\n",
                       "");
    std::filesystem::create_directories(DataFolder() + "/Quellon LLC/Ambrelis");
    std::filesystem::rename(ProgramFolder() + "/list.qcl", DataFolder() + "/Quellon LLC/Ambrelis/list.qcl");
    {
        CConnectionEntryMngr mngr;
        EXPECT_EQ(HostNames(mngr), (std::vector<std::string>{"FromData"}));
    }
    EXPECT_FALSE(std::filesystem::exists(DataFolder() + "/Quellon LLC/Ambrelis/list.qcl"));
}

// Catches a shipped list in a read-only program folder being imported over
// the saved directory at every start because it cannot be deleted.
TEST_F(DirectoryFaultTest, ShippedListThatCannotBeDeletedIsImportedOnce) {
    DropConnectionList("[General]\r\nEnableControlButtons=1\r\nHostEntries=1\r\n[Host0]\r\nName=Shipped\r\n",
                       "");
    EXPECT_EQ(RunAsOrdinaryUser([&] {
                  if (chmod(ProgramFolder().c_str(), 0555) != 0) {
                      return 10;
                  }
                  {
                      CConnectionEntryMngr first;
                      if (HostNames(first) != std::vector<std::string>{"Shipped"}) {
                          return 11;
                      }
                      first.AppendHostEntry(Host("Added"));
                  }
                  if (!std::filesystem::exists(ProgramFolder() + "/list.qcl")) {
                      return 12;
                  }
                  CConnectionEntryMngr second;
                  return HostNames(second) == std::vector<std::string>{"Shipped", "Added"} ? 0 : 13;
              }),
              0);
}

} // namespace
