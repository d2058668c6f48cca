/*
 * Reads the header and block table of closed recording files to fill catalogue entries, find a
 * block by time and delete files. Each reading method opens the file, decodes its layout through
 * CRecFileSource and lets go of it on return, so no handle is shared between calls. Blocks are
 * compared by RecTimeKey, while the first guess of a search uses whole seconds. Ids come from one
 * process-wide counter, singly or in reserved blocks.
 */
#include "client/recording/RecFile.h"

#include "client/core/LogFile.h"
#include "client/core/SystemTimeUtils.h"
#include "client/core/TextUtils.h"
#include "client/recording/RecFileReader.h"
#include "platform/file/File.h"
#include "platform/file/FileSystem.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<uint64_t> g_nextFileId{1};

int64_t WholeSeconds(const plat::SYSTEMTIME& t) {
    return static_cast<int64_t>(RecTimeKey(t) / plat::kFileTimeTicksPerSecond);
}

// Only the regular file the name is: a link is never followed out of the
// store, and a FIFO named like a recording never holds the reader (and the
// manager's lock with it).
bool OpenForReading(const std::string& path, plat::File& file) {
    return file.Open(path, plat::File::modeRead | plat::File::shareDenyWrite | plat::File::modeRegularOnly);
}

} // namespace

bool ReadBlockTimeFrom(CRecFileSource& src, const RecFileLayout& l, const std::string& path, uint32_t n,
                       plat::SYSTEMTIME& out) {
    tagRECTABLEENTRY540 e;
    auto read = [&](uint32_t i) {
        if (!ReadRecTableEntry(src, l, i, e)) {
            const int place =
                l.version.recEntryBytes == 260 ? 13 : (l.version.recEntryBytes == 516 ? 14 : 15);
            g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "FileException(%d) File %s OS Err %ld\n", place,
                                    path.c_str(), src.LastOsError());
            return false;
        }
        return true;
    };
    if (!read(n)) {
        return false;
    }
    out = e.time;
    // For these layouts the time is returned as read, without the check for validity below.
    if (l.version.blockTimeByOffset) {
        return true;
    }
    // Walks back to the nearest valid time: if entries 5 and 4 are invalid, block 5 gets the time
    // of entry 3. The walk ends at entry 1, and if that is invalid too, the call still returns
    // true with the invalid time.
    for (uint32_t k = n; !IsValidSystemTime(out) && k > 1;) {
        --k;
        if (!read(k)) {
            return false;
        }
        out = e.time;
    }
    return true;
}

uint64_t RecTimeKey(const plat::SYSTEMTIME& t) {
    uint64_t ft = 0;
    if (!plat::SystemTimeToFileTime(t, ft)) {
        return 0;
    }
    return ft;
}

uint32_t SizeInMiB(uint64_t bytes) {
    // Adding half a MiB before the division rounds: 1,572,864 bytes (1.5 MiB) give 2, one byte
    // less gives 1.
    return static_cast<uint32_t>((bytes + 524288) / 1048576);
}

// m_end is computed from m_next, so m_next must stay declared first. With the counter at 10 and
// count 3, this block owns 10 to 12 and the counter moves to 13.
CRecFile::IdBlock::IdBlock(uint64_t count) : m_next(g_nextFileId.fetch_add(count)), m_end(m_next + count) {}

uint64_t CRecFile::IdBlock::Next() {
    return m_next < m_end ? m_next++ : g_nextFileId++;
}

CRecFile::CRecFile(std::string path) : m_strPath(std::move(path)), m_nId(g_nextFileId++) {}

CRecFile::CRecFile(std::string path, IdBlock& ids) : m_strPath(std::move(path)), m_nId(ids.Next()) {}

void CRecFile::Renew(std::string_view path, IdBlock& ids) {
    m_strPath.assign(path);
    m_pStart.reset();
    m_pEnd.reset();
    m_nSize = m_nSoundSize = m_nBlocks = m_nLostBlocks = 0;
    // The new id keeps positions that still name the old entry from matching the reused object.
    m_nId = ids.Next();
}

// The catalogue fields are set only once the layout is good and holds blocks; any other status
// leaves them as they were.
CRecFile::HeaderStatus CRecFile::ReadHeaderStatus() {
    // The recorder's open file would read as unclosed: never judge it.
    if (plat::IsOpenForWrite(m_strPath) || plat::IsLockedByOther(m_strPath)) {
        return HeaderStatus::Busy;
    }
    plat::File file;
    if (!OpenForReading(m_strPath, file)) {
        return HeaderStatus::Unreadable;
    }
    CRecFileSource src(file);
    RecFileLayout l;
    switch (ReadRecFileLayout(src, l)) {
    case RecReadResult::Ok:
        break;
    case RecReadResult::Short:
    case RecReadResult::Unclosed:
        return HeaderStatus::Garbage;
    case RecReadResult::BadTables:
        return HeaderStatus::Damaged;
    // Kept apart from Garbage, so that a failing disk cannot get a recording deleted.
    case RecReadResult::ReadError:
        return HeaderStatus::Unreadable;
    }
    if (l.header.blockCount == 0) {
        return HeaderStatus::Empty; // no position could ever stand in it
    }
    m_pStart = l.header.start;
    m_pEnd = l.header.end;
    m_nSize = SizeInMiB(l.fileLength);
    m_nBlocks = l.header.blockCount;
    m_nLostBlocks = l.lostBlocks;
    m_nSoundSize = 0;
    plat::File companion;
    if (OpenForReading(MakeSoundFileName(m_strPath), companion)) {
        // The companion is optional: when it is absent or its length cannot be read, its size
        // counts as 0 and the header stays Ok.
        try {
            m_nSoundSize = SizeInMiB(companion.GetLength());
        } catch (const plat::FileException&) {
        }
    }
    return HeaderStatus::Ok;
}

uint32_t CRecFile::DeleteFiles() {
    // Starts from both sizes and takes back the size of each file whose removal fails.
    uint32_t freed = m_nSize + m_nSoundSize;
    if (m_nSize != 0 && !plat::DeleteFile(m_strPath)) {
        freed -= m_nSize;
    }
    if (m_nSoundSize != 0 && !plat::DeleteFile(MakeSoundFileName(m_strPath))) {
        freed -= m_nSoundSize;
    }
    return freed;
}

bool CRecFile::ReadBlockTime(plat::SYSTEMTIME& out, int block) {
    // Must come before the cast below, which would turn a negative block into a huge unsigned one.
    if (block < 0) {
        return false;
    }
    plat::File file;
    if (!OpenForReading(m_strPath, file)) {
        return false;
    }
    CRecFileSource src(file);
    RecFileLayout l;
    if (ReadRecFileLayout(src, l) != RecReadResult::Ok ||
        static_cast<uint32_t>(block) >= l.header.blockCount) {
        return false;
    }
    return ReadBlockTimeFrom(src, l, m_strPath, static_cast<uint32_t>(block), out);
}

int CRecFile::FindBlock(const plat::SYSTEMTIME& t) {
    plat::File file;
    if (!OpenForReading(m_strPath, file)) {
        return -1;
    }
    CRecFileSource src(file);
    RecFileLayout l;
    if (ReadRecFileLayout(src, l) != RecReadResult::Ok) {
        return -1;
    }
    const int64_t count = l.header.blockCount;
    if (count == 0) {
        return -1;
    }
    const int64_t s = WholeSeconds(l.header.start);
    const int64_t e = WholeSeconds(l.header.end);
    const int64_t ts = WholeSeconds(t);
    int64_t est;
    // A recording within one second would divide by zero below, so the guess is the last block.
    if (s == e) {
        est = count - 1;
    } else {
        // Assumes blocks spread evenly over the period: 100 blocks in 50 s and t 10 s after the
        // start give 100 * 10 / 50 - 1 = 19. The clamp catches times outside the period.
        est = static_cast<int64_t>(static_cast<double>(count) * static_cast<double>(ts - s) /
                                   static_cast<double>(e - s)) -
              1;
        est = std::clamp<int64_t>(est, 0, count - 1);
    }
    const uint64_t target = RecTimeKey(t);
    // The entry's own time: an invalid one sorts first, as the earlier valid
    // time that ReadBlockTime would walk back to does, without a linear walk
    // inside every probe of the search.
    auto timeAt = [&](int64_t i, uint64_t& key) {
        tagRECTABLEENTRY540 entry;
        if (!ReadRecTableEntry(src, l, static_cast<uint32_t>(i), entry)) {
            g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "FileException(15) File %s OS Err %ld\n",
                                    m_strPath.c_str(), src.LastOsError());
            return false;
        }
        key = RecTimeKey(entry.time);
        return true;
    };
    uint64_t key = 0;
    if (!timeAt(est, key)) {
        // An unreadable entry does not fail the search; the estimate is returned.
        return static_cast<int>(est);
    }
    // The first block at or after t, searched on the side the estimate points
    // to; when every block is earlier, the estimate stands.
    int64_t lo, hi, result = est;
    if (key < target) {
        lo = est + 1;
        hi = count; // answer in [lo, hi], hi meaning none
    } else {
        lo = 0;
        hi = est;
    }
    // Entries before lo are earlier than t and those from hi on are not, provided times ascend.
    // For times 10, 20, 30, 40, target 25 and estimate 0, the range [1, 4] shrinks to [1, 2], then
    // to 2, the block at 30.
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        uint64_t k = 0;
        if (!timeAt(mid, k)) {
            return static_cast<int>(result);
        }
        if (k >= target) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    if (lo < count) {
        result = lo;
    }
    return static_cast<int>(result);
}
