#include "client/recording/RecFileReader.h"

#include "client/recording/RecBytes.h"
#include "platform/file/File.h"

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <unistd.h>

using namespace recbytes;

bool CRecMemorySource::ReadAt(uint64_t offset, void* buffer, size_t count) {
    if (offset > m_bytes.size() || count > m_bytes.size() - offset) {
        return false;
    }
    std::memcpy(buffer, m_bytes.data() + offset, count);
    return true;
}

uint64_t CRecFileSource::Length() {
    try {
        return m_file.GetLength();
    } catch (const plat::FileException& e) {
        m_lastOsError = e.m_lOsError;
        return 0;
    }
}

bool CRecFileSource::ReadFile(uint64_t offset, uint8_t* out, size_t count, size_t& got) {
    got = 0;
    while (got < count) {
        const ssize_t n = ::pread(m_file.Handle(), out + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            m_lastOsError = errno;
            return false;
        }
        if (n == 0) {
            break; // end of file
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

bool CRecFileSource::ReadAt(uint64_t offset, void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    ++m_clock;
    for (Window& w : m_windows) {
        if (w.length > 0 && offset >= w.start && offset - w.start <= w.length &&
            count <= w.length - (offset - w.start)) {
            std::memcpy(out, w.bytes.get() + (offset - w.start), count);
            w.used = m_clock;
            return true;
        }
    }
    size_t got = 0;
    if (count > kWindowBytes / 2) {
        // Large pieces (whole pictures, tables) go straight to the caller.
        return ReadFile(offset, out, count, got) && got == count;
    }
    // A read a little ahead of a window continues a walk there: read ahead a
    // whole window. Anywhere else read just the piece (a header check that
    // touches a file once costs no more than before), kept in the least
    // recently used window so that a walk starting there is seen next time.
    Window* slot = nullptr;
    bool walk = false;
    for (Window& w : m_windows) {
        if (w.length > 0 && offset >= w.start && offset - w.start <= w.length + kWindowBytes) {
            slot = &w;
            walk = true;
            break;
        }
    }
    if (!slot) {
        slot = &m_windows[0];
        for (Window& w : m_windows) {
            if (w.used < slot->used) {
                slot = &w;
            }
        }
    }
    // A walk reads twice as far ahead as the last time it ran out, from one
    // window up to kMaxAheadBytes; any other read starts over at one window.
    const size_t ahead = walk ? std::min(kMaxAheadBytes, std::max(kWindowBytes, 2 * slot->ahead)) : kWindowBytes;
    if (slot->capacity < ahead) {
        slot->bytes = std::make_unique_for_overwrite<uint8_t[]>(ahead);
        slot->capacity = ahead;
    }
    slot->length = 0;
    slot->ahead = walk ? ahead : 0;
    if (!ReadFile(offset, slot->bytes.get(), walk ? ahead : count, got)) {
        return false;
    }
    slot->start = offset;
    slot->length = got;
    slot->used = m_clock;
    if (got < count) {
        return false;
    }
    std::memcpy(out, slot->bytes.get(), count);
    return true;
}

namespace {

bool PlausibleTime(const plat::SYSTEMTIME& t) {
    return t.wYear >= 1900 && t.wYear <= 2100 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= 31 && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60;
}

// Places the tables for one record-entry size; false when the counts do not fit.
bool PlaceTables(RecFileLayout& out) {
    const uint64_t blocks = out.header.blockCount;
    const uint64_t room = out.fileLength - out.dataStart;
    const uint64_t recBytes = blocks * out.version.recEntryBytes; // < 2^32 * 2376, no overflow
    if (recBytes > room) {
        return false;
    }
    out.recTableStart = out.fileLength - recBytes;
    const uint64_t soundBytes = out.soundEntryCount * out.version.soundEntryBytes;
    if (soundBytes > out.recTableStart - out.dataStart) {
        return false;
    }
    out.soundTableStart = out.recTableStart - soundBytes;
    return true;
}

bool ReadTimeOfEntry(IRecByteSource& src, const RecFileLayout& l, uint32_t block, plat::SYSTEMTIME& t) {
    tagRECTABLEENTRY540 e;
    if (!ReadRecTableEntry(src, l, block, e)) {
        return false;
    }
    t = e.time;
    return true;
}

// True when the first and the last entry give believable times.
bool TablesLookRight(IRecByteSource& src, const RecFileLayout& l) {
    if (l.header.blockCount == 0) {
        return true;
    }
    plat::SYSTEMTIME first{}, last{};
    return ReadTimeOfEntry(src, l, 0, first) && ReadTimeOfEntry(src, l, l.header.blockCount - 1, last) &&
           PlausibleTime(first) && PlausibleTime(last);
}

// True unless a table of timed entries begins with another time than the
// header's start (the writer takes the start from the first entry).
bool StartsAtHeaderStart(IRecByteSource& src, const RecFileLayout& l) {
    const uint32_t size = l.version.recEntryBytes;
    if ((size != 1296 && size != 784) || l.header.blockCount == 0) {
        return true;
    }
    plat::SYSTEMTIME first{};
    return ReadTimeOfEntry(src, l, 0, first) && first == l.header.start;
}

bool EndsAtHeaderEnd(IRecByteSource& src, const RecFileLayout& l) {
    const uint32_t size = l.version.recEntryBytes;
    if ((size != 1296 && size != 784) || l.header.blockCount == 0) {
        return true;
    }
    plat::SYSTEMTIME last{};
    return ReadTimeOfEntry(src, l, l.header.blockCount - 1, last) && last == l.header.end;
}

// A closed file cut short (a copy that stopped early) has its record table
// placed too far forward by the file length. Its real start is where the
// header's start time stands as an entry time behind the computed place;
// the entries before the cut are whole.
bool FindCutTable(IRecByteSource& src, RecFileLayout& l) {
    const uint32_t size = l.version.recEntryBytes;
    if ((size != 1296 && size != 784) || l.header.blockCount == 0) {
        return false;
    }
    constexpr uint64_t kMaxSearchBytes = 64ull << 20;
    const uint64_t soundBytes = l.soundEntryCount * l.version.soundEntryBytes;
    const uint64_t tableBytes = uint64_t{l.header.blockCount} * size;
    uint64_t lo = l.dataStart + soundBytes;
    if (l.fileLength > tableBytes) {
        lo = std::max(lo, l.fileLength - tableBytes + 1);
    }
    if (l.fileLength < size || l.fileLength - size < lo || l.fileLength - lo > kMaxSearchBytes) {
        return false;
    }
    const uint64_t hi = l.fileLength - size; // at least one whole entry
    std::vector<uint8_t> bytes(static_cast<size_t>(l.fileLength - lo));
    if (!src.ReadAt(lo, bytes.data(), bytes.size())) {
        return false;
    }
    uint8_t start[16];
    recbytes::PutTime(start, l.header.start);
    for (uint64_t p = lo; p <= hi; ++p) {
        const uint8_t* at = bytes.data() + (p - lo);
        if (std::memcmp(at, start, sizeof start) != 0) {
            continue;
        }
        // A sound entry's time can equal it too: an entry's pictures stand before the tables.
        const tagRECTABLEENTRY540 e =
            DecodeRecTableEntry(std::span<const uint8_t>(at, size), l.version);
        const bool before = std::all_of(e.frameOffset.begin(), e.frameOffset.end(),
                                        [&](uint64_t o) { return o < p - soundBytes; });
        if (!before) {
            continue;
        }
        const uint32_t whole = static_cast<uint32_t>((l.fileLength - p) / size);
        if (whole >= l.header.blockCount) {
            return false; // not cut: the table just begins otherwise
        }
        RecFileLayout cut = l;
        cut.lostBlocks = l.header.blockCount - whole;
        cut.header.blockCount = whole;
        cut.recTableStart = p;
        cut.soundTableStart = p - soundBytes;
        plat::SYSTEMTIME last{};
        if (!ReadTimeOfEntry(src, cut, whole - 1, last)) {
            return false;
        }
        cut.header.end = last;
        l = cut;
        return true;
    }
    return false;
}

// The other record-entry size of versions where the two readers disagree.
uint32_t AlternativeEntryBytes(int v, uint32_t chosen) {
    if (v >= 650) {
        return chosen == 2376 ? 1296 : 2376;
    }
    if (v >= 500 && v <= 509 && v != 501) {
        return chosen == 516 ? 260 : 516;
    }
    return 0;
}

} // namespace

RecReadResult ReadRecFileLayout(IRecByteSource& src, RecFileLayout& out, RecEntryForm form) {
    out = RecFileLayout{};
    out.fileLength = src.Length();
    uint8_t head[kRecHeaderBytes640];
    const size_t firstRead =
        out.fileLength < kRecHeaderBytes640 ? static_cast<size_t>(out.fileLength) : kRecHeaderBytes640;
    if (firstRead < 16) {
        return RecReadResult::Short;
    }
    if (!src.ReadAt(0, head, firstRead)) {
        return RecReadResult::ReadError;
    }
    const int version = RecVersionFromMagic(head);
    out.version = GetRecVersionLayout(version, form);
    if (out.fileLength < out.version.headerBytes) {
        return RecReadResult::Short;
    }
    out.header = DecodeRecHeader(std::span<const uint8_t>(head, out.version.headerBytes), out.version);
    if (out.header.closed != 1) {
        return RecReadResult::Unclosed;
    }
    out.dataStart = out.version.headerBytes + out.version.soundInfoBytes;
    if (out.fileLength < out.dataStart) {
        return RecReadResult::BadTables;
    }
    if (out.version.soundInfoBytes > 0) {
        uint8_t info[264];
        if (!src.ReadAt(out.version.headerBytes, info, out.version.soundInfoBytes)) {
            return RecReadResult::ReadError;
        }
        out.soundInfo =
            DecodeRecSoundInfo(std::span<const uint8_t>(info, out.version.soundInfoBytes), out.version);
    } else {
        out.soundInfo = DecodeRecSoundInfo({}, out.version);
    }
    for (uint32_t c = 0; c < out.version.soundChannels; ++c) {
        out.soundEntryCount += out.soundInfo.counts[c];
    }

    const bool primaryFits = PlaceTables(out);
    if (primaryFits && TablesLookRight(src, out) && StartsAtHeaderStart(src, out)) {
        return RecReadResult::Ok;
    }
    const uint32_t other = AlternativeEntryBytes(version, out.version.recEntryBytes);
    if (other != 0) {
        RecFileLayout alt = out;
        alt.version.recEntryBytes = other;
        if (PlaceTables(alt) && TablesLookRight(src, alt)) {
            out = alt;
            return RecReadResult::Ok;
        }
    }
    if (FindCutTable(src, out)) {
        return RecReadResult::Ok;
    }
    if (primaryFits && !TablesLookRight(src, out) && !StartsAtHeaderStart(src, out) &&
        !EndsAtHeaderEnd(src, out)) {
        return RecReadResult::BadTables; // cut before its first entry: nothing whole
    }
    if (primaryFits) {
        PlaceTables(out);
        return RecReadResult::Ok;
    }
    return RecReadResult::BadTables;
}

bool ReadRecTableEntry(IRecByteSource& src, const RecFileLayout& l, uint32_t block,
                       tagRECTABLEENTRY540& out) {
    if (block >= l.header.blockCount) {
        return false;
    }
    const uint32_t size = l.version.recEntryBytes;
    uint8_t buf[2376];
    if (size > sizeof buf || !src.ReadAt(l.recTableStart + static_cast<uint64_t>(block) * size, buf, size)) {
        return false;
    }
    out = DecodeRecTableEntry(std::span<const uint8_t>(buf, size), l.version);
    if (size == 516 || size == 260) {
        const uint64_t at = static_cast<uint64_t>(plat::LoadU32(buf)) + 4;
        uint8_t t[16];
        if (!src.ReadAt(at, t, sizeof t)) {
            return false;
        }
        out.time = GetTime(t);
    }
    return true;
}

bool ReadRecTable(IRecByteSource& src, const RecFileLayout& l, std::vector<tagRECTABLEENTRY540>& out) {
    out.clear();
    out.reserve(l.header.blockCount); // bounded by the file length already
    for (uint32_t i = 0; i < l.header.blockCount; ++i) {
        tagRECTABLEENTRY540 e;
        if (!ReadRecTableEntry(src, l, i, e)) {
            return false;
        }
        out.push_back(e);
    }
    return true;
}

bool ReadSoundTables(IRecByteSource& src, const RecFileLayout& l,
                     std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels>& out) {
    for (auto& v : out) {
        v.clear();
    }
    const uint32_t size = l.version.soundEntryBytes;
    if (size == 0 || l.soundEntryCount == 0) {
        return true;
    }
    std::vector<uint8_t> all(static_cast<size_t>(l.soundEntryCount * size));
    if (!src.ReadAt(l.soundTableStart, all.data(), all.size())) {
        return false;
    }
    const uint8_t* p = all.data();
    for (uint32_t c = 0; c < l.version.soundChannels; ++c) {
        uint64_t add = 0;
        uint64_t previousRaw = 0;
        out[c].reserve(l.soundInfo.counts[c]);
        for (uint32_t i = 0; i < l.soundInfo.counts[c]; ++i, p += size) {
            tagSOUNDTABLEENTRY540 e = DecodeSoundTableEntry(std::span<const uint8_t>(p, size), l.version);
            const uint64_t raw = e.offset;
            // A 32-bit offset that drops far below the previous one went past 4 GiB.
            if (l.version.wrapsAt4GiB && raw != 0 && i > 0 && raw + kRecWrapDropBytes < previousRaw) {
                add += uint64_t{1} << 32;
            }
            previousRaw = raw;
            e.offset = raw + add;
            out[c].push_back(e);
        }
    }
    return true;
}
