/*
 * Checks the host table on disk from two sides: CHostDB's static calls, which work on raw rows at
 * a given path, and CConnectionEntryMngr, which fills its host list from the same database when
 * constructed. Most tests first put the file into a known state, through either class or with
 * plain SQL, and then read it back. They share the path from GetDatabasePath, so whatever prepares
 * the file has to run before the manager that should see it is constructed.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/HostDB.h"
#include "client/directory/tests/DirectoryTestSupport.h"
#include "platform/db/SqliteDb.h"

namespace {

class HostDBTest : public DirectoryTestBase {
protected:
    static std::unique_ptr<tagHOSTENTRY> Host(const std::string& name, const std::string& login,
                                              const std::string& password) {
        auto host = std::make_unique<tagHOSTENTRY>();
        host->Name = name;
        host->Phone = "10.0.0." + std::to_string(name.size());
        host->Login = login;
        host->Password = password;
        host->DialUpHostID = "D-" + name;
        host->CallMePhone = "555";
        host->Connection = kConnectionTcpIp;
        host->VCompressorID = kFourCCMjpg;
        host->Quality = 7000;
        host->KeyFrame = 25;
        host->IPProtocolPort = 6200;
        host->IsUserDefinedPort = 1;
        host->UseTcpHolePunching = 1;
        host->StartRecord = 1;
        // Nonzero on purpose: the zeros expected after a reload then prove that these two are not
        // stored.
        host->RetryCount = 4;
        host->SessionKey = 9;
        return host;
    }

    // Builds the table with nineteen columns, lacking UseHolePunching. The columns have no
    // DEFAULT, so whatever the two inserts leave out is NULL and the load has to cope with that
    // too. A failed ASSERT here returns from this helper only; the calling test runs on.
    static void CreateOldTable(const std::string& path) {
        plat::SqliteDb db;
        ASSERT_TRUE(db.Open(path, true));
        ASSERT_TRUE(
            db.Exec("CREATE TABLE Hosts (Name TEXT, Phone TEXT, Login BLOB, Password BLOB, "
                    "DialUpHostID TEXT, CallMePhone TEXT, Connection INTEGER, VCompressorID INTEGER, "
                    "Quality INTEGER, KeyFrame INTEGER, IPProtocolPort INTEGER, CircHost INTEGER, "
                    "LineCorrection INTEGER, DynamicIP INTEGER, ReceiveAudio INTEGER, SendAudio INTEGER, "
                    "StartRecord INTEGER, IsUserDefinedPort INTEGER, CallMe INTEGER);"
                    "INSERT INTO Hosts (Name, KeyFrame, CircHost) VALUES ('Old1', 7, 1);"
                    "INSERT INTO Hosts (Name, KeyFrame) VALUES ('Old2', 8);"));
    }
};

// Catches a save that loses order, a field, or stores credentials in clear or with another length.
TEST_F(HostDBTest, SaveThenLoadGivesTheSameHostsInOrderWithCipheredCredentials) {
    {
        CConnectionEntryMngr mngr;
        // "Zeta" goes before "Alpha" so that a load sorted by name would fail the order checks
        // below.
        mngr.AppendHostEntry(Host("Zeta", "admin", "pw1"));
        mngr.AppendHostEntry(Host("Alpha", "", "a much longer password than thirty-two characters"));
        ASSERT_TRUE(mngr.SaveHostsToDatabase());
    }
    const std::string path = CHostDB::GetDatabasePath();
    EXPECT_EQ(path, DataFolder() + "/Quellon LLC/Ambrelis/KXHosts.db");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const auto rows = CHostDB::LoadAll(path);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // LoadAll hands out credentials still ciphered, and the cipher keeps the length: "admin" stays
    // 5 bytes, "pw1" 3, and an empty login stays empty. Clear text appears only in the manager's
    // entries.
    EXPECT_EQ((*rows)[0].m_Login.size(), 5u);
    EXPECT_NE(std::string((*rows)[0].m_Login.begin(), (*rows)[0].m_Login.end()), "admin");
    EXPECT_EQ((*rows)[0].m_Password.size(), 3u);
    EXPECT_TRUE((*rows)[1].m_Login.empty());

    CConnectionEntryMngr loaded;
    ASSERT_EQ(loaded.GetHostCount(), 2);
    const tagHOSTENTRY* zeta = loaded.GetHostEntry(0);
    const tagHOSTENTRY* alpha = loaded.GetHostEntry(1);
    EXPECT_EQ(zeta->Name, "Zeta");
    EXPECT_EQ(alpha->Name, "Alpha");
    EXPECT_EQ(zeta->Login, "admin");
    EXPECT_EQ(zeta->Password, "pw1");
    EXPECT_EQ(alpha->Password, "a much longer password than thirty-two characters");
    EXPECT_EQ(zeta->DialUpHostID, "D-Zeta");
    EXPECT_EQ(zeta->CallMePhone, "555");
    EXPECT_EQ(zeta->Connection, kConnectionTcpIp);
    EXPECT_EQ(zeta->VCompressorID, kFourCCMjpg);
    EXPECT_EQ(zeta->Quality, 7000u);
    EXPECT_EQ(zeta->KeyFrame, 25u);
    EXPECT_EQ(zeta->IPProtocolPort, 6200u);
    EXPECT_EQ(zeta->UseTcpHolePunching, 1);
    EXPECT_EQ(zeta->StartRecord, 1);
    EXPECT_EQ(zeta->CircHost, 0);
    // Run-time state is not stored.
    EXPECT_EQ(zeta->RetryCount, 0u);
    EXPECT_EQ(zeta->SessionKey, 0u);
}

// Catches a table without UseHolePunching that is not upgraded, upgraded twice, or reads the new column as
// true.
TEST_F(HostDBTest, NineteenColumnTableIsUpgradedOnceAndReadsFalse) {
    const std::string path = CHostDB::GetDatabasePath();
    CreateOldTable(path);
    // The first LoadAll adds the missing column; the second meets a table that already has it and
    // must leave it alone, which gives 19 + 1 = 20 columns at the end.
    for (int load = 0; load < 2; ++load) {
        const auto rows = CHostDB::LoadAll(path);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 2u);
        EXPECT_EQ((*rows)[0].m_Name, "Old1");
        EXPECT_EQ((*rows)[0].m_KeyFrame, 7u);
        EXPECT_TRUE((*rows)[0].m_CircHost);
        EXPECT_FALSE((*rows)[0].m_UseHolePunching);
        EXPECT_FALSE((*rows)[1].m_UseHolePunching);
    }
    plat::SqliteDb db;
    ASSERT_TRUE(db.Open(path, false));
    const auto columns = db.TableColumns("Hosts");
    ASSERT_EQ(columns.size(), 20u);
    EXPECT_EQ(columns.back(), "UseHolePunching");
}

// Catches rows that set only Name reading back something other than the record's defaults.
TEST_F(HostDBTest, RowWithOnlyNameGetsTheDefaults) {
    const std::string path = CHostDB::GetDatabasePath();
    ASSERT_TRUE(CHostDB::CreateHostDatabase(path));
    {
        plat::SqliteDb db;
        ASSERT_TRUE(db.Open(path, false));
        // Plain SQL bypasses SaveAll, which would write out every field of a record and hide the
        // defaults.
        ASSERT_TRUE(db.Exec("INSERT INTO Hosts (Name) VALUES ('Bare')"));
    }
    const auto rows = CHostDB::LoadAll(path);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    const CHostDB& row = (*rows)[0];
    const CHostDB fresh;
    // Holds the loaded row and a default-constructed record to the same numbers, so a default
    // changed for only one of them fails here.
    for (const CHostDB* r : {&row, &fresh}) {
        EXPECT_EQ(r->m_VCompressorID, kFourCCVidc);
        EXPECT_EQ(r->m_Quality, 3500u);
        EXPECT_EQ(r->m_KeyFrame, 10u);
        EXPECT_EQ(r->m_IPProtocolPort, 6107u);
        EXPECT_TRUE(r->m_IsUserDefinedPort);
        EXPECT_FALSE(r->m_CallMe);
        EXPECT_EQ(r->m_Connection, 0);
    }
}

// Catches an existing database being replaced by an empty one, and a missing or foreign file read as a list.
TEST_F(HostDBTest, ExistingFileIsNeverReplacedAndUnreadableFilesReportFailure) {
    const std::string path = CHostDB::GetDatabasePath();
    // A missing file gives a false result, which callers can tell apart from a list with no rows.
    EXPECT_FALSE(CHostDB::LoadAll(path));
    ASSERT_TRUE(CHostDB::SaveAll(path, {CHostDB::FromEntry(*Host("Keep", "u", "p"))}));
    // Widens the mode first, so the 0600 found below can only come from CreateHostDatabase
    // tightening a file that already exists.
    chmod(path.c_str(), 0644);
    ASSERT_TRUE(CHostDB::CreateHostDatabase(path));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const auto rows = CHostDB::LoadAll(path);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].m_Name, "Keep");

    WriteText(path, "this is not a database");
    EXPECT_FALSE(CHostDB::LoadAll(path));
}

// Catches a load that keeps rows without a name.
TEST_F(HostDBTest, RowsWithoutNameAreDropped) {
    const std::string path = CHostDB::GetDatabasePath();
    CHostDB unnamed;
    CHostDB named;
    named.m_Name = "Named";
    // SaveAll accepts the unnamed record without failing; only the manager's final list is
    // checked. The unnamed one comes first, so it would take index 0 if it were kept.
    ASSERT_TRUE(CHostDB::SaveAll(path, {unnamed, named}));
    CConnectionEntryMngr mngr;
    ASSERT_EQ(mngr.GetHostCount(), 1);
    EXPECT_EQ(mngr.GetHostEntry(0)->Name, "Named");
}

} // namespace
