#pragma once

#include "platform/sound/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The header of a RIFF WAVE file: what a reader needs before the sample data.

// Random access to a file's bytes (a file on disk, or memory in tests).
class CWaveSource {
public:
    virtual ~CWaveSource() = default;
    virtual uint64_t Size() const = 0;
    // False when the range is not all there.
    virtual bool ReadAt(uint64_t offset, std::span<uint8_t> out) const = 0;
};

struct WaveHeaderInfo {
    plat::WAVEFORMATEX format;
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0; // as the "data" chunk declares it; the file may hold less
};

// Checks that the file is "RIFF" with form type "WAVE", reads the "fmt " chunk
// (at least 16 bytes; for formats other than PCM the extra size and the extra
// bytes, which must lie inside the chunk) and finds the "data" chunk. Chunks are
// walked with their word alignment, never past the RIFF chunk or the file end.
bool ParseWaveHeader(const CWaveSource& source, WaveHeaderInfo& info);

// A source over bytes in memory.
class CMemoryWaveSource : public CWaveSource {
public:
    explicit CMemoryWaveSource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, std::span<uint8_t> out) const override;

private:
    std::span<const uint8_t> m_bytes;
};
