#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ini/IniFile.h"

class CConnectionEntryMngr;
namespace plat {
class DataProtection;
}

// The rules of the connection list export: the two lists of connections, the
// user profiles (.qcf) that preselect them, and the packed list (.qcl) that
// Finish writes. The exchange text holds host logins and passwords in clear,
// so it is only ever built in memory and written packed.
namespace exportlist {

inline constexpr int kKindHost = 0;
inline constexpr int kKindGroup = 1;
inline constexpr size_t kMaxProfilePassword = 49;
inline constexpr size_t kMaxListPassword = 255;

struct Connection {
    std::string name;
    int kind = kKindHost;
    bool selected = false;
};

struct ConnectionLists {
    std::vector<Connection> available;
    std::vector<Connection> chosen;
};

// Every host, then every group, each inserted at the top of the available list.
ConnectionLists LoadConnections(const CConnectionEntryMngr& directory);
// Each selected item of from goes to the top of to (so a block of several
// ends up reversed), selected there. all selects every item first.
void MoveConnections(std::vector<Connection>& from, std::vector<Connection>& to, bool all = false);

struct ProfileItem {
    std::string name;
    int kind = kKindHost;
};

struct Profile {
    std::string password;
    // The stored password when it is protected under a key this user does not
    // hold (another user's or machine's profile): password is then empty, and
    // writing the profile with an empty password keeps this stored form.
    std::string sealedPassword;
    bool enableControlButtons = false;
    std::vector<ProfileItem> items;
};

// Reads a profile; nothing when the file cannot be read. Count is bounded by
// the numbered sections present; the password is unprotected (a value that
// does not open is plain text, unless it has the protected form: sealedPassword).
bool ReadProfile(const std::string& path, const plat::DataProtection& protection, Profile& profile);
Profile ParseProfile(std::string_view text, const plat::DataProtection& protection);
// Writes a profile atomically (0600); the password is kept protected, and left
// out when it cannot be protected. An empty password with a sealed one writes
// the sealed form back as it was read.
bool WriteProfile(const std::string& path, const plat::DataProtection& protection, const Profile& profile);
// Puts every chosen connection back, then selects the profile's names (text
// only, the first available item of that name), skipping names that are gone.
void ApplyProfile(ConnectionLists& lists, const Profile& profile);

// The exchange text of a list: [General] AddList and EnableControlButtons,
// the host and group sections of the chosen connections that still exist
// (numbered from 0 in their kind), HostEntries and GroupEntries.
plat::IniFile BuildExchangeIni(CConnectionEntryMngr& directory, const std::vector<Connection>& chosen, bool addList,
                               bool enableControlButtons);
// Packs the text with the password (empty: without one) and replaces path
// atomically with a 0600 file. False when packing or writing fails; no clear
// text reaches the disk either way.
bool WriteConnectionList(const std::string& path, const plat::IniFile& ini, const std::string& password);

// The folder of the export dialogs: the setting when set, else
// <data folder>/<subfolder>, created when missing.
std::string ExportFolder(const char* settingName, const char* subfolder);

} // namespace exportlist
