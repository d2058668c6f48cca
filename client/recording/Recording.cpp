#include "client/recording/Recording.h"

#include "client/core/LogFile.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/core/TextUtils.h"
#include "client/recording/RecIndex.h"
#include "client/recording/RecRecovery.h"
#include "platform/file/File.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"
#include "platform/file/TempFile.h"
#include "platform/text/AsciiCase.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace {

std::atomic<uint64_t> g_nextRecordingId{1};

} // namespace

CRecording::CRecording(std::string folder) : m_strFolder(std::move(folder)), m_nId(g_nextRecordingId++) {}

std::string CRecording::IndexPath() const {
    return plat::PathJoin(m_strFolder, kRecIndexName);
}

namespace {

// The base name of a stored path, either separator.
std::string_view BaseOf(std::string_view path) {
    // A plain loop: find_last_of looks each character up in the separator
    // set, which costs more than the rest of an index entry (10,000 a scan).
    size_t start = path.size();
    while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') {
        --start;
    }
    return path.substr(start);
}

// An index entry's base name, and its number when it names a recording file.
struct IndexName {
    static constexpr uint32_t kNone = UINT32_MAX; // recording file numbers have 8 digits
    std::string_view name;
    uint32_t number = kNone;
};

// The name an index entry gives and whether it is the entry this folder's
// index writer makes: the folder's own path, '/', and a recording file's name
// as the recorder spells it (".kxr"). Such a name has no separator, so it is
// the path's base name without looking for one.
IndexName NameOfEntry(std::string_view folder, std::string_view path, bool& own) {
    IndexName n;
    if (path.size() == folder.size() + 13 && path[folder.size()] == '/' && path.starts_with(folder)) {
        const std::string_view name = path.substr(folder.size() + 1);
        if (IsRecordingFileName(name)) {
            n.name = name;
            n.number = RecordingFileNumber(name);
            own = own && name.substr(8) == ".kxr";
            return n;
        }
    }
    own = false;
    n.name = BaseOf(path);
    n.number = IsRecordingFileName(n.name) ? RecordingFileNumber(n.name) : IndexName::kNone;
    return n;
}

// True when no name of the folder changed since its index was put in place
// (the index is stamped after the rename that put it there).
bool FolderUnchangedSince(const std::string& folder, int64_t indexChangedNs) {
    int64_t folderModified = 0, folderChanged = 0;
    return plat::GetChangeTimes(folder, folderModified, folderChanged) && folderModified <= indexChangedNs;
}

// The whole index file and its change time, from one open handle: the time
// belongs to the bytes read even when the index is replaced meanwhile.
bool ReadIndexFile(const std::string& path, std::vector<uint8_t>& bytes, int64_t& changedNs) {
    plat::File file;
    plat::File::Status status;
    // An index of 100,000 files is 30 MB; anything far beyond is not ours.
    if (!file.Open(path, plat::File::modeRead | plat::File::shareDenyWrite | plat::File::modeRegularOnly, nullptr,
                   &status) ||
        status.length > (uint64_t{1} << 30)) {
        return false;
    }
    changedNs = status.changedNs;
    // Indexes of a store are mostly of one size: the kept buffer is then
    // neither cleared nor grown, only read over.
    bytes.resize(static_cast<size_t>(status.length));
    try {
        return file.Read(bytes.data(), bytes.size()) == bytes.size();
    } catch (const plat::FileException&) {
        return false;
    }
}

} // namespace

bool CRecording::ReadIndex(std::vector<std::unique_ptr<CRecFile>>* spares) {
    m_files.clear();
    // Kept from folder to folder of a scan: a fresh buffer each time costs more
    // than reading the index.
    thread_local std::vector<uint8_t> bytes;
    if (bytes.capacity() > (size_t{1} << 20)) {
        std::vector<uint8_t>().swap(bytes); // the last index was unusually large: not kept
    }
    int64_t indexChanged = 0;
    if (!ReadIndexFile(IndexPath(), bytes, indexChanged)) {
        return false;
    }
    thread_local std::vector<RecIndexEntryView> entries;
    if (!ReadRecIndexEntries(bytes, entries)) {
        return false;
    }
    // Each entry's name is looked at once. Recording files are named by their
    // number, which keys the lookups.
    thread_local std::vector<IndexName> names;
    thread_local std::vector<uint32_t> numbers;
    names.resize(entries.size());
    numbers.clear();
    bool own = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        IndexName& n = names[i];
        n = NameOfEntry(m_strFolder, entries[i].path, own);
        if (n.number != IndexName::kNone) {
            numbers.push_back(n.number);
        }
    }
    // Stored paths are not trusted as places: only the base name counts, and
    // it must name a recording file of this folder. When the index is not the
    // folder's own unchanged one, one listing of the folder answers "does it
    // exist here", also when an index written on Windows differs in case.
    const bool listed = !own || !FolderUnchangedSince(m_strFolder, indexChanged);
    std::unordered_map<uint32_t, std::string> present;
    if (listed) {
        for (std::string& name : plat::ListFiles(m_strFolder, "*.kxr", plat::Links::Skip)) {
            if (IsRecordingFileName(name)) {
                present.emplace(RecordingFileNumber(name), std::move(name));
            }
        }
    }
    // An index names each file once, unless it was made elsewhere. The
    // recorder's are in rising order, which shows that without sorting.
    bool twice = false;
    if (std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()) != numbers.end()) {
        std::sort(numbers.begin(), numbers.end());
        twice = std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end();
    }
    std::unordered_set<uint32_t> taken;
    m_files.reserve(entries.size());
    CRecFile::IdBlock ids(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const RecIndexEntryView& e = entries[i];
        const uint32_t number = names[i].number;
        if (number == IndexName::kNone || e.blocks == 0) {
            continue; // not a recording file, or one without blocks: nothing to list
        }
        if (twice && !taken.insert(number).second) {
            continue; // named twice: one file, listed once
        }
        std::string joined;
        std::string_view path = e.path;
        if (listed) {
            const auto it = present.find(number);
            if (it == present.end()) {
                continue; // gone
            }
            joined = plat::PathJoin(m_strFolder, it->second);
            path = joined;
        }
        std::unique_ptr<CRecFile> f;
        if (spares && !spares->empty()) {
            f = std::move(spares->back());
            spares->pop_back();
            f->Renew(path, ids);
        } else {
            f = std::make_unique<CRecFile>(std::string(path), ids);
        }
        f->m_pStart = e.start;
        f->m_pEnd = e.end;
        f->m_nBlocks = e.blocks;
        f->m_nSize = e.sizeMiB;
        f->m_nSoundSize = e.soundMiB;
        m_files.push_back(std::move(f));
    }
    return true;
}

bool CRecording::WriteIndex(bool complete) {
    std::vector<RecIndexEntry> entries;
    entries.reserve(m_files.size());
    for (const auto& f : m_files) {
        entries.push_back({f->m_strPath, f->m_pStart.value_or(plat::SYSTEMTIME{}),
                           f->m_pEnd.value_or(plat::SYSTEMTIME{}), f->m_nBlocks, f->m_nSize,
                           f->m_nSoundSize});
    }
    const std::string path = IndexPath();
    // Written beside and renamed over: a link named "idx" is replaced, never
    // followed out of the folder, and a stop halfway leaves the old index.
    plat::FileException error;
    if (!plat::AtomicWriteFile(path, std::span<const uint8_t>(EncodeRecIndex(entries, complete)), 0644,
                               &error)) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "FileException(22) File %s OS Err %ld\n", path.c_str(),
                                error.m_lOsError);
        return false;
    }
    // The rename changed the folder and the index in one call, but the clock can
    // tick between the two stamps; stamping the index again afterwards makes sure
    // an unchanged folder is seen as unchanged since its index was written.
    plat::TouchFile(path);
    return true;
}

void CRecording::Rebuild() {
    ScanFiles();
    WriteIndex();
}

void CRecording::ScanFiles() {
    m_files.clear();
    bool noted = false;
    // A link is never one of the recorder's files.
    for (const std::string& name : plat::ListFiles(m_strFolder, "*.kxr", plat::Links::Skip)) {
        if (!IsRecordingFileName(name)) {
            continue; // not one of the recorder's files: not ours to judge
        }
        auto f = std::make_unique<CRecFile>(plat::PathJoin(m_strFolder, name));
        if (!noted) {
            // Once per folder: enough to tell where a scan stopped, without a
            // settings write for every file of a large store.
            RegSetString(g_strSettingsKey, "Last Recording File", f->m_strPath);
            noted = true;
        }
        switch (f->ReadHeaderStatus()) {
        case CRecFile::HeaderStatus::Ok:
            AddFile(std::move(f));
            break;
        case CRecFile::HeaderStatus::Garbage: {
            // Left open by a crash or a full disk: its whole blocks are kept
            // as a completed file. Only a file without one is deleted.
            switch (RecoverRecFile(f->m_strPath)) {
            case RecRecovery::Completed:
                if (f->ReadHeader()) {
                    AddFile(std::move(f));
                }
                break;
            case RecRecovery::NothingWhole:
                plat::DeleteFile(f->m_strPath);
                plat::DeleteFile(MakeSoundFileName(f->m_strPath));
                break;
            case RecRecovery::Failed:
                break; // kept for the next scan
            }
            break;
        }
        case CRecFile::HeaderStatus::Damaged:
        case CRecFile::HeaderStatus::Empty:
        case CRecFile::HeaderStatus::Unreadable:
        case CRecFile::HeaderStatus::Busy:
            break; // kept on disk, not listed
        }
    }
}

CRecFile* CRecording::AddFile(std::unique_ptr<CRecFile> file) {
    const uint64_t key = file->m_pStart ? RecTimeKey(*file->m_pStart) : 0;
    auto it = m_files.begin();
    for (; it != m_files.end(); ++it) {
        if ((*it)->m_pStart && RecTimeKey(*(*it)->m_pStart) > key) {
            break;
        }
    }
    CRecFile* raw = file.get();
    m_files.insert(it, std::move(file));
    Recompute();
    return raw;
}

void CRecording::Recompute() {
    if (m_files.empty()) {
        return;
    }
    m_pStart = m_files.front()->m_pStart;
    m_pEnd = m_files.back()->m_pEnd;
    m_nVideoSize = m_nSoundSize = m_nBlocks = 0;
    for (const auto& f : m_files) {
        m_nVideoSize += f->m_nSize;
        m_nSoundSize += f->m_nSoundSize;
        m_nBlocks += f->m_nBlocks;
    }
}

int CRecording::IndexOf(const CRecFile* file) const {
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i].get() == file) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CRecording::ContainsFile(const CRecFile* file) const {
    return file != nullptr && IndexOf(file) >= 0;
}

CRecFile* CRecording::FindFileById(uint64_t fileId) const {
    for (const auto& f : m_files) {
        if (f->GetId() == fileId) {
            return f.get();
        }
    }
    return nullptr;
}

void CRecording::DeleteFolder() {
    if (m_strFolder.empty()) {
        return;
    }
    for (const std::string& name : plat::ListFiles(m_strFolder, "*", plat::Links::Skip)) {
        if (IsRecordingFileName(name) || IsCompanionFileName(name) || name == kRecIndexName) {
            plat::DeleteFile(plat::PathJoin(m_strFolder, name)); // refuses files open for writing
        }
    }
    plat::RemoveDirectoryIfEmpty(m_strFolder);
}

uint32_t CRecording::DeleteOldestFile(bool stillWriting) {
    if (m_files.size() <= 1) {
        return 0;
    }
    std::unique_ptr<CRecFile> f = std::move(m_files.front());
    if (m_pOwner) {
        m_pOwner->NotifyRemoved(m_nId, f->GetId());
    }
    const uint32_t freed = f->DeleteFiles();
    m_nVideoSize -= std::min(m_nVideoSize, f->m_nSize);
    m_nSoundSize -= std::min(m_nSoundSize, f->m_nSoundSize);
    m_nBlocks -= std::min(m_nBlocks, f->m_nBlocks);
    m_files.erase(m_files.begin());
    m_pStart = m_files.front()->m_pStart;
    WriteIndex(!stillWriting);
    if (m_pOwner) {
        m_pOwner->PostRemovedNotices(m_nId, f->GetId());
    }
    return freed;
}

bool CRecording::SnapToRecording(plat::SYSTEMTIME& t) const {
    if (!m_pStart || !m_pEnd) {
        return false;
    }
    const uint64_t s = RecTimeKey(*m_pStart);
    const uint64_t e = RecTimeKey(*m_pEnd);
    const uint64_t k = RecTimeKey(t);
    constexpr uint64_t second = plat::kFileTimeTicksPerSecond;
    if (k < s && k / second == s / second) {
        t = *m_pStart;
        return true;
    }
    if (k > e && k / second == e / second) {
        t = *m_pEnd;
        return true;
    }
    return s <= k && k <= e;
}

CRecFile* CRecording::FindFileAt(const plat::SYSTEMTIME& t) const {
    const uint64_t k = RecTimeKey(t);
    for (const auto& f : m_files) {
        if (!f->m_pStart || !f->m_pEnd) {
            continue;
        }
        if (k < RecTimeKey(*f->m_pStart) || k <= RecTimeKey(*f->m_pEnd)) {
            return f.get();
        }
    }
    return nullptr;
}

CRecFile* CRecording::GetFile(int index) const {
    return index >= 0 && index < GetFileCount() ? m_files[static_cast<size_t>(index)].get() : nullptr;
}

CRecFile* CRecording::GetNextFile(const CRecFile* file) const {
    if (!file) {
        return GetFile(0);
    }
    const int i = IndexOf(file);
    return i < 0 ? nullptr : GetFile(i + 1);
}

CRecFile* CRecording::GetPrevFile(const CRecFile* file) const {
    if (!file) {
        return GetFile(GetFileCount() - 1);
    }
    const int i = IndexOf(file);
    return i <= 0 ? nullptr : GetFile(i - 1);
}

bool CRecording::GetFileInfo(int index, tagRecFileInfo& out) const {
    const CRecFile* f = GetFile(index);
    if (!f) {
        return false;
    }
    out.path = f->m_strPath;
    out.start = f->m_pStart.value_or(plat::SYSTEMTIME{});
    out.end = f->m_pEnd.value_or(plat::SYSTEMTIME{});
    return true;
}
