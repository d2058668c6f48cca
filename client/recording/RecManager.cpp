/*
 * Keeps the start-ordered list of local recordings and runs the work on them, largely through
 * messages handled one after another on a worker thread. StartThread queues a first scan, which
 * turns the dated folders on the drives into list entries; later messages start, stop and feed the
 * recorder, take new settings and tell playback about removals. When room runs short, the oldest
 * entries are shortened or deleted. m_lock guards the list and settings and must be re-entrant,
 * since OnScan holds it while ClearAll and ScanFolders take it again. Where m_readersLock is
 * needed too, it is taken after m_lock.
 */
#include "client/recording/RecManager.h"

#include "client/core/LogFile.h"
#include "client/recording/RecIndex.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"
#include "platform/sync/WaitResult.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <mutex>

namespace {

// Looks at the disk and not at parsed contents, so ScanFolders keeps a folder whose files gave no
// usable recording. The pattern alone is too wide: "00000012.kxr" counts, "copy.kxr" does not.
bool HasRecordingFiles(const std::string& folder) {
    for (const std::string& name : plat::ListFiles(folder, "*.kxr", plat::Links::Skip)) {
        if (IsRecordingFileName(name)) {
            return true;
        }
    }
    return false;
}

} // namespace

// The handler captures this, which the deleted copy operations keep valid. m_thread is the last
// member declared, so it is built after the fields its handler uses and destroyed before them.
CRecManager::CRecManager()
    : m_thread([this](plat::UINT m, plat::WPARAM w, plat::LPARAM l) { OnThreadMessage(m, w, l); }) {}

// Quit can block until the last file is closed, so destroying a manager with a running thread may
// take a while.
CRecManager::~CRecManager() {
    if (m_thread.IsRunning()) {
        Quit();
    }
}

void CRecManager::SetServices(Services services) {
    std::lock_guard guard(m_lock);
    m_services = std::move(services);
    m_recorder = m_services.recorder;
    if (!m_services.drives) {
        m_ownDrives = std::make_unique<CDriveMap>(CDriveMap::Load());
        m_services.drives = m_ownDrives.get();
    }
}

// Without an earlier SetServices call the drives are still null; passing the current services
// through it again fills in the manager's own map before the scan needs it. False means that the
// thread did not start or that the scan could not be queued.
bool CRecManager::StartThread() {
    if (!m_services.drives) {
        SetServices(m_services);
    }
    if (!m_thread.Start()) {
        return false;
    }
    return m_thread.PostThreadMessage(WTM_RECSCAN, 2, 0);
}

bool CRecManager::PostThreadMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    return m_thread.PostThreadMessage(message, wParam, lParam);
}

// Don't call this with m_lock held or from the manager's own thread. With a recorder set, the quit
// message needs that lock to stop it, and a thread that joins itself waits for its own end.
bool CRecManager::WaitForThreadEnd(uint32_t timeoutMs) {
    if (m_thread.GetThread().Join(timeoutMs)) {
        return true;
    }
    // A lost last file is lost evidence: wait for it, however long it takes.
    g_ExceptionsLog.WriteEx(
        CLogFile::kPrefixAll,
        "Recording manager still closing its file after %u ms; waiting until it is complete\n", timeoutMs);
    return m_thread.GetThread().Join(plat::INFINITE);
}

// If the message cannot be posted there is no wait, as nothing would then tell the thread to end.
void CRecManager::Quit(uint32_t logAfterMs) {
    if (m_thread.PostThreadMessage(WTM_RECQUIT, 0, 0)) {
        WaitForThreadEnd(logAfterMs);
    }
}

// Runs on the manager's thread. Recorder calls are made under m_lock, so they cannot overlap a
// scan or a deletion; the playback calls are made without taking it here.
void CRecManager::OnThreadMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    IRecorder* recorder = m_services.recorder;
    switch (message) {
    case WTM_RECSCAN:
        OnScan(static_cast<int>(wParam));
        break;
    case WTM_RECSTART:
        if (recorder) {
            std::lock_guard guard(m_lock);
            recorder->StartRecording(wParam, lParam);
        }
        break;
    case WTM_RECSTOP:
        if (recorder) {
            std::lock_guard guard(m_lock);
            recorder->StopRecording(false, lParam);
        }
        break;
    case WTM_RECFRAME:
        if (recorder && !m_services.viewerBuild) {
            std::lock_guard guard(m_lock);
            recorder->OnFrame(static_cast<int>(wParam), false);
        }
        break;
    // The order matters: the recorder stops and lets go of its encoders before WM_QUIT is posted,
    // so the message loop cannot end ahead of the last file.
    case WTM_RECQUIT:
        if (recorder) {
            std::lock_guard guard(m_lock);
            recorder->StopRecording(false, 0);
            recorder->ReleaseEncoders();
        }
        m_thread.PostThreadMessage(plat::WM_QUIT, 0, 0);
        break;
    case WTM_RECSETTINGS:
        OnSettingsMessage();
        break;
    // This notice and the next are posted by PostRemovedNotices. An exception from playback is
    // dropped here, so it does not leave the handler and the thread can go on to its next message.
    case WTM_RECCHANGED:
        if (m_services.playback) {
            try {
                m_services.playback->OnRecordingChanged(static_cast<uint64_t>(wParam));
            } catch (...) {
            }
        }
        break;
    case WTM_RECREMOVED:
        if (m_services.playback) {
            try {
                m_services.playback->OnRecordingRemoved(static_cast<uint64_t>(wParam),
                                                        static_cast<uint64_t>(lParam));
            } catch (...) {
            }
        }
        break;
    default:
        break;
    }
}

// The store is read before the lock is taken, so other threads wait just for the move. m_settings
// refers to the drives inside m_recSettings and therefore shows the new table at once.
void CRecManager::LoadSettings(const std::string& settingsKey, const std::string& programFolder) {
    RecSettings loaded = LoadRecSettings(settingsKey, programFolder);
    std::lock_guard guard(m_lock);
    m_recSettings = std::move(loaded);
    m_bSettingsLoaded = true;
}

bool CRecManager::IsSettingsLoaded() const {
    std::lock_guard guard(m_lock);
    return m_bSettingsLoaded;
}

RecSettings CRecManager::GetSettings() const {
    std::lock_guard guard(m_lock);
    return m_recSettings;
}

// Works on a copy so that the slow write to the store happens without m_lock.
bool CRecManager::SaveSettings(const std::string& settingsKey) {
    RecSettings copy;
    {
        std::lock_guard guard(m_lock);
        if (!m_bSettingsLoaded) {
            return false;
        }
        copy = m_recSettings;
    }
    return SaveRecSettings(copy, settingsKey);
}

// Takes settings in three steps: replace them under m_lock, store them, then tell the listener.
// The locks are released between the steps, so neither the store nor the listener runs under a
// lock taken here.
void CRecManager::TakeSettings(const RecSettings& settings, const std::string& settingsKey) {
    {
        std::lock_guard guard(m_lock);
        // The file size is the store's alone; the wizard never changes it.
        const int fileSize = m_bSettingsLoaded ? m_settings.recFileSizeMiB : settings.drives.recFileSizeMiB;
        // This assignment also overwrites m_settings, which is part of m_recSettings. That is why
        // the file size was read beforehand and is put back after: with 64 in force and 128 handed
        // in, 64 stays.
        m_recSettings = settings;
        m_settings.recFileSizeMiB = fileSize;
        m_bSettingsLoaded = true;
    }
    SaveSettings(settingsKey);
    std::function<void(const RecSettings&)> listener;
    {
        // The listener is copied out and called unlocked. m_listenerLock is a plain mutex, so a
        // listener that called SetSettingsListener from inside the call would otherwise block on
        // itself.
        std::lock_guard guard(m_listenerLock);
        listener = m_settingsListener;
    }
    if (listener) {
        listener(settings);
    }
}

// The swap empties the slot. When ChangeSettings ran twice before the thread got here, the first
// message takes the newer settings and the second finds nothing to do.
void CRecManager::OnSettingsMessage() {
    std::optional<std::pair<RecSettings, std::string>> pending;
    {
        std::lock_guard guard(m_pendingLock);
        pending.swap(m_pendingSettings);
    }
    if (pending) {
        TakeSettings(pending->first, pending->second);
    }
}

void CRecManager::SetSettingsListener(std::function<void(const RecSettings&)> listener) {
    std::lock_guard guard(m_listenerLock);
    m_settingsListener = std::move(listener);
}

// The settings are put in the slot before the message is posted, so the thread finds them when it
// wakes. If posting fails, the caller's thread takes them itself and the change is not lost.
void CRecManager::ChangeSettings(const RecSettings& settings, const std::string& settingsKey) {
    {
        std::lock_guard guard(m_pendingLock);
        m_pendingSettings.emplace(settings, settingsKey);
    }
    if (!m_thread.IsRunning() || !m_thread.PostThreadMessage(WTM_RECSETTINGS, 0, 0)) {
        OnSettingsMessage();
    }
}

// 0 stands for "nothing is being recorded", which is why ClearAll tests for it separately.
uint64_t CRecManager::LiveRecordingId() const {
    const IRecorder* r = m_services.recorder;
    return r && r->IsRecording() ? r->GetCurrentRecordingId() : 0;
}

std::string CRecManager::LiveFolder() const {
    const IRecorder* r = m_services.recorder;
    return r && r->IsRecording() ? r->GetCurrentFolder() : std::string();
}

bool CRecManager::IsRecording() const {
    const IRecorder* recorder = m_recorder.load();
    return recorder != nullptr && recorder->IsRecording();
}

// Without a value for scanning just the percentage changes; ScanFolders uses that form, while
// OnScan sets and clears the flag.
void CRecManager::SetProgress(int percent, std::optional<bool> scanning) {
    std::lock_guard guard(m_scanLock);
    m_nScanProgress = percent;
    if (scanning) {
        m_bScanning = *scanning;
    }
}

// Returns true when no scan is running, also before the first one. It uses m_scanLock and not
// m_lock, because OnScan holds m_lock for the whole scan and the progress could not be read until
// it was over.
bool CRecManager::GetScanProgress(int& percent) {
    std::lock_guard guard(m_scanLock);
    percent = m_nScanProgress;
    return !m_bScanning;
}

bool CRecManager::HasRecordings() {
    std::lock_guard guard(m_lock);
    return HasRecordingsNoLock();
}

std::vector<uint64_t> CRecManager::GetRecordingIds() {
    std::vector<uint64_t> ids;
    ForEachRecording([&](const CRecording& r) { ids.push_back(r.GetId()); });
    return ids;
}

std::vector<CRecording*> CRecManager::GetRecordingsNoLock() const {
    std::vector<CRecording*> out;
    for (const auto& r : m_recordings) {
        out.push_back(r.get());
    }
    return out;
}

// The pointer is compared with the list before it is read. A recording without a start or end
// still gives true and leaves that output as it was, so callers should set both beforehand.
bool CRecManager::GetRecordingTimes(const CRecording* recording, plat::SYSTEMTIME* start,
                                    plat::SYSTEMTIME* end) {
    std::lock_guard guard(m_lock);
    if (!ContainsRecording(recording)) {
        return false;
    }
    if (start && recording->m_pStart) {
        *start = *recording->m_pStart;
    }
    if (end && recording->m_pEnd) {
        *end = *recording->m_pEnd;
    }
    return true;
}

bool CRecManager::ContainsRecording(const CRecording* recording) const {
    return recording && std::any_of(m_recordings.begin(), m_recordings.end(),
                                    [&](const auto& r) { return r.get() == recording; });
}

CRecording* CRecManager::FindRecordingById(uint64_t recordingId) const {
    for (const auto& r : m_recordings) {
        if (r->GetId() == recordingId) {
            return r.get();
        }
    }
    return nullptr;
}

bool CRecManager::IsTimeRecorded(const plat::SYSTEMTIME& t) {
    std::lock_guard guard(m_lock);
    return HasRecordingAt(t);
}

// Returns the first match in list order. t is passed by value, so whatever SnapToRecording does to
// it stays in here.
CRecording* CRecManager::FindRecordingAt(plat::SYSTEMTIME t) const {
    for (const auto& r : m_recordings) {
        if (r->SnapToRecording(t)) {
            return r.get();
        }
    }
    return nullptr;
}

// Walks the ordered list to the first start at or after t and weighs it against the recording
// before it. With t at 100, an end at 90 and the next start at 120, the distances are 10 and 20
// and the earlier one wins. Recordings without a start are passed over; past the last start the
// last dated recording is returned, and null when there is none.
CRecording* CRecManager::FindNearestRecording(const plat::SYSTEMTIME& t) const {
    const uint64_t k = RecTimeKey(t);
    CRecording* previous = nullptr;
    bool first = true;
    for (const auto& r : m_recordings) {
        if (!r->m_pStart) {
            continue;
        }
        if (k <= RecTimeKey(*r->m_pStart)) {
            // The first recording has nothing before it to compare with, and a previous one
            // without an end gives no distance, so the later one is taken in both cases.
            if (first || !previous->m_pEnd) {
                return r.get();
            }
            const int64_t toNext = static_cast<int64_t>(RecTimeKey(*r->m_pStart) - k);
            // Signed on purpose: t may lie inside the previous recording. With t at 100 and an end
            // at 110 this gives -10, so the previous one wins; unsigned, it would wrap to a huge
            // distance.
            const int64_t fromPrev =
                static_cast<int64_t>(k) - static_cast<int64_t>(RecTimeKey(*previous->m_pEnd));
            return toNext > fromPrev ? previous : r.get(); // a tie goes to the later one
        }
        previous = r.get();
        first = false;
    }
    return previous;
}

// Leaves out unchanged when no recording has a start, so the caller has to give it a usable value
// first.
void CRecManager::GetNearestRecordedTime(const plat::SYSTEMTIME& t, plat::SYSTEMTIME& out) const {
    const CRecording* r = FindNearestRecording(t);
    if (!r) {
        return;
    }
    if (r->m_pEnd && RecTimeKey(t) >= RecTimeKey(*r->m_pEnd)) {
        out = *r->m_pEnd;
    } else if (r->m_pStart) {
        out = *r->m_pStart;
    }
}

// Null asks for the first recording, so a caller can walk the list by passing back each result
// until null returns. An unknown pointer also gives null. No lock is taken here, so the caller
// must hold it for the whole walk.
CRecording* CRecManager::GetNextRecording(const CRecording* recording) const {
    if (!recording) {
        return m_recordings.empty() ? nullptr : m_recordings.front().get();
    }
    for (size_t i = 0; i < m_recordings.size(); ++i) {
        if (m_recordings[i].get() == recording) {
            return i + 1 < m_recordings.size() ? m_recordings[i + 1].get() : nullptr;
        }
    }
    return nullptr;
}

CRecording* CRecManager::GetPrevRecording(const CRecording* recording) const {
    if (!recording) {
        return m_recordings.empty() ? nullptr : m_recordings.back().get();
    }
    for (size_t i = 0; i < m_recordings.size(); ++i) {
        if (m_recordings[i].get() == recording) {
            return i > 0 ? m_recordings[i - 1].get() : nullptr;
        }
    }
    return nullptr;
}

CRecording* CRecManager::InsertRecording(std::unique_ptr<CRecording> recording) {
    StartKeys keys = StartKeysOfRecordings();
    return InsertRecording(std::move(recording), keys);
}

CRecManager::StartKeys CRecManager::StartKeysOfRecordings() const {
    StartKeys keys;
    keys.reserve(m_recordings.size());
    for (const auto& r : m_recordings) {
        keys.push_back(r->m_pStart ? std::optional<uint64_t>(RecTimeKey(*r->m_pStart)) : std::nullopt);
    }
    return keys;
}

// keys must match m_recordings entry for entry; both get the new element at the same index. With
// keys 10, none, 30 a start of 20 goes to index 2, before the 30. Equal starts keep their order of
// insertion, since just a strictly later key stops the search.
CRecording* CRecManager::InsertRecording(std::unique_ptr<CRecording> recording, StartKeys& keys) {
    // Before the first recording that starts later (one without a start
    // counts as time 0 here and is passed over as a place).
    const uint64_t key = recording->m_pStart ? RecTimeKey(*recording->m_pStart) : 0;
    const auto at = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k && *k > key; });
    // Taken as a number before the insert, which invalidates the iterator.
    const auto offset = at - keys.begin();
    keys.insert(at, recording->m_pStart ? std::optional<uint64_t>(key) : std::nullopt);
    recording->SetOwner(this);
    CRecording* raw = recording.get();
    m_recordings.insert(m_recordings.begin() + offset, std::move(recording));
    return raw;
}

// Needs m_lock held; DeleteRecording is the form that takes it. On success the recording is
// destroyed, so the caller's pointer must not be used afterwards.
uint32_t CRecManager::RemoveRecording(CRecording* recording, bool showMessage) {
    auto it = std::find_if(m_recordings.begin(), m_recordings.end(),
                           [&](const auto& r) { return r.get() == recording; });
    if (it == m_recordings.end()) {
        return 0;
    }
    const uint64_t id = recording->GetId();
    if (id == LiveRecordingId()) {
        if (showMessage && m_services.ui) {
            m_services.ui->ShowMessage(IDS_REC_CANNOT_DELETE);
        }
        return 0;
    }
    // The id and the size are read while the recording exists. Then the readers close its files,
    // the folder goes, the entry is erased, and playback is told last, when the list no longer
    // holds the recording.
    const uint32_t freed = recording->m_nVideoSize + recording->m_nSoundSize;
    NotifyRemoved(id, 0);
    recording->DeleteFolder();
    m_recordings.erase(it);
    PostRemovedNotices(id, 0);
    return freed;
}

uint32_t CRecManager::DeleteRecording(CRecording* recording) {
    std::lock_guard guard(m_lock);
    return RemoveRecording(recording, true);
}

// Readers are not owned, and a second registration is ignored. A reader must unregister before it
// is destroyed, since NotifyRemoved and ClearAll call through the stored pointer.
void CRecManager::RegisterReader(IRecReader* reader) {
    std::lock_guard guard(m_readersLock);
    if (std::find(m_readers.begin(), m_readers.end(), reader) == m_readers.end()) {
        m_readers.push_back(reader);
    }
}

void CRecManager::UnregisterReader(IRecReader* reader) {
    std::lock_guard guard(m_readersLock);
    std::erase(m_readers, reader);
}

// Calls the readers under m_readersLock, so UnregisterReader on another thread waits until the
// round is finished. RemoveRecording passes file id 0 for a whole recording.
void CRecManager::NotifyRemoved(uint64_t recordingId, uint64_t fileId) {
    std::lock_guard guard(m_readersLock);
    for (IRecReader* r : m_readers) {
        r->CloseIfOpen(recordingId, fileId);
    }
}

void CRecManager::PostRemovedNotices(uint64_t recordingId, uint64_t fileId) {
    m_thread.PostThreadMessage(WTM_RECCHANGED, static_cast<plat::WPARAM>(recordingId), 0);
    m_thread.PostThreadMessage(WTM_RECREMOVED, static_cast<plat::WPARAM>(recordingId),
                               static_cast<plat::LPARAM>(fileId));
}

// Switches the manager to another root, such as "/CENTRALREC/7" for number 7. The work runs on the
// caller's thread and not through the message queue. Mode 2 just empties the list; other modes
// scan the new root.
void CRecManager::OpenCentralRecordings(long number, int scanMode) {
    m_strRootFolder = "/CENTRALREC";
    CreateRootFolders();
    // Large enough for a 64-bit long: 12 characters of prefix, at most 20 for the number and the
    // closing zero make 33.
    char name[48];
    std::snprintf(name, sizeof name, "/CENTRALREC/%ld", number);
    m_strRootFolder = name;
    CreateRootFolders();
    if (scanMode != 2) {
        OnScan(scanMode);
    } else {
        ClearAll();
    }
}

void CRecManager::ClearAll() {
    ClearAll(nullptr);
}

// Readers are invalidated before the recordings are destroyed. With spares, the file entries of
// the dropped recordings are moved there first, for ReadIndex to use.
void CRecManager::ClearAll(FileEntries* spares) {
    std::lock_guard guard(m_lock);
    {
        // Readers belong to the player, export and search: they are told that
        // their positions are stale, never destroyed here.
        std::lock_guard readers(m_readersLock);
        for (IRecReader* r : m_readers) {
            r->Invalidate();
        }
    }
    // The recording being written stays: the recorder goes on adding to it.
    const uint64_t live = LiveRecordingId();
    auto dropped = [&](const auto& r) { return r->GetId() != live || live == 0; };
    if (spares) {
        // Counts the live recording's files too, so the total is an upper bound and a single
        // reserve is enough.
        size_t count = spares->size();
        for (const auto& r : m_recordings) {
            count += r->m_files.size();
        }
        spares->reserve(count);
        for (const auto& r : m_recordings) {
            if (dropped(r)) {
                std::move(r->m_files.begin(), r->m_files.end(), std::back_inserter(*spares));
                r->m_files.clear();
            }
        }
    }
    std::erase_if(m_recordings, dropped);
}

// m_lock is held from the clearing to the end, so other threads that take it never see a
// half-filled list. Emptying comes first because ScanFolders adds without looking for duplicates.
void CRecManager::OnScan(int mode) {
    std::lock_guard guard(m_lock);
    FileEntries spares;
    ClearAll(&spares);
    SetProgress(0, true);
    if (m_services.postToApp) {
        m_services.postToApp(WTM_RECSCANNING, static_cast<plat::WPARAM>(mode), 0);
    }
    ScanFolders(mode, &spares);
    SetProgress(m_nScanProgress, false);
}

std::vector<CRecManager::RECORDING_FOLDER> CRecManager::FindRecordingFolders() const {
    std::vector<RECORDING_FOLDER> out;
    const IRecDrives* drives = m_services.drives;
    if (!drives) {
        return out;
    }
    for (char l = 'A'; l <= 'Z'; ++l) {
        const RecDriveType type = drives->Type(l);
        if (type != RecDriveType::Fixed && type != RecDriveType::Remote) {
            continue;
        }
        const std::string root = drives->Root(l) + m_strRootFolder;
        if (!plat::DirectoryExists(root)) {
            continue;
        }
        // A link leads out of the store: what it points at is never ours.
        for (const std::string& name : plat::ListDirectories(root, "*", plat::Links::Skip)) {
            RECORDING_FOLDER f;
            f.path = plat::PathJoin(root, name);
            // The folder's name has to give a time; other directories under the root are left out
            // and so are never touched by the scan.
            if (ParseFolderTime(f.path, f.time)) {
                out.push_back(std::move(f));
            }
        }
    }
    return out;
}

// Mode 0 rebuilds all folders from their files, mode 1 the oldest and the newest, and other modes
// trust the indexes. For times 30, 10 and 20 mode 1 marks 10 and 30; a single folder is both.
void CRecManager::MarkFoldersToRebuild(std::vector<RECORDING_FOLDER>& folders, int mode) {
    for (auto& f : folders) {
        f.rebuild = mode == 0;
    }
    if (mode == 1 && !folders.empty()) {
        auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
        // Both give the first of equals, as the list order asks (minmax_element
        // would give the last largest).
        auto oldest = std::min_element(folders.begin(), folders.end(), byTime);
        auto newest = std::max_element(folders.begin(), folders.end(), byTime);
        oldest->rebuild = true;
        newest->rebuild = true;
    }
}

void CRecManager::ScanFolders(int mode) {
    ScanFolders(mode, nullptr);
}

// Adds what it finds to the list and does not empty it, so a second call without ClearAll would
// enter the same folders twice. spares may be null.
void CRecManager::ScanFolders(int mode, FileEntries* spares) {
    std::lock_guard guard(m_lock);
    std::vector<RECORDING_FOLDER> folders = FindRecordingFolders();
    MarkFoldersToRebuild(folders, mode);
    const std::string live = LiveFolder();
    StartKeys keys = StartKeysOfRecordings();
    const size_t n = folders.size();
    for (size_t i = 0; i < n; ++i) {
        const RECORDING_FOLDER& f = folders[i];
        if (!live.empty() && f.path == live) {
            // The recorder's folder: its files are being written.
        } else {
            auto rec = std::make_unique<CRecording>(f.path);
            bool fromIndex = !f.rebuild && rec->ReadIndex(spares);
            if (fromIndex) {
                rec->Recompute();
            }
            if (!fromIndex || !rec->HasContent()) {
                // An index without usable entries is checked against the files
                // before anything is deleted.
                rec->Rebuild();
            }
            if (rec->HasContent()) {
                InsertRecording(std::move(rec), keys);
            } else if (!HasRecordingFiles(f.path)) {
                rec->DeleteFolder();
            }
        }
        // Counts the folders before this one: with four folders it reports 0, 25, 50 and 75. The
        // end of a scan is shown by the scanning flag, not by 100.
        SetProgress(static_cast<int>(i * 100 / n));
    }
}

void CRecManager::CreateRootFolders() {
    if (!m_services.drives) {
        return;
    }
    for (int i = 0; i < m_settings.driveCount && i < 26; ++i) {
        const std::string root = m_services.drives->Root(m_settings.drives[static_cast<size_t>(i)].letter);
        // An empty root would leave just m_strRootFolder and create the folder outside the drive.
        if (!root.empty()) {
            plat::CreateDirectories(root + m_strRootFolder);
        }
    }
}

// entry is an index into the drive table, not a letter. Without a drive service both sizes are
// passed on as 0.
int64_t CRecManager::GetDriveHeadroom(int entry) const {
    const RecDriveEntry& d = m_settings.drives[static_cast<size_t>(entry)];
    uint64_t total = 0, free = 0;
    if (m_services.drives) {
        m_services.drives->SpaceMB(d.letter, total, free);
    }
    return DriveHeadroomMB(total, free, d.usage, m_settings.recFileSizeMiB);
}

// Returns the first drive in table order with more than one file's headroom, not the emptiest. If
// there is none and circular recording is on, it frees space once and looks again; 0 means no
// drive can be used.
char CRecManager::ChooseDrive() {
    if (m_settings.driveCount == 0) {
        return 0;
    }
    CreateRootFolders();
    for (int attempt = 0; attempt < 2; ++attempt) {
        int64_t best = INT64_MIN;
        for (int i = 0; i < m_settings.driveCount && i < 26; ++i) {
            const int64_t headroom = GetDriveHeadroom(i);
            if (headroom > m_settings.recFileSizeMiB) {
                return m_settings.drives[static_cast<size_t>(i)].letter;
            }
            best = std::max(best, headroom);
        }
        // Other programs may have taken the room: free what is missing, not
        // only two files' worth, or the start fails with old recordings left.
        const int64_t missing = best == INT64_MIN ? 0 : m_settings.recFileSizeMiB + 1 - best;
        const int64_t amount = std::max<int64_t>(2 * int64_t{m_settings.recFileSizeMiB}, missing);
        if (attempt == 1 || !m_settings.circular || !FreeSpace('0', static_cast<uint32_t>(amount))) {
            break;
        }
    }
    return 0;
}

// True means the drive can go on being used. False without deleting anything means that another
// drive has room; old recordings are given up just when none has.
bool CRecManager::CheckDriveSpace(char letter) {
    int entry = 0;
    for (int i = 0; i < 26; ++i) {
        if (m_settings.drives[static_cast<size_t>(i)].letter == letter && letter != 0) {
            entry = i;
            break;
        }
    }
    const int64_t headroom = GetDriveHeadroom(entry);
    if (headroom > 0) {
        return true;
    }
    for (int i = 0; i < m_settings.driveCount && i < 26; ++i) {
        if (GetDriveHeadroom(i) > m_settings.recFileSizeMiB) {
            return false;
        }
    }
    // The free space counts whatever else is on the drive: when other
    // programs took it, free the whole shortfall (a file's worth more), not
    // one file's worth a block while the drive fills up.
    return FreeSpace(letter, static_cast<uint32_t>(m_settings.recFileSizeMiB - headroom));
}

// Deletes from the front of the list until amountMB is reached; letter '0' lifts the limit to one
// drive. False can come after part of the amount was freed, so it does not mean that nothing was
// deleted.
bool CRecManager::FreeSpace(char letter, uint32_t amountMB) {
    std::lock_guard guard(m_lock);
    uint32_t freed = 0;
    while (freed < amountMB) {
        if (!m_settings.circular || m_recordings.empty()) {
            return false;
        }
        CRecording* oldest = m_recordings.front().get();
        if (letter != '0' && m_services.drives &&
            m_services.drives->LetterOfPath(oldest->m_strFolder) != letter) {
            return false; // stopping at a drive boundary is intended
        }
        const uint32_t size = oldest->m_nVideoSize + oldest->m_nSoundSize;
        // A recording at least as large as the amount loses its oldest file per round, a smaller
        // one goes whole. For 200 MB, an oldest of 150 is removed and the next, of 500 in files of
        // 30, gives up two. The live recording can be shortened but not removed.
        const bool shorten = size >= amountMB && oldest->GetFileCount() > 1;
        if (oldest->GetId() == LiveRecordingId() && !shorten) {
            return false; // the recording being written cannot go
        }
        const size_t recordingsBefore = m_recordings.size();
        const int filesBefore = oldest->GetFileCount();
        freed += shorten ? oldest->DeleteOldestFile(oldest->GetId() == LiveRecordingId())
                         : RemoveRecording(oldest, false);
        if (m_services.ui) {
            m_services.ui->SetRecordingState(true);
        }
        // The order of the two tests matters: if the list got shorter, oldest may already be
        // destroyed, and its file count is read just when the size is unchanged. Without this exit
        // a deletion that fails would repeat forever.
        if (m_recordings.size() == recordingsBefore && oldest->GetFileCount() == filesBefore) {
            return false; // nothing could be taken away
        }
    }
    if (m_services.ui && !m_recordings.empty() && m_recordings.front()->m_pStart) {
        m_services.ui->SetStartTime(*m_recordings.front()->m_pStart);
    }
    return true;
}

// Sums over the configured drives and picks out the one asked for; a letter that is not in the
// table reports 0 for itself next to the totals.
void CRecManager::UpdateDriveStatus(char letter) {
    if (!m_services.ui || !m_services.drives) {
        return;
    }
    double usableTotal = 0, usedTotal = 0, usableOf = 0, usedOf = 0;
    for (int i = 0; i < m_settings.driveCount && i < 26; ++i) {
        const RecDriveEntry& d = m_settings.drives[static_cast<size_t>(i)];
        uint64_t total = 0, free = 0;
        m_services.drives->SpaceMB(d.letter, total, free);
        const double usable =
            static_cast<double>(static_cast<int64_t>(total) - DriveReserveMB(total, d.usage));
        // min keeps the unsigned subtraction from wrapping: a total of 100 with 120 free gives 0
        // used.
        const double used = static_cast<double>(total - std::min(total, free));
        usableTotal += usable;
        usedTotal += used;
        if (d.letter == letter) {
            usableOf = usable;
            usedOf = used;
        }
    }
    m_services.ui->SetDriveSpace(letter, usableOf / 1000, usableTotal / 1000);
    m_services.ui->SetUsageBars(usedOf / 1000, usedTotal / 1000);
}

// Searches the whole table, not just the first driveCount entries; 0 also stands for an unknown
// letter.
int CRecManager::GetDriveUsage(char letter) const {
    for (const RecDriveEntry& d : m_settings.drives) {
        if (d.letter == letter) {
            return d.usage;
        }
    }
    return 0;
}

// Without a drive service this returns 0, which looks the same as a full drive.
uint64_t CRecManager::GetDriveFreeSpace(char letter) const {
    uint64_t total = 0, free = 0;
    if (m_services.drives) {
        m_services.drives->SpaceMB(letter, total, free);
    }
    return free;
}

uint64_t CRecManager::GetDriveTotalSpace(char letter) const {
    uint64_t total = 0, free = 0;
    if (m_services.drives) {
        m_services.drives->SpaceMB(letter, total, free);
    }
    return total;
}

// A static local is initialised once even when several threads call this first. It is destroyed at
// program exit, where its destructor ends a thread that is still running.
CRecManager& GetRecManager() {
    static CRecManager manager;
    return manager;
}
