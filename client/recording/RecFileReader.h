#pragma once

#include "client/recording/RecFileFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace plat {
class File;
}

// Where the reader takes bytes from: an open file or memory (fuzzing, tests).
class IRecByteSource {
public:
    virtual ~IRecByteSource() = default;
    virtual uint64_t Length() = 0;
    // True only when all bytes were read.
    virtual bool ReadAt(uint64_t offset, void* buffer, size_t count) = 0;
};

class CRecMemorySource : public IRecByteSource {
public:
    explicit CRecMemorySource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t Length() override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t count) override;

private:
    std::span<const uint8_t> m_bytes;
};

// Reads through a plat::File; file errors become false (the cause is kept).
// Readers walk a closed file in small pieces in a few places at once (the
// record table at the end, frame and sound records in the middle), so a few
// windows keep what was read ahead there. Only closed files are read, so
// what a window holds does not go stale.
class CRecFileSource : public IRecByteSource {
public:
    explicit CRecFileSource(plat::File& file) : m_file(file) {}
    uint64_t Length() override;
    bool ReadAt(uint64_t offset, void* buffer, size_t count) override;
    long LastOsError() const { return m_lastOsError; }

    static constexpr size_t kWindowBytes = 32 * 1024;
    // A walk that keeps going reads further ahead each time, up to this: a
    // copy of a whole file then costs a few hundred reads, not thousands.
    static constexpr size_t kMaxAheadBytes = 256 * 1024;
    static constexpr size_t kWindows = 4;

private:
    struct Window {
        std::unique_ptr<uint8_t[]> bytes; // made on first use, grown by walks
        size_t capacity = 0;
        uint64_t start = 0;
        size_t length = 0;  // bytes held from start
        size_t ahead = 0;   // the last read-ahead of the walk this window serves
        uint64_t used = 0;  // when last read from, for the replacement choice
    };
    // Fills as much as the file has of [offset, offset + count) into out;
    // false on an OS error. `got` is how many bytes came.
    bool ReadFile(uint64_t offset, uint8_t* out, size_t count, size_t& got);

    plat::File& m_file;
    long m_lastOsError = 0;
    std::array<Window, kWindows> m_windows;
    uint64_t m_clock = 0;
};

// The facts of a closed file and where its tables stand.
struct RecFileLayout {
    RecVersionLayout version;
    RecFileHeader header;
    RecSoundInfo soundInfo;
    uint64_t fileLength = 0;
    uint64_t dataStart = 0;       // behind the header and the sound-info block
    uint64_t recTableStart = 0;   // file length - blocks x entry size
    uint64_t soundTableStart = 0; // recTableStart - sound entries x entry size
    uint64_t soundEntryCount = 0; // over all channels
    // A file cut short behind its tables' start keeps the entries before the
    // cut: the header's block count and end then name the last whole one, and
    // this many blocks were lost.
    uint32_t lostBlocks = 0;
};

enum class RecReadResult {
    Ok,
    Short,     // shorter than its header: never completed
    Unclosed,  // the closed flag is not 1 (left open, or 2 blocks or fewer)
    BadTables, // closed, but the counts do not fit the length (damaged copy)
    ReadError, // the source failed
};

// Header, sound-info block and table places. Counts are checked against the
// length before anything is sized from them. The entry form picks the record
// entry size where the two readers of old files differ; for versions where both
// forms exist the other one is tried when the first does not fit (below).
RecReadResult ReadRecFileLayout(IRecByteSource& src, RecFileLayout& out,
                                RecEntryForm form = RecEntryForm::FileTable);

// Every record-table entry, widened. For the 516/260 forms only the times are
// filled (from offset + 4). False on a read failure.
bool ReadRecTable(IRecByteSource& src, const RecFileLayout& layout, std::vector<tagRECTABLEENTRY540>& out);
// One entry (block index below the block count).
bool ReadRecTableEntry(IRecByteSource& src, const RecFileLayout& layout, uint32_t block,
                       tagRECTABLEENTRY540& out);
// Sound tables of all channels, with the 4 GiB wrap of 601-639 undone.
bool ReadSoundTables(IRecByteSource& src, const RecFileLayout& layout,
                     std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels>& out);
