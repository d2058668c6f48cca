/*
 * Carries a connection list export from the directory to a packed file. LoadConnections fills the
 * available list, and MoveConnections is the step that shifts entries between available and
 * chosen, for ApplyProfile too. Profiles travel through ParseProfile and WriteProfile, which agree
 * on sections numbered from 0 and on one password value that may be plain, protected or sealed.
 * The chosen list then goes to BuildExchangeIni, whose in-memory text WriteConnectionList packs
 * and writes. The functions share no state beyond the lists, profile and directory passed in.
 */
#include "client/directory/ConnectionListExport.h"

#include <algorithm>

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ListFolders.h"
#include "client/directory/NumberedName.h"
#include "client/directory/ZipCompressor.h"
#include "platform/crypto/DataProtection.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"
#include "platform/file/TempFile.h"

namespace exportlist {

namespace {

// Cuts on a character boundary. When text[end], the first byte dropped, is a UTF-8 continuation
// byte, the cut falls inside a character, so end steps back to that character's first byte and the
// whole character goes. A two-byte character cut at 1 byte gives an empty string.
std::string Cut(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(text.substr(0, end));
}

// Profiles are small; a bigger file is not one.
constexpr uint64_t kMaxProfileBytes = 1024 * 1024;

} // namespace

// Inserting at the front reverses the directory's order: hosts A, B and groups G, H give H, G, B,
// A.
ConnectionLists LoadConnections(const CConnectionEntryMngr& directory) {
    ConnectionLists lists;
    for (int i = 0; i < directory.GetHostCount(); ++i) {
        if (const tagHOSTENTRY* host = directory.GetHostEntry(i)) {
            lists.available.insert(lists.available.begin(), Connection{host->Name, kKindHost, false});
        }
    }
    for (int i = 0; i < directory.GetGroupCount(); ++i) {
        if (const tagGROUPENTRY* group = directory.GetGroupEntry(i)) {
            lists.available.insert(lists.available.begin(), Connection{group->Name, kKindGroup, false});
        }
    }
    return lists;
}

// The two lists must be different vectors, because to grows while from is being walked. With a and
// c selected in a, b, c and x already in to, the result is c, a, x, and b stays behind.
void MoveConnections(std::vector<Connection>& from, std::vector<Connection>& to, bool all) {
    if (all) {
        for (Connection& c : from) {
            c.selected = true;
        }
    }
    // Old selections in the target are dropped first, so afterwards only the entries that just
    // arrived are selected. This happens even when nothing moves.
    for (Connection& c : to) {
        c.selected = false;
    }
    std::vector<Connection> kept;
    for (Connection& c : from) {
        if (c.selected) {
            to.insert(to.begin(), std::move(c));
        } else {
            kept.push_back(std::move(c));
        }
    }
    from = std::move(kept);
}

// On failure profile is left as the caller passed it.
bool ReadProfile(const std::string& path, const plat::DataProtection& protection, Profile& profile) {
    std::vector<uint8_t> bytes;
    if (!plat::FileExists(path) || !plat::ReadFileBytes(path, plat::File::modeRead, kMaxProfileBytes, bytes)) {
        return false;
    }
    profile = ParseProfile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), protection);
    return true;
}

Profile ParseProfile(std::string_view text, const plat::DataProtection& protection) {
    const plat::IniFile ini = plat::IniFile::Parse(text);
    Profile profile;
    const std::string stored = ini.GetString("General", "Password", "");
    // The order of the three cases matters. A value that opens is used as plain text; one that
    // only has the protected form is kept whole, since cutting it would ruin it for the user who
    // can open it; anything else is taken as a plain password.
    if (std::optional<std::string> plain = protection.Unprotect(stored)) {
        profile.password = Cut(*plain, kMaxProfilePassword);
    } else if (plat::LooksProtected(stored)) {
        profile.sealedPassword = stored;
    } else {
        profile.password = Cut(stored, kMaxProfilePassword);
    }
    profile.enableControlButtons = ini.GetInt("General", "EnableControlButtons", 0) != 0;
    // A forged Count must not make the reader walk billions of sections.
    long highest = -1;
    for (const std::string& name : ini.SectionNames()) {
        highest = std::max(highest, NumberedName(name, "", {}));
    }
    // The count can't exceed the highest section number plus one. A Count of 1000000 with sections
    // 0 to 2 gives 3; with no numbered section highest stays -1 and the loop does not run. A
    // negative Count reads no items either.
    const long count = std::min<long>(ini.GetInt("General", "Count", 0), highest + 1);
    for (long i = 0; i < count; ++i) {
        const std::string section = std::to_string(i);
        // Gaps in the numbering are skipped, so the items close up and an item's index may differ
        // from its section number.
        if (!ini.HasSection(section)) {
            continue;
        }
        ProfileItem item;
        item.name = Cut(ini.GetString(section, "Name", ""), kMaxProfilePassword);
        item.kind = ini.GetInt(section, "GroupConnection", 0) != 0 ? kKindGroup : kKindHost;
        profile.items.push_back(std::move(item));
    }
    return profile;
}

// The password is cut before it is protected, because the protected text must stay complete to be
// opened again. Count and the section numbers both follow the items vector, which is what
// ParseProfile relies on when reading back.
bool WriteProfile(const std::string& path, const plat::DataProtection& protection, const Profile& profile) {
    plat::IniFile ini;
    const std::string password = Cut(profile.password, kMaxProfilePassword);
    if (!password.empty()) {
        // If protection fails, no Password value is set, so the plain password never reaches the
        // file; the rest of the profile is still written.
        if (std::optional<std::string> hex = protection.Protect(password)) {
            ini.SetValue("General", "Password", *hex);
        }
    } else {
        ini.SetValue("General", "Password", profile.sealedPassword);
    }
    ini.SetValue("General", "Count", std::to_string(profile.items.size()));
    ini.SetValue("General", "EnableControlButtons", profile.enableControlButtons ? "1" : "0");
    for (size_t i = 0; i < profile.items.size(); ++i) {
        const std::string section = std::to_string(i);
        ini.SetValue(section, "Name", Cut(profile.items[i].name, kMaxProfilePassword));
        ini.SetValue(section, "GroupConnection", profile.items[i].kind == kKindGroup ? "1" : "0");
    }
    return plat::AtomicWriteFile(path, ini.Text(), 0600);
}

void ApplyProfile(ConnectionLists& lists, const Profile& profile) {
    // Entries moved back arrive selected. The loop below clears them, or the first MoveConnections
    // for a profile item would take them all along.
    MoveConnections(lists.chosen, lists.available, true);
    for (Connection& c : lists.available) {
        c.selected = false;
    }
    // Names move one at a time, each to the top, so profile items A, B leave chosen as B, A. A
    // name listed twice takes a second available entry of that name if there is one. The iterator
    // is not used after the move, which rebuilds the available list.
    for (const ProfileItem& item : profile.items) {
        const auto it = std::find_if(lists.available.begin(), lists.available.end(),
                                     [&](const Connection& c) { return c.name == item.name; });
        if (it == lists.available.end()) {
            continue;
        }
        it->selected = true;
        MoveConnections(lists.available, lists.chosen);
    }
}

plat::IniFile BuildExchangeIni(CConnectionEntryMngr& directory, const std::vector<Connection>& chosen, bool addList,
                               bool enableControlButtons) {
    plat::IniFile ini;
    ini.SetValue("General", "AddList", addList ? "1" : "0");
    ini.SetValue("General", "EnableControlButtons", enableControlButtons ? "1" : "0");
    // The counters advance only when an entry is found, so the section numbers have no gaps. Hosts
    // A, B, C with B gone from the directory are exported as 0 and 1, and HostEntries becomes 2.
    // That is why the totals are set after the loop.
    long hosts = 0;
    long groups = 0;
    for (const Connection& c : chosen) {
        if (c.kind == kKindHost) {
            if (const tagHOSTENTRY* host = directory.GetHostEntryByName(c.name, 0)) {
                directory.ExportHostsToIni(ini, host, hosts++);
            }
        } else if (const tagGROUPENTRY* group = directory.GetGroupEntryByName(c.name)) {
            directory.ExportGroupToIni(ini, group, groups++);
        }
    }
    ini.SetValue("General", "HostEntries", std::to_string(hosts));
    ini.SetValue("General", "GroupEntries", std::to_string(groups));
    return ini;
}

bool WriteConnectionList(const std::string& path, const plat::IniFile& ini, const std::string& password) {
    const std::string text = ini.Text();
    std::vector<uint8_t> container;
    const CZipCompressor zip;
    // Packing works from memory to memory, so when it fails the function returns before path is
    // touched.
    if (!zip.CompressBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                           Cut(password, kMaxListPassword), container)) {
        return false;
    }
    return plat::AtomicWriteFile(path, std::span<const uint8_t>(container), 0600);
}

// Only the default folder is created here; a folder from the setting is returned as it stands.
std::string ExportFolder(const char* settingName, const char* subfolder) {
    std::string folder = RegGetString(g_strSettingsKey, settingName, "");
    if (folder.empty()) {
        folder = plat::PathJoin(ListDataFolder(), subfolder);
        plat::CreateDirectories(folder);
    }
    return folder;
}

} // namespace exportlist
