#pragma once

#include "client/recording/RecWriter.h"

#include <cstdint>
#include <span>
#include <vector>

// A recording file of any readable version in memory, through the one
// recording writer: test fixtures, benches and fuzz seeds use it.
class CRecFileBuilder {
public:
    struct Rect {
        int32_t left, top, right, bottom;
    };

    explicit CRecFileBuilder(int version = kRecWriteVersion);

    RecFileHeader& Header() { return m_writer.Header(); }
    RecSoundInfo& SoundInfo() { return m_writer.SoundInfo(); }
    const RecVersionLayout& Layout() const { return m_writer.Layout(); }

    uint64_t AddFrame(uint8_t channel, std::span<const uint8_t> format, std::span<const uint8_t> data,
                      bool withFormat = true) {
        return m_writer.AddFrame(channel, format, data, withFormat);
    }
    uint64_t AddSound(uint8_t channel, std::span<const uint8_t> pcm, const plat::SYSTEMTIME& time) {
        return m_writer.AddSound(channel, pcm, time);
    }
    uint64_t AddMotion(uint8_t channel, std::span<const Rect> rects);
    void AddBlock(const tagRECTABLEENTRY540& entry) { m_writer.AddBlock(entry); }
    void AddSoundEntry(uint8_t channel, const tagSOUNDTABLEENTRY540& entry) {
        m_writer.AddSoundEntry(channel, entry);
    }

    size_t BlockCount() const { return m_writer.BlockCount(); }

    // The file as a writer completes it: tables only for more than 2 blocks,
    // otherwise the header stays as created (closed 0, no blocks).
    std::vector<uint8_t> Finish();
    // The file as a crash leaves it: header as created and records only.
    std::vector<uint8_t> Unclosed() const;

private:
    CRecMemorySink m_sink;
    CRecWriter m_writer;
};
