/*
 * Finds, times and steps through recorded blocks, over the whole store or within one bound
 * recording. A position names a recording, a file and a block, and is checked against the manager
 * before its pointers are followed. One file is kept open for its entries and names, with the file
 * after it opened alongside for the start of its sound; opening a different file replaces both.
 * The work runs under the manager's lock, which entry points such as MovePosition take and helpers
 * such as NextFilePosition expect to be held. CloseIfOpen and Invalidate drop the open files and
 * the raw pointers into the store.
 */
#include "client/playback/RecExtract.h"

#include "client/core/LogFile.h"
#include "client/core/SystemTimeUtils.h"
#include "client/core/TextUtils.h"
#include "client/recording/RecManager.h"
#include "client/video/Decompress.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr uint64_t kTicksPerSecond = plat::kFileTimeTicksPerSecond;
// Only the regular files the store's names are: no link is followed out of
// the store, and a FIFO named like a recording never holds the reader.
constexpr uint32_t kStoreReadMode =
    plat::File::modeRead | plat::File::shareDenyWrite | plat::File::modeRegularOnly;

} // namespace

CRecExtract::CRecExtract(CRecording* bound) : CRecExtract(bound, GetRecManager()) {}

// The id and whether the manager holds the recording are noted now, while the pointer is known to
// be good, so that Bound can later look a managed recording up by id. Registering comes last, when
// these fields are set.
CRecExtract::CRecExtract(CRecording* bound, CRecManager& manager) : m_manager(manager), m_pBound(bound) {
    if (bound) {
        std::lock_guard guard(m_manager.GetLock());
        m_nBoundId = bound->GetId();
        m_bBoundManaged = m_manager.ContainsRecording(bound);
    }
    m_manager.RegisterReader(this);
}

CRecExtract::~CRecExtract() {
    // Taken off the manager's list first, so that it is no longer listed as a reader when its
    // files are closed.
    m_manager.UnregisterReader(this);
    std::lock_guard guard(m_manager.GetLock());
    Close();
}

CRecording* CRecExtract::Bound() const {
    if (!IsBound()) {
        return nullptr;
    }
    // A managed recording may have been freed since: only its id is trusted.
    return m_bBoundManaged ? m_manager.FindRecordingById(m_nBoundId) : m_pBound;
}

void CRecExtract::SetToFirst(CPlayPosition& pos) {
    // A bound recording that has gone must be caught here: Bound() would give null, and null
    // stands for the whole store in the position calls, so the position would land in a different
    // recording.
    if (IsBound() && !Bound()) {
        pos.Reset();
        return;
    }
    pos.SetToFirst(Bound(), m_manager);
    if (pos.GetFile() && pos.GetFile()->m_nBlocks == 0 && !NextFilePosition(pos)) {
        pos.Reset(); // a file without blocks holds no position
    }
}

void CRecExtract::SetToLast(CPlayPosition& pos) {
    if (IsBound() && !Bound()) {
        pos.Reset();
        return;
    }
    pos.SetToLast(Bound(), m_manager);
    if (pos.GetFile() && pos.GetFile()->m_nBlocks == 0 && !PrevFilePosition(pos)) {
        pos.Reset();
    }
}

// One more than the number of files in reach, so three files give 4. MovePosition uses it as a
// ceiling on file changes, which ends a walk even if the file chain were to lead back to itself.
size_t CRecExtract::StepLimit() const {
    size_t files = 0;
    if (IsBound()) {
        const CRecording* b = Bound();
        files = b ? static_cast<size_t>(b->GetFileCount()) : 0;
    } else {
        m_manager.ForEachRecordingNoLock(
            [&](const CRecording& r) { files += static_cast<size_t>(r.GetFileCount()); });
    }
    return files + 1;
}

void CRecExtract::LogFileError(int place, const std::string& path, long osError) const {
    g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "FileException(%d) File %s OS Err %ld\n", place,
                            path.c_str(), osError);
}

// --- Files ---

bool CRecExtract::OpenInto(OpenedFile& f, CRecFile* file) {
    // Clears what an earlier file left, so that tables, totals and the companion cannot be carried
    // over when this file lacks them.
    f = OpenedFile{};
    if (!file || !f.file.Open(file->m_strPath, kStoreReadMode)) {
        return false;
    }
    f.source = std::make_unique<CRecFileSource>(f.file);
    // The first read is needed for the version number, which decides whether the table has to be
    // laid out again in the file's own entry size. If either read fails, the file counts as not
    // opened.
    if (ReadRecFileLayout(*f.source, f.layout, RecEntryForm::CommonReader) != RecReadResult::Ok) {
        f.file.Abort();
        return false;
    }
    // From 650 on the table holds 2376-byte entries; only their times are known.
    if (f.layout.version.version >= 650 &&
        ReadRecFileLayout(*f.source, f.layout, RecEntryForm::FileTable) != RecReadResult::Ok) {
        f.file.Abort();
        return false;
    }
    if (f.layout.version.version >= 501) {
        // A failed sound table does not fail the file: the tables of all channels are emptied, so
        // that none is used half read, and the pictures stay available.
        if (!ReadSoundTables(*f.source, f.layout, f.sound)) {
            LogFileError(3, file->m_strPath, f.source->LastOsError());
            for (auto& t : f.sound) {
                t.clear();
            }
        }
        // The total per channel limits the lead-in worked out in OpenFileNoLock. It stays 0 for a
        // channel without entries.
        for (int c = 0; c < kRecMaxChannels; ++c) {
            uint64_t total = 0;
            for (const tagSOUNDTABLEENTRY540& e : f.sound[static_cast<size_t>(c)]) {
                total += e.length;
            }
            f.soundBytes[static_cast<size_t>(c)] = total;
        }
    }
    if (f.layout.version.soundInCompanion &&
        f.companion.Open(MakeSoundFileName(file->m_strPath), kStoreReadMode)) {
        // The companion is channel 0's stream; its time origin is the file's start.
        try {
            // Replaces the total that the tables gave for channel 0. If the length cannot be read,
            // the companion is closed and the file goes on without it.
            f.soundBytes[0] = f.companion.GetLength();
        } catch (const plat::FileException& e) {
            LogFileError(11, file->m_strPath, e.m_lOsError);
            f.companion.Abort();
        }
    }
    return true;
}

bool CRecExtract::OpenFile(CRecording* recording, CRecFile* file) {
    std::lock_guard guard(m_manager.GetLock());
    return OpenFileNoLock(recording, file);
}

bool CRecExtract::OpenFileNoLock(CRecording* recording, CRecFile* file) {
    // Closing comes first, so a failed open leaves the reader with no file and not with the former
    // one.
    Close();
    if (!recording || !file || !OpenInto(m_open, file)) {
        m_open = OpenedFile{};
        return false;
    }
    m_pOpenRecording = recording;
    m_pOpenFile = file;
    // Makes the player set the window captions again after its next block.
    m_bNamesChanged = true;
    const RecFileHeader& h = m_layout.header;
    m_nCodecTag = MakeFourCC(h.codec[0], h.codec[1], h.codec[2], h.codec[3]);
    for (size_t c = 0; c < kRecMaxChannels; ++c) {
        // Filled with zeros and then given at most kRecCameraNameBytes - 1 characters, so a name
        // of full length still ends in a zero and can be handed out as a C string.
        m_names[c].fill(0);
        const std::string& n = h.cameraNames[c];
        std::copy_n(n.begin(), std::min<size_t>(n.size(), kRecCameraNameBytes - 1), m_names[c].begin());
    }
    m_pNextFile = recording->GetNextFile(file);
    if (m_pNextFile && OpenInto(m_next, m_pNextFile)) {
        m_bNextOpen = true;
        const uint32_t entryBytes = m_next.layout.version.recEntryBytes;
        tagRECTABLEENTRY540 first;
        // The first entry is read for these two entry sizes alone. For others m_nextFirstEntry
        // stays empty and no lead-in is worked out.
        if ((entryBytes == 1296 || entryBytes == 784) && m_next.layout.header.blockCount > 0) {
            if (ReadRecTableEntry(*m_next.source, m_next.layout, 0, first)) {
                m_nextFirstEntry = first;
            } else {
                LogFileError(1, m_pNextFile->m_strPath, m_next.source->LastOsError());
            }
        }
        if (m_nextFirstEntry) {
            const uint32_t bps = BytesPerSecondOf(m_next.layout.soundInfo);
            for (size_t c = 0; c < kRecMaxChannels; ++c) {
                if (m_next.sound[c].empty()) {
                    continue;
                }
                const uint64_t blockKey = RecTimeKey(m_nextFirstEntry->time);
                const uint64_t soundKey = RecTimeKey(m_next.sound[c].front().time);
                // The bytes of sound in the next file that lie before its first block. The keys
                // count 100-ns units, so dividing by 10000 gives milliseconds: sound starting 250
                // ms earlier at 16000 bytes per second makes 4000 bytes. Sound that starts with or
                // after the block gives 0, and the result is capped at what the channel holds.
                const uint64_t ms = blockKey > soundKey ? (blockKey - soundKey) / 10000 : 0;
                m_nextLeadIn[c] = std::min<uint64_t>(ms * bps / 1000, m_next.soundBytes[c]);
            }
        }
    } else {
        // Cleared when the next file could not be opened, so that the pointer stands for a file
        // that is really held. This file is still usable without it.
        m_pNextFile = nullptr;
    }
    return true;
}

// Clears the raw pointers together with the handles, so that no later call follows one into a
// recording that has been removed. Calling it with nothing open does no harm.
void CRecExtract::Close() {
    m_open.file.Abort();
    m_open.companion.Abort();
    m_next.file.Abort();
    m_next.companion.Abort();
    m_open = OpenedFile{};
    m_next = OpenedFile{};
    m_bNextOpen = false;
    m_nextFirstEntry.reset();
    m_nextLeadIn.fill(0);
    m_pOpenRecording = nullptr;
    m_pOpenFile = nullptr;
    m_pNextFile = nullptr;
}

// A null file means the whole recording. The next file is held open too, so its removal also
// closes the pair, although the file in use remains.
void CRecExtract::CloseIfOpen(CRecording* recording, CRecFile* file) {
    if (m_pOpenRecording && m_pOpenRecording == recording && (!file || file == m_pOpenFile)) {
        Close();
    } else if (m_pNextFile && m_pOpenRecording == recording && file == m_pNextFile) {
        Close(); // opened again, without the removed file, on the next access
    }
}

// The same by id, with file id 0 for the whole recording. It asks the held recording and files for
// their ids, so it has to be called while those objects still exist.
void CRecExtract::CloseIfOpen(uint64_t recordingId, uint64_t fileId) {
    if (!m_pOpenRecording || m_pOpenRecording->GetId() != recordingId) {
        return;
    }
    if (fileId == 0 || (m_pOpenFile && m_pOpenFile->GetId() == fileId)) {
        Close();
    } else if (m_pNextFile && m_pNextFile->GetId() == fileId) {
        Close(); // opened again, without the removed file, on the next access
    }
}

// Also forgets the remembered frame positions, which name recordings and files of the store as it
// was.
void CRecExtract::Invalidate() {
    Close();
    for (CPlayPosition& p : m_lastFrame) {
        p.Reset();
    }
}

// --- Header data ---

CRecording* CRecExtract::FirstRecording() const {
    return IsBound() ? Bound() : m_manager.GetNextRecording(nullptr);
}

// With a file already open the answer is yes, whichever file it is. managedOnly turns away a bound
// recording that the manager does not hold; the camera names ask for that, the camera count does
// not. Files without blocks are passed over.
bool CRecExtract::OpenFirstIfNone(bool managedOnly) {
    if (m_pOpenFile) {
        return true;
    }
    CRecording* r = FirstRecording();
    if (managedOnly && IsBound() && !m_bBoundManaged) {
        return false;
    }
    CRecFile* first = r ? r->GetNextFile(nullptr) : nullptr;
    while (first && first->m_nBlocks == 0) {
        first = r->GetNextFile(first);
    }
    return first && OpenFileNoLock(r, first);
}

// The pointer leads into m_names, which the next file opened overwrites, so a caller that keeps
// the name needs a copy.
const char* CRecExtract::GetCameraName(int channel) {
    if (channel < 0 || channel >= kRecMaxChannels) {
        return nullptr;
    }
    std::lock_guard guard(m_manager.GetLock());
    if (!OpenFirstIfNone(true)) {
        return nullptr;
    }
    return m_names[static_cast<size_t>(channel)].data();
}

int CRecExtract::GetCameraCount() {
    std::lock_guard guard(m_manager.GetLock());
    if (!OpenFirstIfNone(false)) {
        return 0;
    }
    // The stored count can reach 255; callers index 64 channels.
    return m_layout.header.ChannelCount();
}

uint32_t CRecExtract::GetCodecTag(CRecording* recording, CRecFile* file) {
    std::lock_guard guard(m_manager.GetLock());
    if (!file) {
        return 0;
    }
    // Asking about a file other than the open one makes it the open one, which also replaces the
    // names and the next file.
    if (file != m_pOpenFile && !OpenFileNoLock(recording, file)) {
        return 0;
    }
    return m_nCodecTag;
}

uint32_t CRecExtract::GetCodecTag(const CPlayPosition& pos) {
    std::lock_guard guard(m_manager.GetLock());
    if (!ValidPosition(pos)) {
        return 0;
    }
    if (pos.GetFile() != m_pOpenFile && !OpenFileNoLock(pos.GetRecording(), pos.GetFile())) {
        return 0;
    }
    return m_nCodecTag;
}

// --- Times and lists ---

bool CRecExtract::GetStartTime(plat::SYSTEMTIME& out) {
    std::lock_guard guard(m_manager.GetLock());
    const CRecording* r = FirstRecording();
    if (!r || !r->m_pStart) {
        return false;
    }
    out = *r->m_pStart;
    return true;
}

void CRecExtract::GetRecordedPeriods(std::vector<plat::SYSTEMTIME>& out) {
    std::lock_guard guard(m_manager.GetLock());
    // A missing start or end is stored as a zero time and not left out, because readers of the
    // list take it in pairs and one gap would shift the rest.
    auto add = [&](const CRecording* r) {
        out.push_back(r->m_pStart.value_or(plat::SYSTEMTIME{}));
        out.push_back(r->m_pEnd.value_or(plat::SYSTEMTIME{}));
    };
    if (IsBound()) {
        if (const CRecording* b = Bound()) {
            add(b);
        }
        return;
    }
    m_manager.ForEachRecordingNoLock([&](const CRecording& r) { add(&r); });
}

void CRecExtract::GetFileList(std::vector<tagRecFileInfo>& out) {
    std::lock_guard guard(m_manager.GetLock());
    auto add = [&](const CRecording* r) {
        for (int i = 0; i < r->GetFileCount(); ++i) {
            tagRecFileInfo info;
            if (r->GetFileInfo(i, info)) {
                out.push_back(std::move(info));
            }
        }
    };
    if (IsBound()) {
        if (const CRecording* b = Bound()) {
            add(b);
        }
        return;
    }
    m_manager.ForEachRecordingNoLock([&](const CRecording& r) { add(&r); });
}

bool CRecExtract::ReadRecordEntry(uint32_t n, tagRECTABLEENTRY540& out) {
    out = tagRECTABLEENTRY540{};
    // No open file or a block number past the end fails, with out already zeroed.
    if (!m_pOpenFile || n >= m_layout.header.blockCount) {
        return false;
    }
    const int v = m_layout.version.version;
    if (v < 510) {
        return true; // such files give times but no pictures
    }
    // A failed read fails: an entry is never taken from wherever the file stands.
    if (!ReadRecTableEntry(*m_open.source, m_layout, n, out)) {
        LogFileError(1, m_pOpenFile->m_strPath, m_open.source->LastOsError());
        out = tagRECTABLEENTRY540{};
        return false;
    }
    // From version 610 on, an entry with an invalid time is replaced by the one before it, frame
    // offsets included: block 7 then answers with the whole of entry 6. Block 0 has none before it
    // and is returned as read.
    if (n > 0 && v >= 610 && !IsValidSystemTime(out.time)) {
        if (!ReadRecTableEntry(*m_open.source, m_layout, n - 1, out)) {
            LogFileError(1, m_pOpenFile->m_strPath, m_open.source->LastOsError());
            out = tagRECTABLEENTRY540{};
            return false;
        }
    }
    return true;
}

bool CRecExtract::GetBlockTimeNoLock(plat::SYSTEMTIME& out, int block, int offset) {
    if (!m_pOpenFile) {
        return false;
    }
    // Added in 64 bits, so that a large block number and offset cannot overflow.
    int64_t n = int64_t{block} + offset;
    if (n < 0) {
        return false;
    }
    // Past the end is an error unless the reader has just switched files; then block 0 of the open
    // file answers. With 100 blocks, block 99 and offset 1 give 100, which becomes 0 in that case.
    if (n >= m_layout.header.blockCount) {
        if (!m_bFileSwitched) {
            return false;
        }
        n = 0;
    }
    return ReadPositionTime(out, m_pOpenRecording, m_pOpenFile, static_cast<int>(n));
}

bool CRecExtract::GetBlockTime(plat::SYSTEMTIME& out, int block, int offset) {
    std::lock_guard guard(m_manager.GetLock());
    return GetBlockTimeNoLock(out, block, offset);
}

bool CRecExtract::GetPositionTime(plat::SYSTEMTIME& out, CRecording* recording, CRecFile* file, int block) {
    std::lock_guard guard(m_manager.GetLock());
    return ReadPositionTime(out, recording, file, block);
}

bool CRecExtract::GetPositionTime(plat::SYSTEMTIME& out, const CPlayPosition& pos) {
    std::lock_guard guard(m_manager.GetLock());
    return ValidPosition(pos) && ReadPositionTime(out, pos.GetRecording(), pos.GetFile(), pos.GetBlock());
}

bool CRecExtract::ReadPositionTime(plat::SYSTEMTIME& out, CRecording* recording, CRecFile* file, int block) {
    CPlayPosition pos;
    pos.Set(recording, file, block);
    if (!ValidPosition(pos)) {
        return false;
    }
    // The open file answers from its table without another open. Below version 510 ReadRecordEntry
    // gives an empty entry, so the time comes from the file object, as it does for files that are
    // not open.
    if (recording == m_pOpenRecording && file == m_pOpenFile && m_layout.version.version >= 510) {
        tagRECTABLEENTRY540 e;
        if (!ReadRecordEntry(static_cast<uint32_t>(block), e)) {
            return false;
        }
        out = e.time;
        return true;
    }
    return file->ReadBlockTime(out, block);
}

bool CRecExtract::IsSameFrame(int channel, CPlayPosition a, CPlayPosition b) {
    if (channel < 0 || channel >= kRecMaxChannels) {
        return false;
    }
    std::lock_guard guard(m_manager.GetLock());
    // Answers for two blocks of the open file with a later than b; anything else counts as a
    // different frame, which costs a repeated read but does not leave an old picture on screen.
    if (!ValidPosition(a) || !ValidPosition(b) || a.GetRecording() != b.GetRecording() ||
        a.GetFile() != b.GetFile() || a.GetFile() != m_pOpenFile || a.GetBlock() <= b.GetBlock()) {
        return false;
    }
    tagRECTABLEENTRY540 ea, eb;
    if (!ReadRecordEntry(static_cast<uint32_t>(a.GetBlock()), ea) ||
        !ReadRecordEntry(static_cast<uint32_t>(b.GetBlock()), eb)) {
        return false;
    }
    const size_t c = static_cast<size_t>(channel);
    return ea.frameOffset[c] == eb.frameOffset[c];
}

// --- Positions ---

bool CRecExtract::ValidPosition(const CPlayPosition& pos) const {
    // A bound recording that has gone makes a position invalid. Passing its null on would check
    // the position against the whole store instead.
    if (IsBound()) {
        const CRecording* b = Bound();
        return b && pos.IsValid(b, m_manager);
    }
    return pos.IsValid(nullptr, m_manager);
}

bool CRecExtract::FindPosition(plat::SYSTEMTIME t, CPlayPosition& out) {
    std::lock_guard guard(m_manager.GetLock());
    // The time moves onto the edge it shares a second with, so that the file
    // and block lookups below find that edge.
    CRecording* r = IsBound() ? Bound() : m_manager.FindRecordingAt(t);
    if (!r || !r->SnapToRecording(t)) {
        return false;
    }
    // The search narrows from recording to file to block, and a miss at any stage fails. out is
    // written at the end, so after a failure it still holds what the caller had.
    CRecFile* f = r->FindFileAt(t);
    if (!f) {
        return false;
    }
    const int block = f->FindBlock(t);
    if (block < 0) {
        return false;
    }
    out.Set(r, f, block);
    return true;
}

bool CRecExtract::FindPositionFrom(plat::SYSTEMTIME t, CPlayPosition& out) {
    // An exact hit wins. Otherwise the first block of a later recording is taken: with recordings
    // from 8:00 to 9:00 and 11:00 to 12:00, 10:00 leads to the one at 11:00.
    if (FindPosition(t, out)) {
        return true;
    }
    std::lock_guard guard(m_manager.GetLock());
    const uint64_t k = RecTimeKey(t);
    // Recordings are kept in time order: the first that starts after t.
    for (CRecording* r : m_manager.GetRecordingsNoLock()) {
        if (IsBound() && r != Bound()) {
            continue;
        }
        if (!r->m_pStart || RecTimeKey(*r->m_pStart) <= k) {
            continue;
        }
        // Files without blocks are skipped, and a recording made up of such files is passed over
        // for the one after it.
        for (CRecFile* f = r->GetNextFile(nullptr); f; f = r->GetNextFile(f)) {
            if (f->m_nBlocks > 0) {
                out.Set(r, f, 0);
                return ValidPosition(out);
            }
        }
    }
    return false;
}

namespace {

// The first file from `file` on (itself included) that holds a block.
CRecFile* FirstWithBlocks(const CRecording& r, CRecFile* file) {
    while (file && file->m_nBlocks == 0) {
        file = r.GetNextFile(file);
    }
    return file;
}

CRecFile* LastWithBlocks(const CRecording& r, CRecFile* file) {
    while (file && file->m_nBlocks == 0) {
        file = r.GetPrevFile(file);
    }
    return file;
}

// Block times of files other than the open one, read through one open
// handle per file while a walk stays in it.
class BlockTimeCursor {
public:
    bool Read(CRecFile* file, int block, plat::SYSTEMTIME& out) {
        if (file != m_pFile) {
            // Forgotten before the new file is tried, so that after a failed open the cursor does
            // not take the closed file for the one it has.
            m_pFile = nullptr;
            m_file.Abort();
            if (!m_file.Open(file->m_strPath, kStoreReadMode)) {
                return false;
            }
            m_source = std::make_unique<CRecFileSource>(m_file);
            if (ReadRecFileLayout(*m_source, m_layout) != RecReadResult::Ok) {
                m_file.Abort();
                return false;
            }
            m_pFile = file;
        }
        // The sign is tested before the cast, which would turn a negative block into a huge
        // number.
        return block >= 0 && static_cast<uint32_t>(block) < m_layout.header.blockCount &&
               ReadBlockTimeFrom(*m_source, m_layout, file->m_strPath, static_cast<uint32_t>(block), out);
    }

private:
    CRecFile* m_pFile = nullptr;
    plat::File m_file;
    std::unique_ptr<CRecFileSource> m_source;
    RecFileLayout m_layout;
};

} // namespace

// Moves to block 0 of the next file that has blocks, first in the same recording and then, when
// not bound, in later ones. A position without a file starts at the recording's first. pos is left
// alone when nothing is found, which MovePosition depends on.
bool CRecExtract::NextFilePosition(CPlayPosition& pos) {
    CRecording* r = pos.GetRecording();
    if (!r || r->GetFileCount() == 0) {
        return false;
    }
    if (CRecFile* f = FirstWithBlocks(*r, r->GetNextFile(pos.GetFile()))) {
        pos.Set(r, f, 0);
        return true;
    }
    if (IsBound()) {
        return false;
    }
    for (CRecording* n = m_manager.GetNextRecording(r); n; n = m_manager.GetNextRecording(n)) {
        if (CRecFile* f = FirstWithBlocks(*n, n->GetNextFile(nullptr))) {
            pos.Set(n, f, 0);
            return true;
        }
    }
    return false;
}

// The mirror image: lands on the last block of the nearest earlier file, so that a backward walk
// goes on without a gap. In an earlier recording the search starts from its last file.
bool CRecExtract::PrevFilePosition(CPlayPosition& pos) {
    CRecording* r = pos.GetRecording();
    if (!r || r->GetFileCount() == 0) {
        return false;
    }
    if (CRecFile* f = LastWithBlocks(*r, r->GetPrevFile(pos.GetFile()))) {
        pos.Set(r, f, static_cast<int>(f->m_nBlocks) - 1);
        return true;
    }
    if (IsBound()) {
        return false;
    }
    for (CRecording* p = m_manager.GetPrevRecording(r); p; p = m_manager.GetPrevRecording(p)) {
        if (CRecFile* last = LastWithBlocks(*p, p->GetPrevFile(nullptr))) {
            pos.Set(p, last, static_cast<int>(last->m_nBlocks) - 1);
            return true;
        }
    }
    return false;
}

bool CRecExtract::MovePosition(CPlayPosition& pos, int blocks, int seconds) {
    std::lock_guard guard(m_manager.GetLock());
    // A position that is unset or out of date goes to the first block, whatever move was asked
    // for. This is how play begins when no block has been shown yet.
    if (!ValidPosition(pos)) {
        SetToFirst(pos);
        return ValidPosition(pos);
    }
    // Every walk below visits each file at most once.
    const size_t limit = StepLimit();
    if (blocks > 0) {
        CPlayPosition last;
        SetToLast(last);
        // Standing on the last block is the one case in which a forward move fails; a move that
        // overshoots stops there and still succeeds.
        if (pos == last) {
            return false;
        }
        int64_t target = int64_t{pos.GetBlock()} + blocks;
        CPlayPosition at = pos;
        // The target is counted from the start of the file reached. With files of 100 and 50
        // blocks, block 95 plus 10 gives 105, which is block 5 of the second file; plus 200 gives
        // 195 there, and with no file after it ends at block 49.
        for (size_t files = 0; target >= at.GetFile()->m_nBlocks; ++files) {
            CPlayPosition next = at;
            if (files == limit || !NextFilePosition(next)) {
                target = int64_t{at.GetFile()->m_nBlocks} - 1;
                break;
            }
            target -= at.GetFile()->m_nBlocks;
            at = next;
        }
        pos.Set(at.GetRecording(), at.GetFile(), static_cast<int>(target));
        return true;
    }
    if (blocks < 0) {
        CPlayPosition first;
        SetToFirst(first);
        if (pos == first) {
            return false;
        }
        int64_t target = int64_t{pos.GetBlock()} + blocks;
        CPlayPosition at = pos;
        // A negative target is made up from the file before: block 3 minus 10 gives -7, and a
        // previous file of 100 blocks makes that block 93. With no earlier file it stops at block
        // 0.
        for (size_t files = 0; target < 0; ++files) {
            CPlayPosition prev = at;
            if (files == limit || !PrevFilePosition(prev)) {
                target = 0;
                break;
            }
            target += prev.GetFile()->m_nBlocks;
            at = prev;
        }
        pos.Set(at.GetRecording(), at.GetFile(), static_cast<int>(target));
        return true;
    }
    if (seconds == 0) {
        return false;
    }
    plat::SYSTEMTIME now{};
    if (!ReadPositionTime(now, pos.GetRecording(), pos.GetFile(), pos.GetBlock())) {
        return false;
    }
    // The target as a signed 64-bit key, so that moves in both directions share the comparison
    // below.
    const int64_t targetKey =
        static_cast<int64_t>(RecTimeKey(now)) + int64_t{seconds} * static_cast<int64_t>(kTicksPerSecond);
    // Times of other files come through a separate handle, so a long walk does not replace the
    // open file and its names or reopen a file for each block.
    BlockTimeCursor cursor;
    auto timeAt = [&](const CPlayPosition& p, plat::SYSTEMTIME& t) {
        if (p.GetFile() == m_pOpenFile && p.GetRecording() == m_pOpenRecording) {
            return ReadPositionTime(t, p.GetRecording(), p.GetFile(), p.GetBlock());
        }
        return cursor.Read(p.GetFile(), p.GetBlock(), t);
    };
    CPlayPosition at = pos;
    // Goes block by block, as blocks need not be evenly spaced. From 10:00:00 plus 5 seconds, with
    // blocks at :02, :04 and :07, it stops at :07, the first at or past the target. The count
    // rises on a change of file and not on a step within one.
    for (size_t files = 0; files < limit;) {
        CPlayPosition step = at;
        if (seconds > 0) {
            if (step.GetBlock() + 1 < static_cast<int>(step.GetFile()->m_nBlocks)) {
                step.Set(step.GetRecording(), step.GetFile(), step.GetBlock() + 1);
            } else if (!NextFilePosition(step)) {
                break;
            } else {
                ++files;
            }
        } else {
            if (step.GetBlock() > 0) {
                step.Set(step.GetRecording(), step.GetFile(), step.GetBlock() - 1);
            } else if (!PrevFilePosition(step)) {
                break;
            } else {
                ++files;
            }
        }
        at = step;
        plat::SYSTEMTIME t{};
        // The position has already moved to the block whose time could not be read, and the walk
        // ends there.
        if (!timeAt(at, t)) {
            break;
        }
        const int64_t k = static_cast<int64_t>(RecTimeKey(t));
        if ((seconds > 0 && k >= targetKey) || (seconds < 0 && k <= targetKey)) {
            break;
        }
    }
    // Running out of blocks before the target still counts as a move if at least one step was
    // made.
    const bool moved = at != pos;
    pos = at;
    return moved;
}

// Expects the manager's lock to be held. A null recording leads to the store's first. Just the
// direct neighbour is tried: if it has no blocks, or the reader is bound, out stays as passed in
// and the result tells whether that is valid.
bool CRecExtract::GetNextRecordingPosition(CPlayPosition& out, CRecording* recording) {
    if (!IsBound()) {
        CRecording* n = m_manager.GetNextRecording(recording);
        CRecFile* f = n ? FirstWithBlocks(*n, n->GetNextFile(nullptr)) : nullptr;
        if (f) {
            out.Set(n, f, 0);
        }
    }
    return ValidPosition(out);
}

bool CRecExtract::GetPrevRecordingPosition(CPlayPosition& out, CRecording* recording) {
    if (!IsBound() && recording) {
        CRecording* p = m_manager.GetPrevRecording(recording);
        // Searches from the recording's first file, so going back lands on its beginning and not
        // on its last block.
        CRecFile* f = p ? FirstWithBlocks(*p, p->GetNextFile(nullptr)) : nullptr;
        if (f) {
            out.Set(p, f, 0);
        }
    }
    return ValidPosition(out);
}
