#pragma once

#include "client/recording/RecFileFormat.h"

#include <array>
#include <cstdint>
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
class CRecFileSource : public IRecByteSource {
public:
    explicit CRecFileSource(plat::File& file) : m_file(file) {}
    uint64_t Length() override;
    bool ReadAt(uint64_t offset, void* buffer, size_t count) override;
    long LastOsError() const { return m_lastOsError; }

private:
    plat::File& m_file;
    long m_lastOsError = 0;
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
