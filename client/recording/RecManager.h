#pragma once

#include "client/recording/RecDrives.h"
#include "client/recording/RecManagerServices.h"
#include "client/recording/RecSettings.h"
#include "client/recording/Recording.h"
#include "platform/messages/MessageThread.h"
#include "platform/sync/CriticalSection.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The one object through which the program reaches local recordings: a worker
// thread that owns the list of recordings, drives the recorder and keeps the
// drives in order. Queries marked "caller holds the lock" expect Lock() held.
class CRecManager : public IRecordingOwner {
public:
    struct RECORDING_FOLDER {
        int64_t time = 0;
        std::string path;
        bool rebuild = false;
    };

    // Services of other subsystems; any may be null.
    struct Services {
        IRecorder* recorder = nullptr;
        IRecDrives* drives = nullptr;
        IRecManagerUi* ui = nullptr;
        IRecPlaybackSink* playback = nullptr;
        std::function<void(plat::UINT, plat::WPARAM, plat::LPARAM)> postToApp;
        bool viewerBuild = false; // the stand-alone player never records
    };

    CRecManager();
    ~CRecManager() override;
    CRecManager(const CRecManager&) = delete;
    CRecManager& operator=(const CRecManager&) = delete;

    void SetServices(Services services);
    RecDriveSettings& DriveSettings() { return m_settings; }

    // The recording settings. LoadSettings reads them from the store (once,
    // before the thread starts); GetSettings copies them under the lock.
    void LoadSettings(const std::string& settingsKey, const std::string& programFolder);
    bool IsSettingsLoaded() const;
    RecSettings GetSettings() const;
    // Stores the current settings; refused (false) before they were loaded,
    // so defaults never overwrite what is stored.
    bool SaveSettings(const std::string& settingsKey);
    // New settings from the wizard: the manager thread takes them between two
    // of its messages (never under a running recorder's feet) and stores
    // them; without a running thread that happens at once.
    void ChangeSettings(const RecSettings& settings, const std::string& settingsKey);
    // Told of every change of the recording settings, after it was taken (on
    // the manager's thread, or the caller's while it does not run); none: nobody.
    void SetSettingsListener(std::function<void(const RecSettings&)> listener);
    void SetRootFolderName(std::string name) { m_strRootFolder = std::move(name); }
    const std::string& GetRootFolderName() const { return m_strRootFolder; }
    IRecDrives* GetDrives() const { return m_services.drives; }

    // Starts the thread; its first work is a scan from the indexes (mode 2).
    bool StartThread();
    bool PostThreadMessage(plat::UINT message, plat::WPARAM wParam = 0, plat::LPARAM lParam = 0);
    // Waits for the thread; when it is still closing a file after timeoutMs,
    // that is logged and the wait goes on until the file is complete.
    bool WaitForThreadEnd(uint32_t timeoutMs);
    // Posts WTM_RECQUIT and waits as above.
    void Quit(uint32_t logAfterMs = 5000);
    bool IsThreadRunning() const { return m_thread.IsRunning(); }

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    plat::CriticalSection& GetLock() { return m_lock; }

    // Any thread (sessions ask for every live frame): the recorder given to
    // SetServices outlives every caller.
    bool IsRecording() const;
    bool GetScanProgress(int& percent);
    bool HasRecordings();
    bool HasRecordingsNoLock() const { return !m_recordings.empty(); }
    // Ids of the recordings in list order; look them up under the lock.
    std::vector<uint64_t> GetRecordingIds();
    // Calls f(const CRecording&) for each recording in list order, under the lock.
    template <class F> void ForEachRecording(F&& f) {
        std::lock_guard guard(m_lock);
        ForEachRecordingNoLock(f);
    }
    template <class F> void ForEachRecordingNoLock(F&& f) const {
        for (const auto& r : m_recordings) {
            f(static_cast<const CRecording&>(*r));
        }
    }
    // The list itself; the pointers are only good while the caller holds the lock.
    std::vector<CRecording*> GetRecordingsNoLock() const;
    bool GetRecordingTimes(const CRecording* recording, plat::SYSTEMTIME* start, plat::SYSTEMTIME* end);
    bool ContainsRecording(const CRecording* recording) const; // caller holds the lock
    CRecording* FindRecordingById(uint64_t recordingId) const; // caller holds the lock
    bool IsTimeRecorded(const plat::SYSTEMTIME& t);
    bool HasRecordingAt(const plat::SYSTEMTIME& t) const { return FindRecordingAt(t) != nullptr; }
    CRecording* FindRecordingAt(plat::SYSTEMTIME t) const;             // caller holds the lock
    CRecording* FindNearestRecording(const plat::SYSTEMTIME& t) const; // caller holds the lock
    void GetNearestRecordedTime(const plat::SYSTEMTIME& t, plat::SYSTEMTIME& out) const;
    CRecording* GetNextRecording(const CRecording* recording) const;
    CRecording* GetPrevRecording(const CRecording* recording) const;
    CRecording* InsertRecording(std::unique_ptr<CRecording> recording); // caller holds the lock
    // MB freed; 0 for an unknown recording or the one being written.
    uint32_t RemoveRecording(CRecording* recording, bool showMessage);
    uint32_t DeleteRecording(CRecording* recording);
    void RegisterReader(IRecReader* reader);
    void UnregisterReader(IRecReader* reader);
    void OpenCentralRecordings(long number, int scanMode);

    // IRecordingOwner
    void NotifyRemoved(uint64_t recordingId, uint64_t fileId) override;
    void PostRemovedNotices(uint64_t recordingId, uint64_t fileId) override;

    // Drives, folders and clean-up.
    void OnScan(int mode);
    void ClearAll();
    void ScanFolders(int mode);
    std::vector<RECORDING_FOLDER> FindRecordingFolders() const;
    static void MarkFoldersToRebuild(std::vector<RECORDING_FOLDER>& folders, int mode);
    void CreateRootFolders();
    int64_t GetDriveHeadroom(int entry) const;
    char ChooseDrive();
    bool CheckDriveSpace(char letter);
    bool FreeSpace(char letter, uint32_t amountMB);
    void UpdateDriveStatus(char letter);
    int GetDriveUsage(char letter) const;
    uint64_t GetDriveFreeSpace(char letter) const;
    uint64_t GetDriveTotalSpace(char letter) const;

private:
    using FileEntries = std::vector<std::unique_ptr<CRecFile>>;
    // As the public forms; the file entries of the recordings dropped go to
    // spares, and the scan takes its entries from there first: a rescan of
    // a large store reuses its entries instead of freeing and allocating
    // them all again.
    void ClearAll(FileEntries* spares);
    void ScanFolders(int mode, FileEntries* spares);
    // The start keys of m_recordings in list order (none for a recording
    // without a start), kept beside the list while a scan inserts: each
    // insert then compares numbers instead of converting every start again.
    using StartKeys = std::vector<std::optional<uint64_t>>;
    StartKeys StartKeysOfRecordings() const;                                               // caller holds the lock
    CRecording* InsertRecording(std::unique_ptr<CRecording> recording, StartKeys& keys); // caller holds the lock
    void OnThreadMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
    uint64_t LiveRecordingId() const;
    std::string LiveFolder() const;
    void SetProgress(int percent, std::optional<bool> scanning = std::nullopt);
    void TakeSettings(const RecSettings& settings, const std::string& settingsKey);
    void OnSettingsMessage();

    mutable plat::CriticalSection m_lock;
    std::vector<std::unique_ptr<CRecording>> m_recordings;
    plat::CriticalSection m_readersLock;
    std::vector<IRecReader*> m_readers;
    plat::CriticalSection m_scanLock;
    bool m_bScanning = false;
    int m_nScanProgress = 0;

    Services m_services;
    // m_services.recorder for IsRecording, which takes no lock.
    std::atomic<IRecorder*> m_recorder{nullptr};
    std::unique_ptr<IRecDrives> m_ownDrives;
    // The recording settings, under m_lock; m_settings is their drive table.
    std::mutex m_listenerLock; // guards m_settingsListener only
    std::function<void(const RecSettings&)> m_settingsListener;
    RecSettings m_recSettings;
    RecDriveSettings& m_settings = m_recSettings.drives;
    bool m_bSettingsLoaded = false;
    // Settings handed to the thread; lock order: m_pendingLock alone.
    std::mutex m_pendingLock;
    std::optional<std::pair<RecSettings, std::string>> m_pendingSettings;
    std::string m_strRootFolder = "/DEZOVODE";
    plat::MessageThread m_thread;
};

// The program's one recording manager, made on first use.
CRecManager& GetRecManager();
