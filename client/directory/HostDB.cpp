/*
 * Keeps the host list in a SQLite table and converts between its rows and directory entries.
 * Loading reads the table into CHostDB records, and ToEntry deciphers their login and password;
 * saving takes records made by FromEntry, writes them all to a temporary database and renames that
 * over the old one. The select list, the insert list, ReadRow and WriteRow share one column order,
 * so a new column has to go into all four and into the table definition. Failures come back as
 * false or nullopt.
 */
#include "client/directory/HostDB.h"

#include <sys/stat.h>

#include "client/core/CryptString.h"
#include "client/core/SpecialFolders.h"
#include "platform/db/SqliteDb.h"
#include "platform/file/FileException.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"
#include "platform/file/TempFile.h"

namespace {

// Names the real database and, with ".new" appended, serves as the name given to the temporary
// files.
constexpr const char* kFileName = "KXHosts.db";

// Column defaults match the record's constructor, so a row that names only
// Name reads back like a new record.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS Hosts ("
    "Name TEXT, Phone TEXT, Login BLOB, Password BLOB, DialUpHostID TEXT, "
    "CallMePhone TEXT, Connection INTEGER DEFAULT 0, "
    "VCompressorID INTEGER DEFAULT 1667524982, Quality INTEGER DEFAULT 3500, "
    "KeyFrame INTEGER DEFAULT 10, IPProtocolPort INTEGER DEFAULT 6107, "
    "CircHost INTEGER DEFAULT 0, LineCorrection INTEGER DEFAULT 0, "
    "DynamicIP INTEGER DEFAULT 0, ReceiveAudio INTEGER DEFAULT 0, "
    "SendAudio INTEGER DEFAULT 0, StartRecord INTEGER DEFAULT 0, "
    "IsUserDefinedPort INTEGER DEFAULT 1, CallMe INTEGER DEFAULT 0, "
    "UseHolePunching INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS DialUpHostID ON Hosts (DialUpHostID);"
    "CREATE INDEX IF NOT EXISTS KeyFrame ON Hosts (KeyFrame);"
    "CREATE INDEX IF NOT EXISTS VCompressorID ON Hosts (VCompressorID);";

// The position in this list is the column number ReadRow uses, 0 to 19. Because UseHolePunching is
// named, preparing this on a table without that column fails, which is how LoadAll notices the
// older form. Ordering by rowid gives back the order in which SaveAll inserted the rows.
constexpr const char* kSelectRows =
    "SELECT Name, Phone, Login, Password, DialUpHostID, CallMePhone, Connection, VCompressorID, Quality, "
    "KeyFrame, IPProtocolPort, CircHost, LineCorrection, DynamicIP, ReceiveAudio, SendAudio, StartRecord, "
    "IsUserDefinedPort, CallMe, UseHolePunching FROM Hosts ORDER BY rowid";

// Parameters count from 1 while result columns count from 0, so ?1 here is column 0 of kSelectRows
// and ?20 is column 19.
constexpr const char* kInsertRow =
    "INSERT INTO Hosts (Name, Phone, Login, Password, DialUpHostID, CallMePhone, Connection, VCompressorID, "
    "Quality, KeyFrame, IPProtocolPort, CircHost, LineCorrection, DynamicIP, ReceiveAudio, SendAudio, "
    "StartRecord, IsUserDefinedPort, CallMe, UseHolePunching) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)";

// Texts and binaries longer than the record set bound are cut to it.
constexpr size_t kMaxFieldBytes = 255;

// The limit counts bytes, not characters: a cell of 300 bytes comes back as its first 255, one of
// 255 unchanged.
std::string TextColumn(const plat::SqliteStatement& row, int column) {
    std::string text = row.ColumnText(column);
    if (text.size() > kMaxFieldBytes) {
        text.resize(kMaxFieldBytes);
    }
    return text;
}

// The same 255-byte limit for the enciphered login and password; with one cipher byte per
// character that covers texts of up to 255 characters.
std::vector<uint8_t> BlobColumn(const plat::SqliteStatement& row, int column) {
    std::vector<uint8_t> bytes = row.ColumnBlob(column);
    if (bytes.size() > kMaxFieldBytes) {
        bytes.resize(kMaxFieldBytes);
    }
    return bytes;
}

// T is deduced from the record's field, so one helper fills both the signed Connection and the
// unsigned fields.
template <typename T> void IntColumn(const plat::SqliteStatement& row, int column, T& value) {
    // An empty (NULL) cell keeps the record's default.
    if (!row.ColumnIsNull(column)) {
        value = static_cast<T>(row.ColumnInt(column));
    }
}

// Only a stored 1 reads as true; 0, 2 or -1 read as false. A NULL cell leaves the default, so
// IsUserDefinedPort stays true there while the other flags stay false.
void BoolColumn(const plat::SqliteStatement& row, int column, bool& value) {
    if (!row.ColumnIsNull(column)) {
        value = row.ColumnInt(column) == 1;
    }
}

// Starts from a default record because the number and flag helpers leave a field alone when its
// cell is NULL. Login and Password stay enciphered here; ToEntry deciphers them.
CHostDB ReadRow(const plat::SqliteStatement& row) {
    CHostDB record;
    record.m_Name = TextColumn(row, 0);
    record.m_Phone = TextColumn(row, 1);
    record.m_Login = BlobColumn(row, 2);
    record.m_Password = BlobColumn(row, 3);
    record.m_DialUpHostID = TextColumn(row, 4);
    record.m_CallMePhone = TextColumn(row, 5);
    IntColumn(row, 6, record.m_Connection);
    IntColumn(row, 7, record.m_VCompressorID);
    IntColumn(row, 8, record.m_Quality);
    IntColumn(row, 9, record.m_KeyFrame);
    IntColumn(row, 10, record.m_IPProtocolPort);
    BoolColumn(row, 11, record.m_CircHost);
    BoolColumn(row, 12, record.m_LineCorrection);
    BoolColumn(row, 13, record.m_DynamicIP);
    BoolColumn(row, 14, record.m_ReceiveAudio);
    BoolColumn(row, 15, record.m_SendAudio);
    BoolColumn(row, 16, record.m_StartRecord);
    BoolColumn(row, 17, record.m_IsUserDefinedPort);
    BoolColumn(row, 18, record.m_CallMe);
    BoolColumn(row, 19, record.m_UseHolePunching);
    return record;
}

// Writes one record through the shared insert statement. The chain of binds stops at the first
// failure, and then the statement is not run.
bool WriteRow(plat::SqliteStatement& insert, const CHostDB& record) {
    const bool bound =
        insert.BindText(1, record.m_Name) && insert.BindText(2, record.m_Phone) &&
        insert.BindBlob(3, record.m_Login) && insert.BindBlob(4, record.m_Password) &&
        insert.BindText(5, record.m_DialUpHostID) && insert.BindText(6, record.m_CallMePhone) &&
        insert.BindInt(7, record.m_Connection) && insert.BindInt(8, record.m_VCompressorID) &&
        insert.BindInt(9, record.m_Quality) && insert.BindInt(10, record.m_KeyFrame) &&
        insert.BindInt(11, record.m_IPProtocolPort) && insert.BindInt(12, record.m_CircHost ? 1 : 0) &&
        insert.BindInt(13, record.m_LineCorrection ? 1 : 0) &&
        insert.BindInt(14, record.m_DynamicIP ? 1 : 0) && insert.BindInt(15, record.m_ReceiveAudio ? 1 : 0) &&
        insert.BindInt(16, record.m_SendAudio ? 1 : 0) && insert.BindInt(17, record.m_StartRecord ? 1 : 0) &&
        insert.BindInt(18, record.m_IsUserDefinedPort ? 1 : 0) &&
        insert.BindInt(19, record.m_CallMe ? 1 : 0) && insert.BindInt(20, record.m_UseHolePunching ? 1 : 0);
    // An INSERT yields no rows, so Done is the only good result. Reset makes the statement ready
    // for the next record, which binds all 20 parameters anew.
    return bound && insert.Step() == plat::SqliteStatement::StepResult::Done && insert.Reset();
}

// Sizes the output to the text before the call, since the cipher gives one byte per character: a
// login of 8 characters becomes 8 bytes. An empty text skips the cipher and gives an empty blob,
// which is also what a failed encryption leaves.
std::vector<uint8_t> Encipher(const std::string& text, const std::string& passPhrase) {
    std::vector<uint8_t> cipher(text.size(), 0);
    if (!text.empty()) {
        if (!CCryptString().Encrypt(text.c_str(), cipher.data(), passPhrase.c_str())) {
            // Never fall back to storing the plain text.
            cipher.clear();
        }
    }
    return cipher;
}

// Counterpart of Encipher, and needs the same pass phrase. An empty blob gives an empty text, and
// a failed decryption clears whatever was written to the text, so the caller gets no partial
// result.
std::string Decipher(const std::vector<uint8_t>& cipher, const std::string& passPhrase) {
    std::string text;
    if (!cipher.empty()) {
        if (!CCryptString().Decrypt(cipher, text, passPhrase.c_str())) {
            text.clear();
        }
    }
    return text;
}

} // namespace

// These values repeat the DEFAULT clauses of kCreateTable and must change together with them;
// kFourCCVidc is the 1667524982 written there. IsUserDefinedPort is the one flag that starts out
// true.
CHostDB::CHostDB()
    : m_Connection(0), m_VCompressorID(kFourCCVidc), m_Quality(3500), m_KeyFrame(10), m_IPProtocolPort(6107),
      m_CircHost(false), m_LineCorrection(false), m_DynamicIP(false), m_ReceiveAudio(false),
      m_SendAudio(false), m_StartRecord(false), m_IsUserDefinedPort(true), m_CallMe(false),
      m_UseHolePunching(false) {}

// The file name is appended directly, so the folder text has to end with a separator.
std::string CHostDB::GetDatabasePath() {
    return GetAppDataFolder() + kFileName;
}

// Asks only whether stat succeeds, so a folder of that name counts as existing too, and a path
// that cannot be examined counts as missing.
bool CHostDB::DatabaseExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Only a missing file leads to building a database; for an existing one the contents are neither
// opened nor checked.
bool CHostDB::CreateHostDatabase(const std::string& path) {
    if (DatabaseExists(path)) {
        // Credentials inside: owner-only, whatever an earlier version left.
        ::chmod(path.c_str(), 0600);
        return true;
    }
    // Built in a private temporary file and renamed into place, so a
    // half-made database never carries the real name.
    try {
        // The temporary file goes into the target's own folder because a rename replaces a file in
        // one step only within one file system.
        plat::TempFile temp(plat::FolderOfAnySep(path), std::string(kFileName) + ".new");
        {
            // This inner block ends the connection before CommitTo, so the file is complete and
            // closed when it takes its real name.
            plat::SqliteDb db;
            if (!db.Open(temp.GetPath(), true) || !db.Exec(kCreateTable) || !db.Close()) {
                return false;
            }
        }
        temp.CommitTo(path);
        return true;
    } catch (const plat::FileException&) {
        return false;
    }
}

// SQLite accepts a NOT NULL column in ALTER TABLE only with a default that is not NULL, hence
// DEFAULT 0. On a table that already has the column the statement fails, and LoadAll then gives
// up.
bool CHostDB::UpgradeHostTable(plat::SqliteDb& db) {
    return db.Exec("ALTER TABLE Hosts ADD UseHolePunching INTEGER NOT NULL DEFAULT 0");
}

// Returns an empty vector for a readable table without rows and nullopt for a failure, so callers
// can tell an empty list from an unreadable one.
std::optional<std::vector<CHostDB>> CHostDB::LoadAll(const std::string& path) {
    if (!plat::FileExists(path)) {
        return std::nullopt;
    }
    plat::SqliteDb db;
    if (!db.Open(path, false)) {
        return std::nullopt;
    }
    plat::SqliteStatement select = db.Prepare(kSelectRows);
    if (!select.IsValid()) {
        // A table of the older form lacks UseHolePunching: add it once and try again.
        if (!UpgradeHostTable(db)) {
            return std::nullopt;
        }
        // The first statement was never valid, so the query has to be prepared afresh against the
        // changed table.
        select = db.Prepare(kSelectRows);
        if (!select.IsValid()) {
            return std::nullopt;
        }
    }
    std::vector<CHostDB> rows;
    for (;;) {
        const auto step = select.Step();
        if (step == plat::SqliteStatement::StepResult::Done) {
            break;
        }
        // An error part way discards the rows read so far; a shortened list could otherwise be
        // taken for the whole one and saved over it.
        if (step == plat::SqliteStatement::StepResult::Error) {
            return std::nullopt;
        }
        rows.push_back(ReadRow(select));
    }
    return rows;
}

// Writes the complete list each time, so a host absent from rows is gone from the new file. Each
// early return comes before CommitTo and leaves the existing database as it was.
bool CHostDB::SaveAll(const std::string& path, const std::vector<CHostDB>& rows) {
    try {
        plat::TempFile temp(plat::FolderOfAnySep(path), std::string(kFileName) + ".new");
        {
            plat::SqliteDb db;
            if (!db.Open(temp.GetPath(), true) || !db.Exec(kCreateTable)) {
                return false;
            }
            // One transaction spans all inserts; without it SQLite would commit each row
            // separately, which is much slower for a long list.
            plat::SqliteTransaction transaction(db);
            if (!transaction.IsActive()) {
                return false;
            }
            {
                // The statement lives in its own block so that it is gone before the commit and
                // the close; SQLite does not fully close a connection that still has open
                // statements.
                plat::SqliteStatement insert = db.Prepare(kInsertRow);
                if (!insert.IsValid()) {
                    return false;
                }
                for (const CHostDB& row : rows) {
                    // One row that cannot be written abandons the whole save, so no list with gaps
                    // replaces the old one.
                    if (!WriteRow(insert, row)) {
                        return false;
                    }
                }
            }
            // Close is called explicitly, not left to the destructor, so that its failure still
            // prevents the rename.
            if (!transaction.Commit() || !db.Close()) {
                return false;
            }
        }
        // fsync, rename over the old file, fsync the folder: the old list
        // stays whole until the new one is complete on disk.
        temp.CommitTo(path);
        return true;
    } catch (const plat::FileException&) {
        return false;
    }
}

// Any nonzero flag byte becomes true, so a 2 in the entry is stored as 1. The reconnect state,
// SessionKey and the camera records have no column and are not carried over.
CHostDB CHostDB::FromEntry(const tagHOSTENTRY& entry, const std::string& passPhrase) {
    CHostDB row;
    row.m_Name = entry.Name;
    row.m_Phone = entry.Phone;
    row.m_Login = Encipher(entry.Login, passPhrase);
    row.m_Password = Encipher(entry.Password, passPhrase);
    row.m_DialUpHostID = entry.DialUpHostID;
    row.m_CallMePhone = entry.CallMePhone;
    row.m_Connection = entry.Connection;
    row.m_VCompressorID = entry.VCompressorID;
    row.m_Quality = entry.Quality;
    row.m_KeyFrame = entry.KeyFrame;
    row.m_IPProtocolPort = entry.IPProtocolPort;
    row.m_CircHost = entry.CircHost != 0;
    row.m_LineCorrection = entry.LineCorrection != 0;
    row.m_DynamicIP = entry.DynamicIP != 0;
    row.m_ReceiveAudio = entry.ReceiveAudio != 0;
    row.m_SendAudio = entry.SendAudio != 0;
    row.m_StartRecord = entry.StartRecord != 0;
    row.m_IsUserDefinedPort = entry.IsUserDefinedPort != 0;
    row.m_CallMe = entry.CallMe != 0;
    row.m_UseHolePunching = entry.UseTcpHolePunching != 0;
    return row;
}

// Overwrites the stored fields of an entry the caller supplies; its SessionKey and Cameras are
// left as they were.
void CHostDB::ToEntry(tagHOSTENTRY& entry, const std::string& passPhrase) const {
    entry.Name = m_Name;
    entry.Phone = m_Phone;
    entry.Login = Decipher(m_Login, passPhrase);
    entry.Password = Decipher(m_Password, passPhrase);
    entry.DialUpHostID = m_DialUpHostID;
    entry.CallMePhone = m_CallMePhone;
    entry.Connection = m_Connection;
    entry.VCompressorID = m_VCompressorID;
    entry.Quality = m_Quality;
    entry.KeyFrame = m_KeyFrame;
    entry.IPProtocolPort = m_IPProtocolPort;
    entry.CircHost = m_CircHost;
    entry.LineCorrection = m_LineCorrection;
    entry.DynamicIP = m_DynamicIP;
    entry.ReceiveAudio = m_ReceiveAudio;
    entry.SendAudio = m_SendAudio;
    entry.StartRecord = m_StartRecord;
    entry.IsUserDefinedPort = m_IsUserDefinedPort;
    entry.CallMe = m_CallMe;
    entry.UseTcpHolePunching = m_UseHolePunching;
    // The auxiliary flag and reconnect state are not stored, so they are cleared here; a reused
    // entry would otherwise keep an old retry count or due time.
    entry.bAuxFlag = 0;
    entry.bReconnect = 0;
    entry.RetryCount = 0;
    entry.NextRetryTick = 0;
}
