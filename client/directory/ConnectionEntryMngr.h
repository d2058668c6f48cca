#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "client/directory/GroupEntry.h"
#include "client/directory/HostEntry.h"
#include "platform/registry/RegistryTypes.h"
#include "platform/sync/CriticalSection.h"

namespace plat {
class IniFile;
}

// What the directory asks of the main view when it replaces itself by the
// single "Monitoring" host (AddHostEntry).
class IDirectoryMainView {
public:
    virtual ~IDirectoryMainView() = default;
    virtual void LeaveMultiHostMode() = 0;
    virtual void SetCurrentEntryName(const std::string& name) = 0;
};

// The connection directory of the running program: every host and group
// entry, their stores, and the look-ups by position and by name. Names are
// one case-sensitive name space for hosts and groups.
//
// One lock guards the lists and every host's camera records and reconnect
// state; every operation takes it for its whole run. A pointer from a look-up
// stays valid until the next change of the directory, which happens on the
// user-interface thread only; other threads (host sessions) reach an entry
// only through the operations that look it up and change it under the lock
// (WithHostEntry, StoreHostCameraRecord). Nothing is called out of the
// directory while the lock is held (a callback of WithHostEntry must not take
// another lock), so it comes last in every lock order.
class CConnectionEntryMngr {
public:
    // Loads the directory unless the program runs in monitoring mode.
    explicit CConnectionEntryMngr(bool monitoring = false);
    // Saves (unless monitoring), empties the directory and notes
    // "UpdatedToPort80".
    virtual ~CConnectionEntryMngr();

    CConnectionEntryMngr(const CConnectionEntryMngr&) = delete;
    CConnectionEntryMngr& operator=(const CConnectionEntryMngr&) = delete;

    // The directory may be changed and saved.
    bool EnableControlButtons = true;

    // --- Loading and saving ---
    void LoadEntries();
    void SaveEntries();

    // --- Look-ups ---
    int GetHostCount() const;
    int GetGroupCount() const;
    tagHOSTENTRY* GetHostEntry(int position) const;
    tagGROUPENTRY* GetGroupEntry(int position) const;
    // Key 0 matches any SessionKey; a non-zero key must match too.
    tagHOSTENTRY* GetHostEntryByName(const std::string& name, uint32_t key) const;
    tagGROUPENTRY* GetGroupEntryByName(const std::string& name) const;
    tagCAMERAENTRY* GetGroupCamera(const tagGROUPENTRY* group, int position) const;
    tagCAMERAENTRY* GetMonitorCamera(const tagMONITORENTRY* monitor, int position) const;
    // Monitor number 1 is the first record of the group's Monitors.
    tagMONITORENTRY* GetGroupMonitor(const tagGROUPENTRY* group, int monitorNumber) const;
    bool IsEntryNameUsed(const std::string& name) const;
    // Searches the first monitor's cells only.
    bool GroupHasHost(const tagGROUPENTRY* group, const std::string& hostName) const;

    // --- Changes ---
    // New entries go to the end of their list; the directory owns them.
    tagHOSTENTRY* AppendHostEntry(std::unique_ptr<tagHOSTENTRY> entry);
    tagGROUPENTRY* AppendGroupEntry(std::unique_ptr<tagGROUPENTRY> entry);
    // The first host of that name, else the first group of it.
    void DeleteEntry(const std::string& name);
    void RemoveAll();
    void ClearGroup(tagGROUPENTRY* group);
    void ClearGroupCells(tagGROUPENTRY* group);
    void ClearMonitorCells(tagMONITORENTRY* monitor);
    // Name, view and copies of the cells; monitors are not copied.
    void CopyGroup(tagGROUPENTRY* target, const tagGROUPENTRY* source);
    void ResetHostCameras(tagHOSTENTRY* host);
    void ResetRetryCount(const std::string& name);
    void ClearReconnectFlag();
    // Runs `change` on the host entry of that name (key 0: any key) under the
    // lock; false when there is none.
    bool WithHostEntry(const std::string& name, uint32_t key,
                       const std::function<void(tagHOSTENTRY&)>& change);
    // A session's report of one of its host's cameras (0..63) into the host
    // entry of that name; false when there is no such entry or camera.
    bool StoreHostCameraRecord(const std::string& hostName, int camera, const HostCameraRecord& record);
    // The host entries whose reconnect is due (flag set, nowMs past their next
    // retry time), in list order; each has its flag cleared and its next retry
    // time set to nowMs.
    std::vector<std::string> TakeDueReconnects(uint64_t nowMs);
    // Replaces the directory by the single host "Monitoring".
    void AddHostEntry(uint32_t sessionKey, const std::string& login, const std::string& password,
                      const std::string& address, uint32_t port, bool dynamicIP, bool auxFlag, bool sendAudio,
                      bool holePunching);
    void SetMainView(IDirectoryMainView* mainView);

    // The directory's lock, for a caller that must look up and write a host
    // entry's camera records as one step (the host session).
    plat::CriticalSection& Lock() const { return m_lock; }

    // --- Stores ---
    void LoadStoredHosts();
    bool LoadHostsFromDatabase();
    bool SaveHostsToDatabase();
    void LoadRegistryHosts();
    void DeleteRegistryHosts();
    // Reads the oldest flat list; it is deleted (DeleteLegacyHostList) only
    // after the next successful save of the hosts.
    void LoadLegacyHostList();
    void DeleteLegacyHostList();
    void LoadRegistryGroups();
    void SaveGroupsToRegistry();

    // The exchange INI text of connection lists, from a file or in memory.
    void ImportHostsFromIni(const std::string& iniPath);
    void ImportHostsFromIni(const plat::IniFile& ini);
    void ImportGroupsFromIni(const std::string& iniPath);
    void ImportGroupsFromIni(const plat::IniFile& ini);
    void ExportHostsToIni(const std::string& iniPath, const tagHOSTENTRY* host, long section);
    void ExportHostsToIni(plat::IniFile& ini, const tagHOSTENTRY* host, long section);
    void ExportGroupToIni(const std::string& iniPath, const tagGROUPENTRY* group, long section);
    void ExportGroupToIni(plat::IniFile& ini, const tagGROUPENTRY* group, long section);

    // Deletes the connection lists of the data folder and of the program
    // folder; an imported shipped list that cannot be deleted (read-only
    // program folder) is remembered, so that it is not imported over the
    // saved directory again.
    // Every connection list file but keep (none when empty).
    void DeleteConnectionListFiles(const std::string& keep = {});

    // What the operator must be told about the last load (a connection list
    // that was refused and set aside); empty when nothing. Taking it clears it.
    std::string TakeLoadNotice();

private:
    using Guard = std::lock_guard<plat::CriticalSection>;

    void LoadStoredEntries();
    enum class ListImport { Imported, Unreadable, OutOfBounds };
    ListImport ImportConnectionList(const std::string& listPath);
    // A store that exists but could not be read: nothing may be saved over
    // it in this run.
    void RefuseSaving(const char* why);
    // A list whose counts name more sections than the text holds was forged
    // or damaged: it is renamed so that the next start does not meet it again.
    void SetListAside(const std::string& listPath);
    // Names of every host and group, for the imports' duplicate check.
    std::unordered_set<std::string> UsedNames() const;

    // The connection list this run imported (empty when none).
    std::string m_importedList;
    std::string m_loadNotice;
    // Roots that held the oldest flat host list when it was read; it is
    // deleted from them once its hosts are safely saved.
    std::vector<plat::RegRoot> m_legacyListRoots;
    mutable plat::CriticalSection m_lock;
    bool m_monitoring = false;
    IDirectoryMainView* m_mainView = nullptr;
    std::vector<std::unique_ptr<tagHOSTENTRY>> m_hosts;
    std::vector<std::unique_ptr<tagGROUPENTRY>> m_groups;
};
