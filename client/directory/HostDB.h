#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/core/CryptString.h"
#include "client/directory/HostEntry.h"

namespace plat {
class SqliteDb;
}

// One row of the host database's table Hosts (20 columns, in this order).
// The constructor sets what a new row holds unless the caller sets a value.
//
// The database is a SQLite file in the user's data folder, owner-only. A save
// builds the new file beside the old one and renames it over it, so the host
// list survives a crash at any point of a save.
class CHostDB {
public:
    static constexpr int kFieldCount = 20;

    CHostDB();
    virtual ~CHostDB() = default;

    // <user data folder>/Quellon LLC/Ambrelis/KXHosts.db
    static std::string GetDatabasePath();
    static bool DatabaseExists(const std::string& path);
    // Creates an empty database with the Hosts table when no file is there;
    // an existing file is never replaced, only given owner-only permissions.
    // False when the file cannot be made.
    static bool CreateHostDatabase(const std::string& path);
    // Adds UseHolePunching (0 in every existing row) to a table without it.
    static bool UpgradeHostTable(plat::SqliteDb& db);

    // Every row in table order; nullopt when the file is missing or cannot
    // be read even after one upgrade of the table.
    static std::optional<std::vector<CHostDB>> LoadAll(const std::string& path);
    // Replaces the database by one holding these rows, atomically. False
    // (the old file untouched) when the new database cannot be written.
    static bool SaveAll(const std::string& path, const std::vector<CHostDB>& rows);

    // Conversions from and to a directory entry; Login and Password pass
    // through the string cipher (one byte of cipher text per character) under
    // the pass phrase, which a caller converting many rows reads once.
    static CHostDB FromEntry(const tagHOSTENTRY& entry,
                             const std::string& passPhrase = GetCipherPassPhrase());
    void ToEntry(tagHOSTENTRY& entry, const std::string& passPhrase = GetCipherPassPhrase()) const;

    std::string m_Name;
    std::string m_Phone;
    std::vector<uint8_t> m_Login;
    std::vector<uint8_t> m_Password;
    std::string m_DialUpHostID;
    std::string m_CallMePhone;
    int32_t m_Connection;
    uint32_t m_VCompressorID;
    uint32_t m_Quality;
    uint32_t m_KeyFrame;
    uint32_t m_IPProtocolPort;
    bool m_CircHost;
    bool m_LineCorrection;
    bool m_DynamicIP;
    bool m_ReceiveAudio;
    bool m_SendAudio;
    bool m_StartRecord;
    bool m_IsUserDefinedPort;
    bool m_CallMe;
    bool m_UseHolePunching;
};
