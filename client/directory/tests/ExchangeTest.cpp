#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "client/core/Settings.h"
#include "client/directory/AccessCode.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ConnectionListExport.h"
#include "client/directory/DirectorySettings.h"
#include "client/directory/ListFolders.h"
#include "client/directory/ZipCompressor.h"
#include "client/directory/tests/DirectoryTestSupport.h"
#include "platform/crypto/DataProtection.h"
#include "platform/file/FileSystem.h"

namespace {

using namespace exportlist;

class ExchangeTest : public DirectoryTestBase {
protected:
    static std::unique_ptr<tagHOSTENTRY> Host(const std::string& name) {
        auto host = std::make_unique<tagHOSTENTRY>();
        host->Name = name;
        host->Phone = name + ".example";
        host->Login = "login-" + name;
        host->Password = "secret-" + name;
        host->Connection = kConnectionTcpIp;
        host->VCompressorID = kFourCCMjpg;
        host->Quality = 5000;
        host->KeyFrame = 10;
        host->IPProtocolPort = 6107;
        return host;
    }
    static std::unique_ptr<tagGROUPENTRY> Group(const std::string& name) {
        auto group = std::make_unique<tagGROUPENTRY>();
        group->Name = name;
        group->CameraView = 4;
        group->Cells.push_back(std::make_unique<tagCAMERAENTRY>(tagCAMERAENTRY{2, "Gate", 1, "Door"}));
        return group;
    }
    static std::string Names(const std::vector<Connection>& list) {
        std::string s;
        for (const Connection& c : list) {
            s += c.name + (c.kind == kKindGroup ? "(g)" : "") + " ";
        }
        return s;
    }
    std::string Folder() const { return m_root + "/data"; }
    // Every file under the test's folders whose bytes contain text.
    std::vector<std::string> FilesContaining(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.find(text) != std::string::npos) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }
};

// Catches lists that lose or reorder connections on Add, Add All and Remove All.
TEST_F(ExchangeTest, ListsMoveAsTheButtonsSay) {
    CConnectionEntryMngr directory;
    directory.AppendHostEntry(Host("Gate"));
    directory.AppendHostEntry(Host("Lobby"));
    directory.AppendGroupEntry(Group("Yard"));
    ConnectionLists lists = LoadConnections(directory);
    EXPECT_EQ(Names(lists.available), "Yard(g) Lobby Gate ");
    lists.available[2].selected = true;
    MoveConnections(lists.available, lists.chosen);
    EXPECT_EQ(Names(lists.chosen), "Gate ");
    MoveConnections(lists.available, lists.chosen, true);
    EXPECT_EQ(Names(lists.chosen), "Lobby Yard(g) Gate ");
    MoveConnections(lists.chosen, lists.available, true);
    EXPECT_EQ(Names(lists.available), "Gate Yard(g) Lobby ");
    EXPECT_TRUE(lists.chosen.empty());
}

// Catches a profile whose vanished name stops the rest, a host and group of
// one name matched by kind (profiles match by text), a password kept in
// clear, or a forged Count believed.
TEST_F(ExchangeTest, ProfilesRoundTripAndSelectByName) {
    CConnectionEntryMngr directory;
    directory.AppendHostEntry(Host("Gate"));
    directory.AppendHostEntry(Host("Twin"));
    directory.AppendGroupEntry(Group("Twin"));
    const plat::DataProtection protection(Folder() + "/user.key");
    Profile written;
    written.password = "profile-pass";
    written.enableControlButtons = true;
    written.items = {{"Gone", kKindHost}, {"Twin", kKindGroup}, {"Gate", kKindHost}};
    const std::string path = Folder() + "/user.qcf";
    ASSERT_TRUE(WriteProfile(path, protection, written));
    EXPECT_TRUE(FilesContaining("profile-pass").empty());
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Profile read;
    ASSERT_TRUE(ReadProfile(path, protection, read));
    EXPECT_EQ(read.password, "profile-pass");
    EXPECT_TRUE(read.enableControlButtons);
    ASSERT_EQ(read.items.size(), 3u);

    ConnectionLists lists = LoadConnections(directory);
    lists.available[0].selected = true;
    MoveConnections(lists.available, lists.chosen); // applying starts over
    ApplyProfile(lists, read);
    // The first available "Twin" (the group, inserted last at the top) is taken.
    EXPECT_EQ(Names(lists.chosen), "Gate Twin(g) ");
    EXPECT_EQ(Names(lists.available), "Twin ");

    // A plain password (written by hand) is read as it is; Count is bounded.
    std::ofstream(path) << "[General]\nPassword=typed\nCount=4000000000\n[0]\nName=Gate\n";
    ASSERT_TRUE(ReadProfile(path, protection, read));
    EXPECT_EQ(read.password, "typed");
    EXPECT_EQ(read.items.size(), 1u);
    EXPECT_FALSE(ReadProfile(Folder() + "/missing.qcf", protection, read));
}

// Catches another user's protected profile password read as plain text: shown
// as hex, then protected a second time on the next save so its owner loses it.
TEST_F(ExchangeTest, APasswordOfAnotherKeySurvivesASave) {
    const plat::DataProtection owner(Folder() + "/owner.key");
    const plat::DataProtection other(Folder() + "/other.key");
    const std::string path = Folder() + "/shared.qcf";
    Profile written;
    written.password = "owner-pass";
    written.items = {{"Gate", kKindHost}};
    ASSERT_TRUE(WriteProfile(path, owner, written));

    Profile read;
    ASSERT_TRUE(ReadProfile(path, other, read));
    EXPECT_EQ(read.password, "");
    EXPECT_FALSE(read.sealedPassword.empty());
    read.enableControlButtons = true;
    ASSERT_TRUE(WriteProfile(path, other, read));
    ASSERT_TRUE(ReadProfile(path, owner, read));
    EXPECT_EQ(read.password, "owner-pass");
    EXPECT_TRUE(read.enableControlButtons);

    // A password typed over it replaces it.
    ASSERT_TRUE(ReadProfile(path, other, read));
    read.password = "new-pass";
    ASSERT_TRUE(WriteProfile(path, other, read));
    ASSERT_TRUE(ReadProfile(path, other, read));
    EXPECT_EQ(read.password, "new-pass");
    EXPECT_TRUE(read.sealedPassword.empty());

    // Text that only resembles hex stays a plain password.
    for (const char* plain : {"cafe", "0123456789abcdef", "01zz"}) {
        std::ofstream(path) << "[General]\nPassword=" << plain << "\n";
        ASSERT_TRUE(ReadProfile(path, other, read));
        EXPECT_EQ(read.password, plain);
        EXPECT_TRUE(read.sealedPassword.empty());
    }
}

// Catches an export that a fresh directory does not import the same, clear
// text written to disk, a [General] password in the list, or an empty
// password that still scrambles.
TEST_F(ExchangeTest, ExportedListImportsIntoAFreshDirectory) {
    struct Case {
        std::string password;
        uint8_t mode;
    };
    for (const Case& c : {Case{"", CZipCompressor::kModePlain}, Case{"code7", CZipCompressor::kModePassword}}) {
        std::vector<Connection> chosen;
        {
            CConnectionEntryMngr directory;
            directory.AppendHostEntry(Host("Gate"));
            directory.AppendHostEntry(Host("Lobby"));
            directory.AppendGroupEntry(Group("Yard"));
            chosen = {{"Yard", kKindGroup}, {"Gone", kKindHost}, {"Gate", kKindHost}, {"Lobby", kKindHost}};
            const plat::IniFile ini = BuildExchangeIni(directory, chosen, false, true);
            EXPECT_FALSE(ini.GetValue("General", "Password"));
            EXPECT_EQ(ini.GetInt("General", "HostEntries", -1), 2u);
            EXPECT_EQ(ini.GetInt("General", "GroupEntries", -1), 1u);
            ASSERT_TRUE(WriteConnectionList(ListDataFolder() + "/user.qcl", ini, c.password));
            directory.RemoveAll();
            directory.EnableControlButtons = false; // do not save this one
        }
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(plat::ReadFileBytes(ListDataFolder() + "/user.qcl", 0, 1 << 20, bytes));
        EXPECT_EQ(bytes[3], c.mode);
        EXPECT_TRUE(FilesContaining("secret-Gate").empty());

        RegSetString(g_strSettingsKey, kSettingCLAccessCode, "");
        ASSERT_TRUE(WriteConnectionListAccessCode(c.password));
        if (!c.password.empty()) {
            EXPECT_NE(RegGetString(g_strSettingsKey, kSettingCLAccessCode, ""), c.password);
        }
        CConnectionEntryMngr restarted;
        ASSERT_EQ(restarted.GetHostCount(), 2);
        EXPECT_EQ(restarted.GetHostEntry(0)->Name, "Gate");
        EXPECT_EQ(restarted.GetHostEntry(0)->Password, "secret-Gate");
        ASSERT_EQ(restarted.GetGroupCount(), 1);
        EXPECT_EQ(restarted.GetGroupEntry(0)->Cells.size(), 1u);
        EXPECT_TRUE(restarted.EnableControlButtons);
        restarted.RemoveAll();
        restarted.EnableControlButtons = false;
        plat::DeleteFile(ListDataFolder() + "/user.qcl");
    }
}

// Catches a list whose counts are forged (a start that loops for half an hour, at every start) being
// read instead of refused, and a refused list left in place for the next start.
TEST_F(ExchangeTest, ListCountingMoreThanItHoldsIsRefusedAndSetAside) {
    RegSetString(g_strSettingsKey, kSettingCLAccessCode, "");
    {
        CConnectionEntryMngr stored;
        stored.AppendHostEntry(Host("Kept"));
    } // saved to the stores
    for (const char* text : {"[General]\nHostEntries=999999999\n[Host999999998]\nName=Forged\n",
                             "[General]\nHostEntries=1\nGroupEntries=4294967295\n[Host0]\nName=Forged\n"}) {
        SCOPED_TRACE(text);
        const std::string list = ListDataFolder() + "/forged.qcl";
        ASSERT_TRUE(WriteConnectionList(list, plat::IniFile::Parse(text), ""));
        {
            CConnectionEntryMngr directory;
            ASSERT_EQ(directory.GetHostCount(), 1);
            EXPECT_EQ(directory.GetHostEntry(0)->Name, "Kept");
            EXPECT_NE(directory.TakeLoadNotice().find("forged.qcl"), std::string::npos);
            EXPECT_TRUE(directory.TakeLoadNotice().empty());
            EXPECT_FALSE(std::filesystem::exists(list));
            EXPECT_TRUE(std::filesystem::exists(list + ".refused"));
        }
        CConnectionEntryMngr next;
        EXPECT_TRUE(next.TakeLoadNotice().empty());
        EXPECT_EQ(next.GetHostCount(), 1);
        plat::DeleteFile(list + ".refused");
    }
}

// Catches a failed write reported as success or leaving a file behind.
TEST_F(ExchangeTest, FailedListWriteIsReported) {
    plat::IniFile ini;
    ini.SetValue("General", "HostEntries", "0");
    EXPECT_FALSE(WriteConnectionList(Folder() + "/no/such/folder/x.qcl", ini, "pw"));
    EXPECT_FALSE(plat::FileExists(Folder() + "/no/such/folder/x.qcl"));
}

} // namespace
