/*
 * Finds the format and the sample data of a wave file through any CWaveSource. ParseWaveHeader
 * checks the RIFF header, then has FindChunk walk the chunks twice from offset 12, so "fmt " and
 * "data" may come in either order with others between them. Every read goes through ReadAt, which
 * refuses ranges outside the source, and info is filled in only on success.
 */
#include "client/audio/WaveHeader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/bytes/LittleEndian.h"

namespace {

struct Chunk {
    uint64_t dataOffset = 0;
    uint32_t size = 0;
};

// Finds the chunk with this id between from and end.
bool FindChunk(const CWaveSource& source, const char* id, uint64_t from, uint64_t end, Chunk& chunk) {
    uint64_t pos = from;
    // A chunk header takes 8 bytes, so a shorter remainder ends the search.
    while (pos + 8 <= end) {
        std::array<uint8_t, 8> head;
        if (!source.ReadAt(pos, head)) {
            return false;
        }
        uint32_t size = plat::LoadU32(head.data() + 4);
        if (std::memcmp(head.data(), id, 4) == 0) {
            chunk.dataOffset = pos + 8;
            chunk.size = size;
            return true;
        }
        // An odd size is followed by a pad byte: a chunk at 12 with size 5 puts the next at 26.
        // The 64-bit position keeps a size near the 32-bit limit from wrapping back and looping.
        pos += 8 + static_cast<uint64_t>(size) + (size & 1);
    }
    return false;
}

} // namespace

bool CMemoryWaveSource::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
    if (offset > m_bytes.size() || out.size() > m_bytes.size() - offset) {
        return false;
    }
    std::copy_n(m_bytes.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

bool ParseWaveHeader(const CWaveSource& source, WaveHeaderInfo& info) {
    std::array<uint8_t, 12> riff;
    if (!source.ReadAt(0, riff) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    // The smaller end wins. A RIFF size of 0 gives 8, which leaves no room for a chunk, so the
    // file is rejected.
    uint64_t end =
        std::min<uint64_t>(8 + static_cast<uint64_t>(plat::LoadU32(riff.data() + 4)), source.Size());

    Chunk fmt;
    if (!FindChunk(source, "fmt ", 12, end, fmt) || fmt.size < 16) {
        return false;
    }
    std::array<uint8_t, 18> f{};
    if (!source.ReadAt(fmt.dataOffset, std::span(f).first(16))) {
        return false;
    }
    plat::WAVEFORMATEX format;
    format.wFormatTag = plat::LoadU16(&f[0]);
    format.nChannels = plat::LoadU16(&f[2]);
    format.nSamplesPerSec = plat::LoadU32(&f[4]);
    format.nAvgBytesPerSec = plat::LoadU32(&f[8]);
    format.nBlockAlign = plat::LoadU16(&f[12]);
    format.wBitsPerSample = plat::LoadU16(&f[14]);
    // A PCM format is complete after 16 bytes; longer PCM chunks are accepted and the rest
    // ignored.
    if (format.wFormatTag != plat::WAVE_FORMAT_PCM && fmt.size >= 18) {
        if (!source.ReadAt(fmt.dataOffset + 16, std::span(f).subspan(16, 2))) {
            return false;
        }
        uint16_t extra = plat::LoadU16(&f[16]);
        // A chunk of 20 bytes has room for 2 extra bytes; a claim of 4 would run into the next
        // chunk.
        if (18u + extra > fmt.size) {
            return false;
        }
        format.extra.resize(extra);
        if (!source.ReadAt(fmt.dataOffset + 18, format.extra)) {
            return false;
        }
    }

    Chunk data;
    if (!FindChunk(source, "data", 12, end, data)) {
        return false;
    }
    info.format = std::move(format);
    info.dataOffset = data.dataOffset;
    info.dataSize = data.size;
    return true;
}
