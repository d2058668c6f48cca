/*
 * Keeps hosts and groups in two lists of owned entries, which outside monitoring mode are loaded
 * at construction and saved at destruction. Loading prefers a waiting connection list file, which
 * stands in for the stored entries or, with AddList set, adds to them; otherwise the database, the
 * registry and the legacy list are read. EnableControlButtons decides whether SaveEntries writes
 * anything. Saving starts with the hosts, and the older host stores and list files are deleted
 * only once the database holds them. Operations call each other while holding one lock, so it must
 * let the same thread enter again.
 */
#include "client/directory/ConnectionEntryMngr.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include <sys/stat.h>

#include "client/core/CryptString.h"
#include "client/core/LogFile.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/AccessCode.h"
#include "client/directory/DirectorySettings.h"
#include "client/directory/HostDB.h"
#include "client/directory/ListFolders.h"
#include "client/directory/ZipCompressor.h"
#include "platform/file/File.h"
#include "platform/file/FileException.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"
#include "platform/ini/IniFile.h"

namespace {

constexpr const char* kConnectionListPattern = "*.qcl";

// Tells a shipped list apart from a newer one put in its place.
std::string ShippedListSignature(const std::string& path) {
    // Name, size and modification time are joined, for example "site.qcl|2048|1700000000.5", so a
    // replaced file of the same name is told apart by its size or time. A file whose status cannot
    // be read gives an empty text.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    return plat::BaseNameAnySep(path) + "|" + std::to_string(status.st_size) + "|" +
           std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
}

} // namespace

CConnectionEntryMngr::CConnectionEntryMngr(bool monitoring) : m_monitoring(monitoring) {
    if (!m_monitoring) {
        LoadEntries();
    }
}

CConnectionEntryMngr::~CConnectionEntryMngr() {
    // The save must come before RemoveAll, or an empty directory would be written over the stores.
    if (!m_monitoring) {
        SaveEntries();
    }
    RemoveAll();
    RegSetBool(g_strSettingsKey, kSettingUpdatedToPort80, true);
}

// --- Loading and saving ---

void CConnectionEntryMngr::LoadStoredEntries() {
    LoadStoredHosts();
    LoadRegistryGroups();
    LoadLegacyHostList();
}

void CConnectionEntryMngr::LoadEntries() {
    Guard guard(m_lock);
    std::string list;
    for (const std::string& path : FindListFiles(kConnectionListPattern)) {
        // A shipped list whose signature equals the remembered one has been dealt with and is
        // passed over; once the file is replaced, the signatures differ and it is taken again. The
        // first list that passes is used and the search ends there.
        if (!IsShippedListFile(path) ||
            ShippedListSignature(path) !=
                RegGetString(g_strSettingsKey, kSettingImportedConnectionList, "")) {
            list = path;
            break;
        }
    }
    if (list.empty()) {
        LoadStoredEntries();
        return;
    }
    const ListImport result = ImportConnectionList(list);
    if (result == ListImport::OutOfBounds) {
        // The stored directory stands as if there were no list.
        SetListAside(list);
        LoadStoredEntries();
        return;
    }
    // DeleteConnectionListFiles compares against this path when it decides which undeletable list
    // to remember.
    m_importedList = list;
    if (result == ListImport::Unreadable) {
        // Wrong access code, damaged or foreign file: an empty directory that
        // is never saved, so the list file stays for the next start.
        EnableControlButtons = false;
    }
}

// Clears the flag that SaveEntries checks before it writes anything, and leaves the reason in the
// log.
void CConnectionEntryMngr::RefuseSaving(const char* why) {
    EnableControlButtons = false;
    g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll,
                            "Connection directory: %s; the directory is not saved in this run\n", why);
}

// Both failure results are returned before the directory is touched. LoadEntries relies on this
// when it loads the stored entries after OutOfBounds.
CConnectionEntryMngr::ListImport CConnectionEntryMngr::ImportConnectionList(const std::string& listPath) {
    // The unpacked text holds host logins and passwords in clear: it is read
    // in memory and never written to a file.
    CZipCompressor zip;
    std::vector<uint8_t> container;
    // Read access only: the program folder may be read-only.
    if (!plat::ReadFileBytes(listPath, plat::File::modeRead, CZipCompressor::kMaxUnpackedBytes * 2ull,
                             container)) {
        return ListImport::Unreadable;
    }
    std::vector<uint8_t> text;
    // Only the result 1 means that the container was unpacked; every other result is treated as an
    // unreadable list.
    if (zip.ExpandBytes(container, ReadConnectionListAccessCode(), text) != 1) {
        return ListImport::Unreadable;
    }
    const plat::IniFile ini =
        plat::IniFile::Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    // The export writes every section it counts: a count beyond the sections
    // the text holds at all was forged or cut.
    const size_t sections = ini.SectionCount();
    // With 5 sections in the text, HostEntries=5 passes and HostEntries=6 is refused. The test
    // stands before the first import because entries added earlier would remain in the directory
    // next to the stored ones.
    if (ini.GetInt("General", "HostEntries", 0) > sections || ini.GetInt("General", "GroupEntries", 0) > sections) {
        return ListImport::OutOfBounds;
    }
    // The stored entries go in first because the imports skip names already in use: on a clash the
    // stored entry stays and the imported one is dropped.
    if (ini.GetInt("General", "AddList", 0) != 0) {
        LoadStoredEntries();
    }
    ImportHostsFromIni(ini);
    ImportGroupsFromIni(ini);
    EnableControlButtons = ini.GetInt("General", "EnableControlButtons", 0) != 0;
    return ListImport::Imported;
}

void CConnectionEntryMngr::SetListAside(const std::string& listPath) {
    const std::string name = plat::BaseNameAnySep(listPath);
    // The list stays in its folder under a new ending: "site.qcl" becomes "site.qcl.refused",
    // which the search pattern "*.qcl" no longer finds.
    const std::string aside = listPath + ".refused";
    std::error_code error;
    // With the error_code form a failed rename leads to the branch below instead of throwing out
    // of the load.
    std::filesystem::rename(listPath, aside, error);
    if (!error) {
        m_loadNotice = "The connection list \"" + name +
                       "\" was refused: it counts more hosts or groups than it holds. It was set aside as \"" +
                       plat::BaseNameAnySep(aside) + "\".";
    } else {
        // A read-only program folder: remember the list so it is not read again.
        if (IsShippedListFile(listPath)) {
            RegSetString(g_strSettingsKey, kSettingImportedConnectionList, ShippedListSignature(listPath));
        }
        m_loadNotice = "The connection list \"" + name +
                       "\" was refused: it counts more hosts or groups than it holds.";
    }
    g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Connection directory: %s\n", m_loadNotice.c_str());
}

std::string CConnectionEntryMngr::TakeLoadNotice() {
    Guard guard(m_lock);
    // The text is read and cleared under one hold of the lock, so a notice is handed out once.
    return std::exchange(m_loadNotice, {});
}

void CConnectionEntryMngr::SaveEntries() {
    Guard guard(m_lock);
    if (!EnableControlButtons) {
        return;
    }
    // This result gates the deletions below. If the database write fails, the registry hosts, the
    // legacy list and the connection lists all remain as sources for the next start.
    const bool hostsSaved = SaveHostsToDatabase();
    if (hostsSaved) {
        DeleteRegistryHosts();
        DeleteLegacyHostList();
    } else {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll,
                                "Connection directory: the host database could not be saved\n");
    }
    // Groups have their own place in the registry, so they are written even when the hosts could
    // not be stored.
    SaveGroupsToRegistry();
    // A connection list is only dropped once its hosts are safely stored;
    // otherwise it is imported again at the next start.
    if (hostsSaved) {
        DeleteConnectionListFiles();
    }
}

void CConnectionEntryMngr::DeleteConnectionListFiles(const std::string& keep) {
    Guard guard(m_lock);
    for (const std::string& path : FindListFiles(kConnectionListPattern)) {
        std::error_code error;
        // Compares the files themselves and not the path texts, so keep is recognised under
        // another spelling of its path as well.
        if (!keep.empty() && std::filesystem::equivalent(path, keep, error)) {
            continue;
        }
        // Taken before the deletion, because a deleted file has no size or time left to read.
        const std::string signature = ShippedListSignature(path);
        // Only a shipped list is remembered, since LoadEntries consults the signature for shipped
        // lists alone.
        if (!plat::DeleteFile(path) && path == m_importedList && IsShippedListFile(path)) {
            RegSetString(g_strSettingsKey, kSettingImportedConnectionList, signature);
        }
    }
}

// --- Host database ---

void CConnectionEntryMngr::LoadStoredHosts() {
    Guard guard(m_lock);
    // The registry is read only when the database gave no result. A database that was read but
    // holds no hosts counts as a result, so old registry hosts do not come back after the user has
    // deleted every host.
    if (!LoadHostsFromDatabase()) {
        LoadRegistryHosts();
    }
}

bool CConnectionEntryMngr::LoadHostsFromDatabase() {
    Guard guard(m_lock);
    const std::string path = CHostDB::GetDatabasePath();
    // No value means that the load failed, while an empty vector is a readable database without
    // hosts. The two must stay distinct, because only a failure may lead to the registry fallback.
    const std::optional<std::vector<CHostDB>> rows = CHostDB::LoadAll(path);
    if (!rows) {
        // A missing database is the normal state before the first save, so it leaves saving
        // enabled.
        if (CHostDB::DatabaseExists(path)) {
            // Locked, damaged or not ours: its hosts are not in the directory,
            // so a save would replace them by what is.
            RefuseSaving("the host database exists but could not be read");
        }
        return false;
    }
    const std::string passPhrase = GetCipherPassPhrase();
    for (const CHostDB& row : *rows) {
        auto entry = std::make_unique<tagHOSTENTRY>();
        row.ToEntry(*entry, passPhrase);
        if (!entry->Name.empty()) {
            m_hosts.push_back(std::move(entry));
        }
    }
    return true;
}

bool CConnectionEntryMngr::SaveHostsToDatabase() {
    Guard guard(m_lock);
    const std::string path = CHostDB::GetDatabasePath();
    // Without a folder in the path there is no place for the database. Returning false makes
    // SaveEntries keep the older stores.
    if (plat::FolderOfAnySep(path).empty()) {
        return false;
    }
    std::vector<CHostDB> rows;
    rows.reserve(m_hosts.size());
    // The pass phrase comes from the same source as in LoadHostsFromDatabase, so that rows written
    // here can be read back there.
    const std::string passPhrase = GetCipherPassPhrase();
    for (const auto& host : m_hosts) {
        rows.push_back(CHostDB::FromEntry(*host, passPhrase));
    }
    return CHostDB::SaveAll(path, rows);
}

// --- Look-ups ---

int CConnectionEntryMngr::GetHostCount() const {
    Guard guard(m_lock);
    return static_cast<int>(m_hosts.size());
}

int CConnectionEntryMngr::GetGroupCount() const {
    Guard guard(m_lock);
    return static_cast<int>(m_groups.size());
}

tagHOSTENTRY* CConnectionEntryMngr::GetHostEntry(int position) const {
    Guard guard(m_lock);
    // Valid positions run from 0 to GetHostCount() - 1. Deleting a host moves the later ones down
    // by one, so a position must not be kept across a change of the directory.
    if (position < 0 || position >= static_cast<int>(m_hosts.size())) {
        return nullptr;
    }
    return m_hosts[static_cast<size_t>(position)].get();
}

tagGROUPENTRY* CConnectionEntryMngr::GetGroupEntry(int position) const {
    Guard guard(m_lock);
    if (position < 0 || position >= static_cast<int>(m_groups.size())) {
        return nullptr;
    }
    return m_groups[static_cast<size_t>(position)].get();
}

tagHOSTENTRY* CConnectionEntryMngr::GetHostEntryByName(const std::string& name, uint32_t key) const {
    Guard guard(m_lock);
    for (const auto& host : m_hosts) {
        // Names can repeat, as AppendHostEntry does not check them. With two hosts "A" of session
        // keys 5 and 9, key 0 gives the first, key 9 the second and key 7 none.
        if (host->Name == name && (key == 0 || host->SessionKey == key)) {
            return host.get();
        }
    }
    return nullptr;
}

tagGROUPENTRY* CConnectionEntryMngr::GetGroupEntryByName(const std::string& name) const {
    Guard guard(m_lock);
    for (const auto& group : m_groups) {
        if (group->Name == name) {
            return group.get();
        }
    }
    return nullptr;
}

tagCAMERAENTRY* CConnectionEntryMngr::GetGroupCamera(const tagGROUPENTRY* group, int position) const {
    Guard guard(m_lock);
    // A null group is accepted, so the result of GetGroupEntryByName can be passed on without a
    // test.
    if (!group || position < 0 || position >= static_cast<int>(group->Cells.size())) {
        return nullptr;
    }
    return group->Cells[static_cast<size_t>(position)].get();
}

tagCAMERAENTRY* CConnectionEntryMngr::GetMonitorCamera(const tagMONITORENTRY* monitor, int position) const {
    Guard guard(m_lock);
    if (!monitor || position < 0 || position >= static_cast<int>(monitor->Cells.size())) {
        return nullptr;
    }
    return monitor->Cells[static_cast<size_t>(position)].get();
}

tagMONITORENTRY* CConnectionEntryMngr::GetGroupMonitor(const tagGROUPENTRY* group, int monitorNumber) const {
    Guard guard(m_lock);
    // Numbers count from 1 while the vector counts from 0: with two monitors, number 2 reads index
    // 1, and numbers 0 and 3 give null.
    if (!group || monitorNumber < 1 || monitorNumber > static_cast<int>(group->Monitors.size())) {
        return nullptr;
    }
    return group->Monitors[static_cast<size_t>(monitorNumber - 1)].get();
}

bool CConnectionEntryMngr::IsEntryNameUsed(const std::string& name) const {
    Guard guard(m_lock);
    // Both look-ups run under one hold of the lock, so no entry can be added between them.
    return GetHostEntryByName(name, 0) != nullptr || GetGroupEntryByName(name) != nullptr;
}

bool CConnectionEntryMngr::GroupHasHost(const tagGROUPENTRY* group, const std::string& hostName) const {
    Guard guard(m_lock);
    if (!group) {
        return false;
    }
    return std::any_of(group->Cells.begin(), group->Cells.end(),
                       [&](const auto& cell) { return cell->HostName == hostName; });
}

// --- Changes ---

tagHOSTENTRY* CConnectionEntryMngr::AppendHostEntry(std::unique_ptr<tagHOSTENTRY> entry) {
    Guard guard(m_lock);
    if (!entry) {
        return nullptr;
    }
    m_hosts.push_back(std::move(entry));
    return m_hosts.back().get();
}

tagGROUPENTRY* CConnectionEntryMngr::AppendGroupEntry(std::unique_ptr<tagGROUPENTRY> entry) {
    Guard guard(m_lock);
    if (!entry) {
        return nullptr;
    }
    m_groups.push_back(std::move(entry));
    return m_groups.back().get();
}

// One call removes at most one entry, and a host hides a group of the same name. Group cells that
// name the deleted host stay as they are.
void CConnectionEntryMngr::DeleteEntry(const std::string& name) {
    Guard guard(m_lock);
    const auto host =
        std::find_if(m_hosts.begin(), m_hosts.end(), [&](const auto& h) { return h->Name == name; });
    if (host != m_hosts.end()) {
        m_hosts.erase(host);
        return;
    }
    const auto group =
        std::find_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g->Name == name; });
    if (group != m_groups.end()) {
        ClearGroup(group->get());
        m_groups.erase(group);
    }
}

void CConnectionEntryMngr::RemoveAll() {
    Guard guard(m_lock);
    m_hosts.clear();
    for (auto& group : m_groups) {
        ClearGroup(group.get());
    }
    m_groups.clear();
}

// Empties the group but keeps the group itself with its name and view. Pointers obtained earlier
// from GetGroupCamera and GetGroupMonitor for this group are dangling afterwards.
void CConnectionEntryMngr::ClearGroup(tagGROUPENTRY* group) {
    Guard guard(m_lock);
    if (!group) {
        return;
    }
    group->Cells.clear();
    for (auto& monitor : group->Monitors) {
        ClearMonitorCells(monitor.get());
    }
    group->Monitors.clear();
}

void CConnectionEntryMngr::ClearGroupCells(tagGROUPENTRY* group) {
    Guard guard(m_lock);
    if (group) {
        group->Cells.clear();
    }
}

void CConnectionEntryMngr::ClearMonitorCells(tagMONITORENTRY* monitor) {
    Guard guard(m_lock);
    if (monitor) {
        monitor->Cells.clear();
    }
}

// Cells are added behind those the target already has, so ClearGroupCells comes first when the
// target must match the source. Source and target must differ: push_back into the vector being
// walked would invalidate the loop's iterators.
void CConnectionEntryMngr::CopyGroup(tagGROUPENTRY* target, const tagGROUPENTRY* source) {
    Guard guard(m_lock);
    if (!target || !source || target == source) {
        return;
    }
    target->Name = source->Name;
    target->CameraView = source->CameraView;
    target->AdjustView = source->AdjustView;
    for (const auto& cell : source->Cells) {
        target->Cells.push_back(std::make_unique<tagCAMERAENTRY>(*cell));
    }
}

void CConnectionEntryMngr::ResetHostCameras(tagHOSTENTRY* host) {
    Guard guard(m_lock);
    if (!host) {
        return;
    }
    // Each record is overwritten in place with its default values, so the camera numbers keep
    // their meaning as indexes.
    for (HostCameraRecord& record : host->Cameras) {
        record = HostCameraRecord{};
    }
}

void CConnectionEntryMngr::ResetRetryCount(const std::string& name) {
    Guard guard(m_lock);
    if (tagHOSTENTRY* host = GetHostEntryByName(name, 0)) {
        host->RetryCount = 0;
    }
}

void CConnectionEntryMngr::ClearReconnectFlag() {
    Guard guard(m_lock);
    for (auto& host : m_hosts) {
        host->bReconnect = 0;
    }
}

bool CConnectionEntryMngr::WithHostEntry(const std::string& name, uint32_t key,
                                         const std::function<void(tagHOSTENTRY&)>& change) {
    // The lock is held from the look-up to the end of the change, so no other thread can delete
    // the entry in between. For the same reason the callback must not keep the reference it is
    // given.
    Guard guard(m_lock);
    tagHOSTENTRY* host = GetHostEntryByName(name, key);
    if (host == nullptr) {
        return false;
    }
    change(*host);
    return true;
}

bool CConnectionEntryMngr::StoreHostCameraRecord(const std::string& hostName, int camera,
                                                 const HostCameraRecord& record) {
    // The number indexes the array directly, so it is tested before use; kCameraRecords itself is
    // already one too many.
    if (camera < 0 || camera >= tagHOSTENTRY::kCameraRecords) {
        return false;
    }
    return WithHostEntry(hostName, 0, [&](tagHOSTENTRY& host) { host.Cameras[camera] = record; });
}

// Names are returned instead of pointers, so the caller can act on them after the lock is
// released.
std::vector<std::string> CConnectionEntryMngr::TakeDueReconnects(uint64_t nowMs) {
    Guard guard(m_lock);
    std::vector<std::string> due;
    for (auto& host : m_hosts) {
        // The comparison is strict: with NextRetryTick 5000, a host is not due at 5000 but is at
        // 5001, and its tick then becomes 5001. With the flag cleared, a second call does not
        // report the host again until the flag is set anew.
        if (host->bReconnect && nowMs > host->NextRetryTick) {
            host->bReconnect = 0;
            host->NextRetryTick = nowMs;
            due.push_back(host->Name);
        }
    }
    return due;
}

// The view is not owned and must stay alive while it is set here; null switches off the calls that
// AddHostEntry makes to it.
void CConnectionEntryMngr::SetMainView(IDirectoryMainView* mainView) {
    Guard guard(m_lock);
    m_mainView = mainView;
}

void CConnectionEntryMngr::AddHostEntry(uint32_t sessionKey, const std::string& login,
                                        const std::string& password, const std::string& address,
                                        uint32_t port, bool dynamicIP, bool auxFlag, bool sendAudio,
                                        bool holePunching) {
    Guard guard(m_lock);
    // All pointers to earlier entries are dangling from here on, and the host added below becomes
    // the only entry.
    RemoveAll();
    if (m_mainView) {
        m_mainView->LeaveMultiHostMode();
    }
    auto host = std::make_unique<tagHOSTENTRY>();
    host->Name = "Monitoring";
    host->Phone = address;
    // The login fields stay empty: the arguments are accepted and not used,
    // as callers of this entry have always had it.
    (void)login;
    (void)password;
    host->Connection = kConnectionTcpIp;
    host->IPProtocolPort = port;
    host->VCompressorID = kFourCCMjpg;
    host->Quality = 7000;
    host->KeyFrame = 10;
    host->DynamicIP = dynamicIP;
    host->SendAudio = sendAudio;
    host->bAuxFlag = auxFlag;
    host->UseTcpHolePunching = holePunching;
    host->ReceiveAudio = 1;
    host->IsUserDefinedPort = 1;
    host->StartRecord = 1;
    // GetHostEntryByName finds this host with the same key or with key 0, but not with another
    // non-zero key.
    host->SessionKey = sessionKey;
    m_hosts.push_back(std::move(host));
    // The view gets the name only after the host is in the list, so a look-up by that name already
    // succeeds.
    if (m_mainView) {
        m_mainView->SetCurrentEntryName("Monitoring");
    }
}
