#pragma once

#include "client/recording/RecFileFormat.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Builds a complete recording file of any readable version in memory: records
// in write order, then (when closed) the sound tables and the record table, with
// the header and sound-info block in front. Archives and test fixtures use it.
class CRecFileBuilder {
public:
    struct Rect {
        int32_t left, top, right, bottom;
    };

    explicit CRecFileBuilder(int version = kRecWriteVersion);

    RecFileHeader& Header() { return m_header; }
    RecSoundInfo& SoundInfo() { return m_soundInfo; }
    const RecVersionLayout& Layout() const { return m_layout; }

    // Each returns the offset of the record's first byte. Below 540 the format
    // block is written only when withFormat is set (the entry's 0x2 flag).
    uint64_t AddFrame(uint8_t channel, std::span<const uint8_t> format, std::span<const uint8_t> data,
                      bool withFormat = true);
    uint64_t AddSound(uint8_t channel, std::span<const uint8_t> pcm, const plat::SYSTEMTIME& time);
    uint64_t AddMotion(uint8_t channel, std::span<const Rect> rects);
    // Appends a block. For versions with 516/260 entries the block's time is
    // written into the data as a u32 and a SYSTEMTIME, which the entry points at.
    void AddBlock(const tagRECTABLEENTRY540& entry);
    // Places a raw sound-table entry (tests of odd tables).
    void AddSoundEntry(uint8_t channel, const tagSOUNDTABLEENTRY540& entry);

    size_t BlockCount() const { return m_entries.size(); }

    // The file as a writer completes it: tables only for more than 2 blocks,
    // otherwise the header stays as created (closed 0, no blocks).
    std::vector<uint8_t> Finish();
    // The file as a crash leaves it: header as created and records only.
    std::vector<uint8_t> Unclosed() const;

private:
    RecVersionLayout m_layout;
    RecFileHeader m_header;
    RecSoundInfo m_soundInfo;
    std::vector<uint8_t> m_data; // the records, file offsets start at dataStart
    uint64_t m_dataStart;
    std::vector<tagRECTABLEENTRY540> m_entries;
    std::vector<uint32_t> m_blockOffsets;
    std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels> m_sound;
};
