/*
 * Recognises recording and companion files by name, and converts the list of recordings to and
 * from a flat index of a fixed header followed by fixed-size entries. Encoding writes the whole
 * index into one buffer; decoding first checks the header and count, then produces views into the
 * input bytes, which DecodeRecIndex copies into owning entries. Writer and reader use the same
 * literal field offsets, so a layout change must be made in both.
 */
#include "client/recording/RecIndex.h"

#include "client/recording/RecBytes.h"
#include "platform/file/Path.h"
#include "platform/text/AsciiCase.h"

#include <algorithm>
#include <cstring>

using namespace recbytes;

namespace {

// The length test comes first, so the fixed positions read below exist. Only the extension ignores
// case.
bool IsDigitsDotExt(std::string_view name, char last) {
    if (name.size() != 12 || name[8] != '.') {
        return false;
    }
    for (size_t i = 0; i < 8; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return plat::FoldAscii(name[9]) == 'k' && plat::FoldAscii(name[10]) == 'x' &&
           plat::FoldAscii(name[11]) == last;
}

} // namespace

bool IsRecordingFileName(std::string_view name) {
    return IsDigitsDotExt(name, 'r');
}
// Digits are not checked here, so call IsRecordingFileName first: "00000123.kxr" gives 123. Eight
// digits reach at most 99999999, which fits 32 bits.
uint32_t RecordingFileNumber(std::string_view name) {
    uint32_t n = 0;
    for (size_t i = 0; i < 8 && i < name.size(); ++i) {
        n = n * 10 + static_cast<uint32_t>(name[i] - '0');
    }
    return n;
}
bool IsCompanionFileName(std::string_view name) {
    return IsDigitsDotExt(name, 's');
}

std::vector<uint8_t> EncodeRecIndex(const std::vector<RecIndexEntry>& entries, bool complete) {
    std::vector<uint8_t> out(kRecIndexHeaderBytes + kRecIndexEntryBytes * entries.size(), 0);
    std::memcpy(out.data(), "KXRI", 4);
    plat::StoreU32(out.data() + 4, kRecIndexVersion);
    // ReadRecIndexEntries refuses an index whose byte here is not 1, so one encoded with complete
    // false cannot be read back.
    out[kRecIndexCompleteOffset] = complete ? 1 : 0;
    plat::StoreU32(out.data() + 9, static_cast<uint32_t>(entries.size()));
    uint8_t* p = out.data() + kRecIndexHeaderBytes;
    for (const RecIndexEntry& e : entries) {
        std::string path = e.path;
        // One byte of the path field stays zero as the terminator. A longer path loses its
        // directory first, then its tail.
        if (path.size() > kRecIndexPathBytes - 1) {
            path = plat::BaseNameAnySep(path);
            path.resize(std::min(path.size(), kRecIndexPathBytes - 1));
        }
        std::memcpy(p, path.data(), path.size());
        PutTime(p + 260, e.start);
        PutTime(p + 276, e.end);
        plat::StoreU32(p + 292, e.blocks);
        plat::StoreU32(p + 296, e.sizeMiB);
        plat::StoreU32(p + 300, e.soundMiB);
        p += kRecIndexEntryBytes;
    }
    return out;
}

// The paths in out point into b, so b must outlive them. On failure out is left empty.
bool ReadRecIndexEntries(std::span<const uint8_t> b, std::vector<RecIndexEntryView>& out) {
    out.clear();
    if (b.size() < kRecIndexHeaderBytes || std::memcmp(b.data(), "KXRI", 4) != 0 ||
        plat::LoadU32(b.data() + 4) != kRecIndexVersion || b[kRecIndexCompleteOffset] != 1) {
        return false;
    }
    const uint64_t count = plat::LoadU32(b.data() + 9);
    // Checked before the resize, so a damaged count cannot demand a huge allocation. The division
    // rounds down, so a partial last entry does not count; surplus bytes are tolerated.
    if (count > (b.size() - kRecIndexHeaderBytes) / kRecIndexEntryBytes) {
        return false; // the entries would be short
    }
    out.resize(static_cast<size_t>(count));
    const uint8_t* p = b.data() + kRecIndexHeaderBytes;
    for (RecIndexEntryView& e : out) {
        const char* s = reinterpret_cast<const char*>(p);
        e.path = std::string_view(s, strnlen(s, kRecIndexPathBytes));
        e.start = GetTime(p + 260);
        e.end = GetTime(p + 276);
        e.blocks = plat::LoadU32(p + 292);
        e.sizeMiB = plat::LoadU32(p + 296);
        e.soundMiB = plat::LoadU32(p + 300);
        p += kRecIndexEntryBytes;
    }
    return true;
}

bool DecodeRecIndex(std::span<const uint8_t> b, std::vector<RecIndexEntry>& out) {
    out.clear();
    std::vector<RecIndexEntryView> views;
    if (!ReadRecIndexEntries(b, views)) {
        return false;
    }
    out.reserve(views.size());
    for (const RecIndexEntryView& v : views) {
        out.push_back({std::string(v.path), v.start, v.end, v.blocks, v.sizeMiB, v.soundMiB});
    }
    return true;
}
