#pragma once

#include "client/core/HResult.h"
#include "platform/sound/WaveFormat.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint32_t WAVEFILE_READ = 1;
inline constexpr uint32_t WAVEFILE_WRITE = 2;

// Reads and writes RIFF WAVE files. A written file holds "fmt " (16 bytes for PCM,
// else the record with its extra bytes), "fact" (the sample count: 0xFFFFFFFF
// while writing, 0 once closed) and "data".
class CWaveFile {
public:
    CWaveFile();
    ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // mode WAVEFILE_READ reads the header (format may be null); WAVEFILE_WRITE
    // creates the file and writes the header for format.
    HRESULT Open(const std::string& fileName, const plat::WAVEFORMATEX* format, uint32_t mode);
    // Reads up to sizeToRead bytes of the data chunk; fewer when less is left.
    HRESULT Read(uint8_t* buffer, uint32_t sizeToRead, uint32_t* sizeRead);
    HRESULT Write(uint32_t sizeToWrite, const uint8_t* data, uint32_t* sizeWrote);
    // Completes the header of a written file.
    HRESULT Close();

    // Size of the data chunk of the file read.
    uint32_t GetSize() const { return m_dataSize; }
    // Format of the file read; null before.
    const plat::WAVEFORMATEX* GetFormat() const { return m_format.get(); }

    // All sample bytes of a wave file, or nothing when it cannot be read. The
    // buffer is never larger than the file itself, whatever its header claims.
    static std::optional<std::vector<uint8_t>> LoadData(const std::string& fileName);

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

    HRESULT WriteHeader(const plat::WAVEFORMATEX& format);
    HRESULT FinishWrite();

    FilePtr m_file;
    uint32_t m_mode = 0;
    std::unique_ptr<plat::WAVEFORMATEX> m_format;
    uint32_t m_dataSize = 0;
    uint64_t m_fileSize = 0;

    // Reading: position and bytes left of the data chunk.
    uint64_t m_dataOffset = 0;
    uint32_t m_dataLeft = 0;

    // Writing: where the sizes to fix up are, and the data written.
    uint64_t m_factValueOffset = 0;
    uint64_t m_dataChunkOffset = 0;
    uint64_t m_dataWritten = 0;
};
