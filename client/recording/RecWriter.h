#pragma once

#include "client/recording/RecFileFormat.h"

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace plat {
class File;
}

// Where a recording file's bytes go: appended in order, with the header
// rewritten in place at the end. A file sink throws plat::FileException.
class IRecByteSink {
public:
    virtual ~IRecByteSink() = default;
    virtual void Append(std::span<const uint8_t> bytes) = 0;
    // One record: its prefix, then its payload, as if appended together.
    virtual void AppendRecord(std::span<const uint8_t> head, std::span<const uint8_t> body) {
        Append(head);
        Append(body);
    }
    virtual void Overwrite(uint64_t offset, std::span<const uint8_t> bytes) = 0;
    // Everything appended is on the disk before the header says it is there.
    virtual void Flush() {}
};

class CRecMemorySink : public IRecByteSink {
public:
    void Append(std::span<const uint8_t> bytes) override;
    void Overwrite(uint64_t offset, std::span<const uint8_t> bytes) override;
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Appends at the file's end; the file is open for writing and positioned there.
// Every record is handed to the kernel as it comes, in one write (a reader
// may follow the file while it grows).
class CRecFileSink : public IRecByteSink {
public:
    explicit CRecFileSink(plat::File& file) : m_file(file) {}
    void Append(std::span<const uint8_t> bytes) override;
    void AppendRecord(std::span<const uint8_t> head, std::span<const uint8_t> body) override;
    void Overwrite(uint64_t offset, std::span<const uint8_t> bytes) override;
    void Flush() override;

private:
    plat::File& m_file;
    std::vector<uint8_t> m_record; // reused for each record
};

// The one writer of recording files and archives, record by record as they
// come: the header as created first, then frame, motion and sound records,
// and at the end (Complete) the sound tables, the record table and the final
// header. Keeps the tables in memory until then. Any readable version's layout
// can be written (tests of old files); the recorder and archives write 640.
class CRecWriter {
public:
    explicit CRecWriter(IRecByteSink& sink, int version = kRecWriteVersion);
    CRecWriter(const CRecWriter&) = delete;
    CRecWriter& operator=(const CRecWriter&) = delete;

    // The recorder's files carry recovery marks (RecFileFormat.h): a block
    // mark at every AddBlock, a sound mark ahead of every sound record.
    void SetRecoveryMarks(bool on) { m_marks = on; }
    // Continues a file whose records are already written up to position
    // (a file completed after it was left open).
    void Resume(uint64_t position) { m_position = position; }

    RecFileHeader& Header() { return m_header; }
    RecSoundInfo& SoundInfo() { return m_soundInfo; }
    const RecVersionLayout& Layout() const { return m_layout; }

    // Writes the header as created (closed 0, no blocks) and an empty
    // sound-info block; once, before any record.
    void Begin();
    // The created header encoded for the current Header() (closed 0, no blocks).
    std::vector<uint8_t> CreatedHeader() const;
    uint64_t Position() const { return m_position; }

    // Each returns the offset of the record's first byte. Below 540 the format
    // block is written only when withFormat is set (the entry's 0x2 flag).
    uint64_t AddFrame(uint8_t channel, std::span<const uint8_t> format, std::span<const uint8_t> data,
                      bool withFormat = true);
    uint64_t AddSound(uint8_t channel, std::span<const uint8_t> pcm, const plat::SYSTEMTIME& time);
    // motion: u32 count and the 16-byte rectangles, as the reader returns them.
    uint64_t AddMotion(uint8_t channel, std::span<const uint8_t> motion);
    // Appends a block (with its mark, when marks are on). For versions with 516/260 entries the block's time is
    // written into the data as a u32 and a SYSTEMTIME, which the entry points at.
    void AddBlock(const tagRECTABLEENTRY540& entry);
    // Places a raw sound-table entry (tests of odd tables).
    void AddSoundEntry(uint8_t channel, const tagSOUNDTABLEENTRY540& entry);

    // Kept in a deque: entries never move, so a long file's table never has to
    // be copied to grow.
    std::deque<tagRECTABLEENTRY540>& Entries() { return m_entries; }
    size_t BlockCount() const { return m_entries.size(); }

    // Completes the file when it holds at least minBlocks blocks (by default
    // more than 2): sound tables, the record table, then the header (closed,
    // count, period of the first and last block) and the sound-info block over
    // the created ones. With fewer the file stays as created. True when completed.
    bool Complete(size_t minBlocks = 3);

private:
    void Append(std::span<const uint8_t> bytes);
    void AppendRecord(std::span<const uint8_t> head, std::span<const uint8_t> body);

    IRecByteSink& m_sink;
    RecVersionLayout m_layout;
    RecFileHeader m_header;
    RecSoundInfo m_soundInfo;
    uint64_t m_position = 0;
    std::deque<tagRECTABLEENTRY540> m_entries;
    std::vector<uint32_t> m_blockOffsets;
    std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels> m_sound;
    std::vector<uint8_t> m_record; // a record's prefix, reused
    bool m_marks = false;
};
