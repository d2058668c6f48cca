// The exchange INI text inside connection lists: import of hosts and groups,
// export of one host or one group section.
#include "client/directory/ConnectionEntryMngr.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/DirectorySettings.h"
#include "client/directory/NumberedName.h"
#include "platform/ini/IniFile.h"

namespace {

// Cell numbers run from 0 to 63, both when cell sections are read and when they are written.
constexpr int kMaxCells = 64;

// Longest texts the import keeps.
constexpr size_t kMaxName = 49;
constexpr size_t kMaxPhone = 99;
constexpr size_t kMaxLogin = 20;
constexpr size_t kMaxPassword = 12;

// Cuts to at most maxBytes without splitting a UTF-8 character.
std::string Cut(std::string text, size_t maxBytes) {
    // Example: "aé" takes three bytes, 61 C3 A9. Cut to 2, the byte at index 2 is A9, a
    // continuation byte, so the end moves back to index 1, the lead byte C3, and only "a" remains.
    // Reading text[end] is within bounds because the text is longer than maxBytes at that point.
    if (text.size() <= maxBytes) {
        return text;
    }
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

std::string HostSection(long h) {
    return "Host" + std::to_string(h);
}
std::string GroupSection(long g) {
    return "Group" + std::to_string(g);
}
// The cell's section name repeats its group's: group 2, cell 5 gives "Group2_Camera5".
// GroupNumbers depends on this form to find the group from a cell section alone.
std::string CellSection(long g, long c) {
    return "Group" + std::to_string(g) + "_Camera" + std::to_string(c);
}

// Numbers are written as the signed 32-bit decimal they always were.
std::string Number(int64_t value) {
    // Unsigned values above 2147483647 come out negative; 4294967295 is written as "-1".
    return std::to_string(static_cast<int32_t>(value));
}

// Any non-zero value is written as "1", so a flag reads back as set whatever its stored byte was.
const char* Flag(uint8_t value) {
    return value ? "1" : "0";
}

// The numbers of the sections "<prefix><n>" that the text really holds, n
// below the count from [General], in rising order. Only the canonical
// spelling counts ("Host01" is not the section "Host1" the reader asks for).
// Iterating these, not 0 .. count-1, keeps a forged count from making the
// reader spin: a number without its section reads as an entry of defaults,
// which the import discards anyway.
std::vector<long> HostNumbers(const plat::IniFile& ini) {
    const uint32_t count = ini.GetInt("General", "HostEntries", 0);
    std::vector<long> numbers;
    ini.ForEachSectionName([&](std::string_view name) {
        const long h = NumberedName(name, "Host");
        // The sign is tested before the cast, which would turn a negative number into a large
        // unsigned one. With a count of 3, "Host2" and "host2" are taken and "Host3" is not.
        // Letter case is ignored, the spelling of the number is not.
        if (h >= 0 && static_cast<uint32_t>(h) < count && plat::EqualsNoCase(name, HostSection(h))) {
            numbers.push_back(h);
        }
    });
    std::sort(numbers.begin(), numbers.end());
    // unique removes only neighbouring duplicates, so it needs the sort before it. Names that
    // differ only in case give the same number and must lead to one read.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// The groups the text holds sections of (the group's own or its cells'), each
// with the cell numbers whose sections are there, both in rising order.
std::map<long, std::vector<long>> GroupNumbers(const plat::IniFile& ini) {
    const uint32_t count = ini.GetInt("General", "GroupEntries", 0);
    std::map<long, std::vector<long>> groups;
    ini.ForEachSectionName([&](std::string_view name) {
        const long g = NumberedName(name, "Group", "_Camera");
        if (g < 0 || static_cast<uint32_t>(g) >= count) {
            return;
        }
        // The group is entered in the map even if no cell follows. Such a group has an empty cell
        // list, and ImportGroupsFromIni drops it for having no cells.
        std::vector<long>& cells = groups[g];
        if (plat::EqualsNoCase(name, GroupSection(g))) {
            return;
        }
        const std::string cellPrefix = GroupSection(g) + "_Camera";
        const long c = NumberedName(name, cellPrefix);
        // Rebuilding the name from both numbers and comparing it rejects other spellings such as
        // "Group1_Camera05", whose values the import would look for under "Group1_Camera5".
        if (c >= 0 && c < kMaxCells && plat::EqualsNoCase(name, CellSection(g, c))) {
            cells.push_back(c);
        }
    });
    for (auto& entry : groups) {
        std::sort(entry.second.begin(), entry.second.end());
        // A repeated number would put the same cell into the group twice, as the import makes one
        // cell for each number in the list.
        entry.second.erase(std::unique(entry.second.begin(), entry.second.end()), entry.second.end());
    }
    return groups;
}

// A missing key reads as 0 and so as false; any other number is true.
bool Flag(const plat::IniFile& ini, const std::string& section, const char* key) {
    return ini.GetInt(section, key, 0) != 0;
}

} // namespace

void CConnectionEntryMngr::ImportHostsFromIni(const std::string& iniPath) {
    // The file is read before the lock is taken, which happens in the overload called below, so
    // other threads do not wait for the disk.
    plat::IniFile ini;
    ini.Load(iniPath);
    ImportHostsFromIni(ini);
}

void CConnectionEntryMngr::ImportGroupsFromIni(const std::string& iniPath) {
    plat::IniFile ini;
    ini.Load(iniPath);
    ImportGroupsFromIni(ini);
}

void CConnectionEntryMngr::ImportHostsFromIni(const plat::IniFile& ini) {
    Guard guard(m_lock);
    // Both defaults are read once before the loop and apply only to sections that have no such
    // key.
    const std::string defaultLogin =
        RegGetString(g_strSettingsKey, kSettingImportDefaultLogin, kDefaultImportLogin);
    const std::string defaultPassword =
        RegGetString(g_strSettingsKey, kSettingImportDefaultPassword, kDefaultImportPassword);
    std::unordered_set<std::string> used = UsedNames();
    for (const long h : HostNumbers(ini)) {
        const std::string section = HostSection(h);
        // The entry already in the directory wins over an imported one of the
        // same name. Checked first: a host entry is large, and a list may
        // hold many sections that are never kept.
        std::string name = Cut(ini.GetString(section, "Name", ""), kMaxName);
        // The name is compared after being cut, in the form it will have in the directory, so two
        // longer names that share their first 49 bytes count as duplicates.
        if (name.empty() || used.count(name) != 0) {
            continue;
        }
        auto host = std::make_unique<tagHOSTENTRY>();
        host->Name = std::move(name);
        host->Phone = Cut(ini.GetString(section, "Phone", ""), kMaxPhone);
        host->Login = Cut(ini.GetString(section, "Login", defaultLogin), kMaxLogin);
        host->Password = Cut(ini.GetString(section, "Password", defaultPassword), kMaxPassword);
        host->CallMePhone = Cut(ini.GetString(section, "CallMePhone", ""), kMaxPhone);
        host->Connection = static_cast<int32_t>(ini.GetInt(section, "Connection", 0));
        host->VCompressorID = ini.GetInt(section, "VCompressorID", static_cast<int>(kFourCCVidc));
        host->KeyFrame = ini.GetInt(section, "KeyFrame", 10);
        host->IPProtocolPort = ini.GetInt(section, "IPProtocolPort", 6107);
        host->Quality = ini.GetInt(section, "Quality", 3500);
        host->CircHost = Flag(ini, section, "CircHost");
        host->LineCorrection = Flag(ini, section, "LineCorrection");
        host->DynamicIP = Flag(ini, section, "DynamicIP");
        host->ReceiveAudio = Flag(ini, section, "ReceiveAudio");
        host->SendAudio = Flag(ini, section, "SendAudio");
        host->StartRecord = Flag(ini, section, "StartRecord");
        host->IsUserDefinedPort = Flag(ini, section, "IsUserDefinedPort");
        host->CallMe = Flag(ini, section, "CallMe");
        host->UseTcpHolePunching = Flag(ini, section, "UseTcpHolePunching");
        // Adding the name at once makes a later section of the same list with this name a
        // duplicate too, so the lowest section number wins.
        used.insert(host->Name);
        m_hosts.push_back(std::move(host));
    }
}

void CConnectionEntryMngr::ImportGroupsFromIni(const plat::IniFile& ini) {
    Guard guard(m_lock);
    // ImportConnectionList imports the hosts before the groups, so these names include the hosts
    // just added and a group cannot take the name of one of them.
    std::unordered_set<std::string> used = UsedNames();
    for (const auto& [g, cellNumbers] : GroupNumbers(ini)) {
        const std::string section = GroupSection(g);
        std::string name = Cut(ini.GetString(section, "Name", ""), kMaxName);
        if (used.count(name) != 0) {
            continue;
        }
        auto group = std::make_unique<tagGROUPENTRY>();
        group->Name = std::move(name);
        group->CameraView = static_cast<int32_t>(ini.GetInt(section, "CameraView", 4));
        group->AdjustView = Flag(ini, section, "AdjustView");
        // CameraView limits which cells are read: 4 admits cells 0 to 3, 100 is held to 64 cells,
        // and a negative value admits none. The group itself keeps the number as it was read.
        const long cells = std::clamp<long>(group->CameraView, 0, kMaxCells);
        for (const long c : cellNumbers) {
            // The numbers are in rising order, so the first one beyond the limit ends the search.
            if (c >= cells) {
                break;
            }
            const std::string cellSection = CellSection(g, c);
            auto cell = std::make_unique<tagCAMERAENTRY>();
            cell->CameraName = Cut(ini.GetString(cellSection, "CameraName", ""), kMaxName);
            cell->HostName = Cut(ini.GetString(cellSection, "HostName", ""), kMaxName);
            cell->Index = static_cast<int32_t>(ini.GetInt(cellSection, "Index", -1));
            cell->ID = static_cast<int32_t>(ini.GetInt(cellSection, "ID", -1));
            // An Index of -1, which is also the value of a missing key, marks an unused cell.
            // Skipped cells leave no gap: if sections 0 and 2 are used and 1 is not, they end up
            // at positions 0 and 1 of Cells.
            if (cell->Index != -1) {
                group->Cells.push_back(std::move(cell));
            }
        }
        // A group without a used cell is dropped, and its name stays free for a later group of the
        // list.
        if (!group->Cells.empty()) {
            used.insert(group->Name);
            m_groups.push_back(std::move(group));
        }
    }
}

// Takes no lock itself, so the caller must hold it, as both imports do. The names are copies, so
// the set stays usable while the lists grow, but it does not follow them: the imports add each new
// name themselves.
std::unordered_set<std::string> CConnectionEntryMngr::UsedNames() const {
    std::unordered_set<std::string> names;
    for (const auto& host : m_hosts) {
        names.insert(host->Name);
    }
    for (const auto& group : m_groups) {
        names.insert(group->Name);
    }
    return names;
}

void CConnectionEntryMngr::ExportHostsToIni(const std::string& iniPath, const tagHOSTENTRY* host,
                                            long section) {
    // The file is loaded first so that the sections already in it survive, since saving writes the
    // whole text back. Exporting several hosts into one file therefore works by calling this with
    // a different section number for each.
    plat::IniFile ini;
    ini.Load(iniPath);
    ExportHostsToIni(ini, host, section);
    ini.Save(iniPath);
}

void CConnectionEntryMngr::ExportGroupToIni(const std::string& iniPath, const tagGROUPENTRY* group,
                                            long section) {
    plat::IniFile ini;
    ini.Load(iniPath);
    ExportGroupToIni(ini, group, section);
    ini.Save(iniPath);
}

// Writes one section and leaves the counts in [General] alone. The import ignores a section whose
// number is not below HostEntries, so that count has to be written as well.
void CConnectionEntryMngr::ExportHostsToIni(plat::IniFile& ini, const tagHOSTENTRY* host, long section) {
    Guard guard(m_lock);
    if (!host) {
        return;
    }
    const std::string name = HostSection(section);
    ini.SetValue(name, "Name", host->Name);
    ini.SetValue(name, "Phone", host->Phone);
    ini.SetValue(name, "Login", host->Login);
    // The text carries the password in clear, so the result needs the protection of the container
    // around it.
    ini.SetValue(name, "Password", host->Password);
    ini.SetValue(name, "CallMePhone", host->CallMePhone);
    ini.SetValue(name, "Connection", Number(host->Connection));
    ini.SetValue(name, "VCompressorID", Number(host->VCompressorID));
    ini.SetValue(name, "KeyFrame", Number(host->KeyFrame));
    ini.SetValue(name, "IPProtocolPort", Number(host->IPProtocolPort));
    ini.SetValue(name, "Quality", Number(host->Quality));
    ini.SetValue(name, "CircHost", Flag(host->CircHost));
    ini.SetValue(name, "LineCorrection", Flag(host->LineCorrection));
    ini.SetValue(name, "DynamicIP", Flag(host->DynamicIP));
    ini.SetValue(name, "ReceiveAudio", Flag(host->ReceiveAudio));
    ini.SetValue(name, "SendAudio", Flag(host->SendAudio));
    ini.SetValue(name, "StartRecord", Flag(host->StartRecord));
    ini.SetValue(name, "IsUserDefinedPort", Flag(host->IsUserDefinedPort));
    ini.SetValue(name, "CallMe", Flag(host->CallMe));
    ini.SetValue(name, "UseTcpHolePunching", Flag(host->UseTcpHolePunching));
}

void CConnectionEntryMngr::ExportGroupToIni(plat::IniFile& ini, const tagGROUPENTRY* group, long section) {
    Guard guard(m_lock);
    if (!group) {
        return;
    }
    const std::string name = GroupSection(section);
    ini.SetValue(name, "Name", group->Name);
    ini.SetValue(name, "CameraView", Number(group->CameraView));
    ini.SetValue(name, "AdjustView", Flag(group->AdjustView));
    // All 64 cell sections are cleared first. Otherwise a group of 4 cells written over one of 9
    // would leave the old cells 4 to 8 in the text.
    for (long c = 0; c < kMaxCells; ++c) {
        ini.ReplaceSection(CellSection(section, c), {});
    }
    // The smaller of view size and cell count is used: a view of 9 with 4 cells writes 4 and does
    // not read past the vector, and a view of 4 with 6 cells also writes 4, as the import would
    // ignore the others.
    const long cells = std::min<long>(std::clamp<long>(group->CameraView, 0, kMaxCells),
                                      static_cast<long>(group->Cells.size()));
    for (long c = 0; c < cells; ++c) {
        const tagCAMERAENTRY& cell = *group->Cells[static_cast<size_t>(c)];
        const std::string cellSection = CellSection(section, c);
        ini.SetValue(cellSection, "CameraName", cell.CameraName);
        ini.SetValue(cellSection, "HostName", cell.HostName);
        ini.SetValue(cellSection, "Index", Number(cell.Index));
        ini.SetValue(cellSection, "ID", Number(cell.ID));
    }
}
