// The registry stores of the directory: groups with their cells and extra
// monitors, and the two older host forms that are read to carry an
// installation over.
#include "client/directory/ConnectionEntryMngr.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "client/core/CryptString.h"
#include "client/core/LogFile.h"
#include "client/core/Monitors.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/DirectorySettings.h"
#include "client/directory/NumberedName.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/registry/RegBatch.h"
#include "platform/registry/Registry.h"

namespace {

// A layout has at most 64 tiles; no cell key beyond them is kept.
constexpr int kMaxCells = 64;
// The oldest list has no count; its slots are found from its value names.
constexpr long kMaxLegacyHosts = 1024;

// The pattern's numbers are all long; the settings key comes first.
template <typename... Numbers> std::string Format(const char* pattern, Numbers... numbers) {
    // The %ld conversions take long only; an int passed in its place would be undefined behaviour
    // in snprintf, so such a call fails to compile instead. The settings key goes in front with no
    // separator added, and a path must fit in 511 characters, as snprintf cuts a longer one.
    static_assert((std::is_same_v<Numbers, long> && ...));
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), pattern, g_strSettingsKey.c_str(), numbers...);
    return buffer;
}

std::string GroupKey(long g) {
    return Format("%sGROUPS\\Group%ld", g);
}
// Cell keys lie below their group's key: group 2, cell 5 gives GROUPS\Group2\Camera5. Load and
// save both build their paths here, so a change of the pattern would leave the stored cells
// unread.
std::string GroupCellKey(long g, long c) {
    return Format("%sGROUPS\\Group%ld\\Camera%ld", g, c);
}
// Monitor numbers start at 1; the loops that load and save them never use 0.
std::string MonitorKey(long g, long m) {
    return Format("%sGROUPS\\Group%ld\\Monitor%ld", g, m);
}
std::string MonitorCellKey(long g, long m, long c) {
    return Format("%sGROUPS\\Group%ld\\Monitor%ld\\Camera%ld", g, m, c);
}
std::string HostKey(long h) {
    return Format("%sHOSTS\\Host%ld", h);
}
std::string LegacyListKey() {
    return g_strSettingsKey + "Hosts";
}
// The oldest list keeps the fields of all its hosts as values of a single key, told apart by the
// number at the end: the phone of host 3 is the value "Phone3".
std::string Numbered(const char* name, long n) {
    return std::string(name) + std::to_string(n);
}

// The count starts at 0, so if the call leaves it alone the monitor loops, which run from 1 to
// below the count, do nothing.
uint32_t DisplayCount() {
    uint32_t count = 0;
    CountAttachedDisplays(&count);
    return count;
}

// Brings a stored or edited view size into 0 to 64 before it bounds a loop: -3 gives 0, 9 stays 9
// and 500 gives 64.
int CellLimit(int32_t cameraView) {
    return std::min<int32_t>(std::max<int32_t>(cameraView, 0), kMaxCells);
}

// Key paths of the batch are below the root; the settings key leads them.
void WriteCell(plat::RegBatch& batch, const std::string& key, const tagCAMERAENTRY& cell) {
    batch.SetString(key, "CameraName", cell.CameraName);
    batch.SetString(key, "HostName", cell.HostName);
    // Index and ID are signed, while the registry number is an unsigned 32-bit one: -1 goes in as
    // 0xFFFFFFFF.
    batch.SetDword(key, "Index", static_cast<uint32_t>(cell.Index));
    batch.SetDword(key, "ID", static_cast<uint32_t>(cell.ID));
}

// Queues the removal of all 64 possible cell keys, whatever the present view size. It has to come
// before the WriteCell calls for the same group or monitor, or it would take the new cells away.
// Without it a group that went from 9 cells to 4 would leave Camera4 to Camera8 behind, and they
// would come back once the view grew again.
void DeleteCellKeys(plat::RegBatch& batch, const std::function<std::string(long)>& cellKey) {
    for (long c = 0; c < kMaxCells; ++c) {
        batch.DeleteTree(cellKey(c));
    }
}

// The numbers n of the sub-keys "<prefix><n>" of keyPath, in both roots.
std::vector<long> NumberedSubKeys(plat::RegRoot root, const std::string& keyPath, std::string_view prefix) {
    std::vector<long> numbers;
    plat::RegKey key;
    // A key that cannot be opened counts as one without sub-keys, which is the normal case for a
    // root that was never written.
    if (plat::RegOpenKeyEx(root, keyPath, key, plat::KEY_READ) != plat::ERROR_SUCCESS) {
        return numbers;
    }
    std::string name;
    for (uint32_t i = 0; plat::RegEnumKeyEx(key, i, name) == plat::ERROR_SUCCESS; ++i) {
        // A negative result marks a name that does not have the wanted form; such sub-keys are
        // passed over.
        if (const long n = NumberedName(name, prefix); n >= 0) {
            numbers.push_back(n);
        }
    }
    return numbers;
}

// A stored count, but no further than the highest numbered key that is really
// there in either root: a damaged count must not make start-up spin.
long KeyBound(long count, const std::string& keyPath, std::string_view prefix) {
    // Starting at -1 makes the bound 0 when no numbered key exists. With Group0 to Group5 present,
    // a stored count of 4000000 comes down to 6, while a count of 3 stays 3 and leaves the higher
    // keys unread. Gaps in the numbering are not closed, so callers must cope with numbers that
    // have no key.
    long highest = -1;
    for (const plat::RegRoot root : {plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE}) {
        for (const long n : NumberedSubKeys(root, keyPath, prefix)) {
            highest = std::max(highest, n);
        }
    }
    return std::min(count, highest + 1);
}

void LogRegistryFailure(const char* what, long error) {
    g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Connection directory: %s failed (registry error %ld)\n",
                            what, error);
}

// An Index of -1 stands for "no cell stored here" and is what a missing key yields, so callers
// must test it before they keep the cell. The default names alone never make a cell count as
// present.
std::unique_ptr<tagCAMERAENTRY> ReadCell(const std::string& key, const std::string& defaultCameraName,
                                         const std::string& defaultHostName) {
    auto cell = std::make_unique<tagCAMERAENTRY>();
    cell->CameraName = RegGetString(key, "CameraName", defaultCameraName.c_str());
    cell->HostName = RegGetString(key, "HostName", defaultHostName.c_str());
    cell->Index = RegGetInt(key, "Index", -1);
    cell->ID = RegGetInt(key, "ID", -1);
    return cell;
}

// The first four bytes of a binary value as a little-endian number; the
// default when the value cannot be read.
uint32_t ReadBinaryNumber(const std::string& key, const std::string& valueName, uint32_t defaultValue) {
    // The buffer is zeroed first, so bytes that the read does not fill count as zero. The bytes AC
    // 0D 00 00 give 0x0DAC, which is 3500.
    uint8_t buffer[256] = {};
    if (!RegGetBinary(key, valueName.c_str(), buffer, sizeof(buffer))) {
        return defaultValue;
    }
    return plat::LoadU32(buffer);
}

// One past the highest n of the "Name<n>" values of the oldest list, in
// either root.
long LegacyHostBound(std::vector<plat::RegRoot>& rootsWithList) {
    // Besides the bound, this records the roots whose list key has at least one value;
    // DeleteLegacyHostList later works from that record alone. With Name0 and Name7 present the
    // bound is 8, and the loader drops the slots between them for their empty names.
    long bound = 0;
    for (const plat::RegRoot root : {plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE}) {
        plat::RegKey key;
        if (plat::RegOpenKeyEx(root, LegacyListKey(), key, plat::KEY_READ) != plat::ERROR_SUCCESS) {
            continue;
        }
        uint32_t values = 0;
        // The search keeps a root from being entered twice when the list is loaded more than once.
        if (plat::RegQueryInfoKey(key, nullptr, &values) == plat::ERROR_SUCCESS && values > 0 &&
            std::find(rootsWithList.begin(), rootsWithList.end(), root) == rootsWithList.end()) {
            rootsWithList.push_back(root);
        }
        std::string name;
        for (uint32_t i = 0; plat::RegEnumValue(key, i, name) == plat::ERROR_SUCCESS; ++i) {
            // Only "Name" followed by one to four digits passes. That keeps std::stol from
            // throwing, since there is always a digit to read and 9999 is the largest number it
            // can meet.
            if (name.size() <= 4 || name.size() > 8 || name.compare(0, 4, "Name") != 0 ||
                name.find_first_not_of("0123456789", 4) != std::string::npos) {
                continue;
            }
            const long n = std::stol(name.substr(4));
            // A slot number from 1024 up is ignored rather than clamped, so a stray Name9999 does
            // not stretch the loop.
            if (n < kMaxLegacyHosts) {
                bound = std::max(bound, n + 1);
            }
        }
    }
    return bound;
}

} // namespace

// Appends to m_hosts without clearing it, so a second call would add the same hosts again. The
// number of slots comes from "Entries", cut down by KeyBound to the keys that exist.
void CConnectionEntryMngr::LoadRegistryHosts() {
    Guard guard(m_lock);
    const std::string& k = g_strSettingsKey;
    const long entries = KeyBound(RegGetInt(k, "Entries", 0), k + "HOSTS", "Host");
    // One flag beside the host keys covers the whole set: either each login and password is read
    // as an encrypted string or each is read as plain text.
    const bool encrypted = RegGetBool(k, "Encrypted", false);
    for (long h = 0; h < entries; ++h) {
        const std::string key = HostKey(h);
        auto host = std::make_unique<tagHOSTENTRY>();
        host->Name = RegGetString(key, "Name", "");
        host->Phone = RegGetString(key, "Phone", "");
        if (encrypted) {
            host->Login = RegGetCryptString(key, "Login", "");
            host->Password = RegGetCryptString(key, "Password", "");
        } else {
            host->Login = RegGetString(key, "Login", "");
            host->Password = RegGetString(key, "Password", "");
        }
        host->DialUpHostID = RegGetString(key, "DialUpHostID", "");
        host->CallMePhone = RegGetString(key, "CallMePhone", "");
        host->Connection = RegGetInt(key, "Connection", 0);
        host->VCompressorID = RegGetDword(key, "VCompressorID", kFourCCVidc);
        host->Quality = RegGetDword(key, "Quality", 3500);
        host->KeyFrame = RegGetDword(key, "KeyFrame", 10);
        host->IPProtocolPort = RegGetDword(key, "IPProtocolPort", 6107);
        host->CircHost = RegGetBool(key, "CircHost", false);
        host->LineCorrection = RegGetBool(key, "LineCorrection", false);
        host->DynamicIP = RegGetBool(key, "DynamicIP", false);
        host->ReceiveAudio = RegGetBool(key, "ReceiveAudio", false);
        host->SendAudio = RegGetBool(key, "SendAudio", false);
        host->StartRecord = RegGetBool(key, "StartRecord", false);
        host->IsUserDefinedPort = RegGetBool(key, "IsUserDefinedPort", true);
        host->CallMe = RegGetBool(key, "CallMe", false);
        host->UseTcpHolePunching = RegGetBool(key, "UseTcpHolePunching", false);
        // A slot without a name is dropped here, which also takes care of gaps in the numbering,
        // where each field would have come from its default.
        if (!host->Name.empty()) {
            m_hosts.push_back(std::move(host));
        }
    }
}

// Goes by the sub-keys really present and not by "Entries", so hosts numbered beyond the count are
// removed too. "Entries" itself stays, but once the keys are gone KeyBound makes it 0 and
// LoadRegistryHosts finds nothing.
void CConnectionEntryMngr::DeleteRegistryHosts() {
    Guard guard(m_lock);
    // The hosts are in the database now; their old keys may hold logins and
    // passwords in clear, in either root.
    const std::string hosts = g_strSettingsKey + "HOSTS";
    for (const plat::RegRoot root : {plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE}) {
        plat::RegBatch batch(root);
        for (const long h : NumberedSubKeys(root, hosts, "Host")) {
            batch.DeleteTree(HostKey(h));
        }
        // Each root has its own batch and its own result, so a failure in one is logged and does
        // not keep the other from being tried.
        if (const long rc = batch.Commit(); rc != plat::ERROR_SUCCESS) {
            LogRegistryFailure("deleting the old host keys", rc);
        }
    }
}

// Has to run before DeleteLegacyHostList, because the bound search here is what fills
// m_legacyListRoots. Like the newer form, it appends to m_hosts and drops slots without a name.
void CConnectionEntryMngr::LoadLegacyHostList() {
    Guard guard(m_lock);
    const std::string key = LegacyListKey();
    const std::string defaultLogin =
        RegGetString(g_strSettingsKey, kSettingImportDefaultLogin, kDefaultImportLogin);
    const long bound = LegacyHostBound(m_legacyListRoots);
    for (long n = 0; n < bound; ++n) {
        auto host = std::make_unique<tagHOSTENTRY>();
        host->Name = RegGetString(key, Numbered("Name", n).c_str(), "");
        host->Phone = RegGetString(key, Numbered("Phone", n).c_str(), "");
        // A host stored without a login gets the import default from the settings; the password
        // has no such fallback and stays empty.
        host->Login = RegGetString(key, Numbered("Login", n).c_str(), defaultLogin.c_str());
        host->Password = RegGetString(key, Numbered("Password", n).c_str(), "");
        host->DialUpHostID = RegGetString(key, Numbered("DialUpHostID", n).c_str(), "");
        host->Connection = RegGetInt(key, Numbered("Connection", n).c_str(), 0);
        host->VCompressorID = RegGetDword(key, Numbered("VideoCompressorID", n).c_str(), kFourCCVidc);
        // In this form Quality and KeyFrame are binary values and not registry numbers, hence the
        // separate reader with the same defaults as the newer form.
        host->Quality = ReadBinaryNumber(key, Numbered("Quality", n), 3500);
        host->KeyFrame = ReadBinaryNumber(key, Numbered("KeyFrame", n), 10);
        host->CircHost = RegGetBool(key, Numbered("CircHost", n).c_str(), false);
        host->LineCorrection = RegGetBool(key, Numbered("LineCorrection", n).c_str(), false);
        host->DynamicIP = RegGetBool(key, Numbered("DynamicIP", n).c_str(), false);
        if (!host->Name.empty()) {
            m_hosts.push_back(std::move(host));
        }
    }
}

void CConnectionEntryMngr::DeleteLegacyHostList() {
    Guard guard(m_lock);
    // Its values go, from every root it was read from; the key itself stays.
    for (const plat::RegRoot root : m_legacyListRoots) {
        plat::RegKey key;
        if (plat::RegOpenKeyEx(root, LegacyListKey(), key, plat::KEY_READ) != plat::ERROR_SUCCESS) {
            continue;
        }
        plat::RegBatch batch(root);
        std::string name;
        // The deletions are gathered in the batch and committed after the loop. Deleting while
        // enumerating would shift the indexes and skip values.
        for (uint32_t i = 0; plat::RegEnumValue(key, i, name) == plat::ERROR_SUCCESS; ++i) {
            batch.DeleteValue(key.Path(), name);
        }
        if (const long rc = batch.Commit(); rc != plat::ERROR_SUCCESS) {
            LogRegistryFailure("deleting the oldest host list", rc);
        }
    }
    // With the record emptied, another call does nothing until a load has found the list again.
    m_legacyListRoots.clear();
}

// Appends to m_groups without clearing it. Each group is read with its own cells first, because
// its view size, adjust flag and cell names then serve as defaults for its monitors.
void CConnectionEntryMngr::LoadRegistryGroups() {
    Guard guard(m_lock);
    const long groupCount =
        KeyBound(RegGetInt(g_strSettingsKey, "GroupEntries", 0), g_strSettingsKey + "GROUPS", "Group");
    const uint32_t displays = DisplayCount();
    for (long g = 0; g < groupCount; ++g) {
        const std::string key = GroupKey(g);
        auto group = std::make_unique<tagGROUPENTRY>();
        group->Name = RegGetString(key, "Name", "");
        group->CameraView = RegGetInt(key, "CameraView", 4);
        group->AdjustView = RegGetBool(key, "AdjustView", false);
        for (long c = 0; c < CellLimit(group->CameraView); ++c) {
            auto cell = ReadCell(GroupCellKey(g, c), "", "");
            // Cells that were never stored are left out, so Cells can be shorter than CameraView.
            if (cell->Index != -1) {
                group->Cells.push_back(std::move(cell));
            }
        }
        // With three displays attached this reads monitors 1 and 2; with one display there are
        // none. An entry is added for each of them even if nothing is stored, so monitor m sits at
        // Monitors[m - 1], and SaveGroupsToRegistry relies on that.
        for (long m = 1; m < static_cast<long>(displays); ++m) {
            const std::string monitorKey = MonitorKey(g, m);
            auto monitor = std::make_unique<tagMONITORENTRY>();
            monitor->MonitorID = static_cast<int32_t>(m);
            monitor->CameraView = RegGetInt(monitorKey, "CameraView", group->CameraView);
            monitor->AdjustView = RegGetBool(monitorKey, "AdjustView", group->AdjustView != 0);
            for (long c = 0; c < CellLimit(monitor->CameraView); ++c) {
                const tagCAMERAENTRY* groupCell = c < static_cast<long>(group->Cells.size())
                                                      ? group->Cells[static_cast<size_t>(c)].get()
                                                      : nullptr;
                // The names fall back to those of the group's cell, but Index and ID do not. A
                // monitor cell therefore exists only if it has an Index of its own in the
                // registry.
                auto cell =
                    ReadCell(MonitorCellKey(g, m, c), groupCell ? groupCell->CameraName : std::string(),
                             groupCell ? groupCell->HostName : std::string());
                if (cell->Index != -1) {
                    monitor->Cells.push_back(std::move(cell));
                }
            }
            group->Monitors.push_back(std::move(monitor));
        }
        // A group without cells is dropped together with the monitors just read for it.
        if (!group->Cells.empty()) {
            m_groups.push_back(std::move(group));
        }
    }
}

void CConnectionEntryMngr::SaveGroupsToRegistry() {
    Guard guard(m_lock);
    const uint32_t displays = DisplayCount();
    // All of it in one batch: one rewrite of the store, and a crash leaves the
    // old groups or the new ones, never a mixture.
    auto build = [&](plat::RegRoot root) {
        // A batch belongs to one root, so the content is built anew for the second root, and only
        // when the first commit has failed.
        plat::RegBatch batch(root);
        const auto groupCount = static_cast<long>(m_groups.size());
        // The count also retires old groups: after going from 5 groups to 3, the keys Group3 and
        // Group4 remain, but the loader stops at 3.
        batch.SetDword(g_strSettingsKey, "GroupEntries", static_cast<uint32_t>(groupCount));
        for (long g = 0; g < groupCount; ++g) {
            const tagGROUPENTRY& group = *m_groups[static_cast<size_t>(g)];
            const std::string key = GroupKey(g);
            batch.SetString(key, "Name", group.Name);
            batch.SetDword(key, "CameraView", static_cast<uint32_t>(group.CameraView));
            batch.SetDword(key, "AdjustView", group.AdjustView ? 1 : 0);
            DeleteCellKeys(batch, [g](long c) { return GroupCellKey(g, c); });
            // Both limits are needed: the view size may exceed the cells held, and cells beyond
            // the view size are not written. With a view of 4 and 6 cells, the last two are lost
            // from the store.
            for (long c = 0; c < CellLimit(group.CameraView) && c < static_cast<long>(group.Cells.size());
                 ++c) {
                WriteCell(batch, GroupCellKey(g, c), *group.Cells[static_cast<size_t>(c)]);
            }
            // Only monitors of displays attached now are written. Keys of a display that is
            // unplugged are not touched, so its layout is still there when it returns.
            for (long m = 1; m < static_cast<long>(displays) && m <= static_cast<long>(group.Monitors.size());
                 ++m) {
                const tagMONITORENTRY& monitor = *group.Monitors[static_cast<size_t>(m - 1)];
                const std::string monitorKey = MonitorKey(g, m);
                batch.SetDword(monitorKey, "CameraView", static_cast<uint32_t>(monitor.CameraView));
                batch.SetDword(monitorKey, "AdjustView", monitor.AdjustView ? 1 : 0);
                batch.SetDword(monitorKey, "MonitorID", static_cast<uint32_t>(monitor.MonitorID));
                DeleteCellKeys(batch, [g, m](long c) { return MonitorCellKey(g, m, c); });
                for (long c = 0;
                     c < CellLimit(monitor.CameraView) && c < static_cast<long>(monitor.Cells.size()); ++c) {
                    WriteCell(batch, MonitorCellKey(g, m, c), *monitor.Cells[static_cast<size_t>(c)]);
                }
            }
        }
        return batch;
    };
    // The machine root first; when it cannot be written the whole save goes
    // to the user's root.
    if (build(plat::HKEY_LOCAL_MACHINE).Commit() == plat::ERROR_SUCCESS) {
        return;
    }
    if (const long rc = build(plat::HKEY_CURRENT_USER).Commit(); rc != plat::ERROR_SUCCESS) {
        LogRegistryFailure("saving the groups", rc);
    }
}
