/*
 * Reads the sample bytes of a wave file, or writes a new one whose sizes are filled in at the end.
 * Open picks the direction and leaves the file positioned at the samples, so Read and Write simply
 * carry on from there. When writing, WriteHeader remembers where the unknown values lie, Write
 * counts the bytes, and Close has FinishWrite go back and store the results. A written file is
 * therefore complete only after Close, whose result is the one place where a failed completion
 * shows.
 */
#include "client/audio/WaveFile.h"

#include "client/audio/WaveHeader.h"
#include "platform/bytes/LittleEndian.h"

#include <algorithm>
#include <array>

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.resize(b.size() + 2);
    plat::StoreU16(b.data() + b.size() - 2, v);
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    b.resize(b.size() + 4);
    plat::StoreU32(b.data() + b.size() - 4, v);
}

void PutId(std::vector<uint8_t>& b, const char* id) {
    b.insert(b.end(), id, id + 4);
}

// Lets ParseWaveHeader read an open file. It borrows the handle without closing it, and each
// ReadAt moves the file position.
class CFileWaveSource : public CWaveSource {
public:
    CFileWaveSource(std::FILE* file, uint64_t size) : m_file(file), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
        // Compared by subtraction, so a huge offset cannot wrap the sum around and pass.
        if (offset > m_size || out.size() > m_size - offset) {
            return false;
        }
        return fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(out.data(), 1, out.size(), m_file) == out.size();
    }

private:
    std::FILE* m_file;
    uint64_t m_size;
};

bool WriteAt(std::FILE* f, uint64_t offset, uint32_t value) {
    std::array<uint8_t, 4> b;
    plat::StoreU32(b.data(), value);
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fwrite(b.data(), 1, 4, f) == 4;
}

} // namespace

CWaveFile::CWaveFile() = default;

// The result of Close is lost here; a writer that needs to know whether the file was completed
// calls Close itself.
CWaveFile::~CWaveFile() {
    Close();
}

HRESULT CWaveFile::Open(const std::string& fileName, const plat::WAVEFORMATEX* format, uint32_t mode) {
    // Finishes any file still open first, so one object can be used for several files in turn.
    Close();
    m_format.reset();
    m_dataSize = 0;
    if (mode == WAVEFILE_READ) {
        FilePtr file(std::fopen(fileName.c_str(), "rb"));
        if (!file || fseeko(file.get(), 0, SEEK_END) != 0) {
            return E_FAIL;
        }
        off_t size = ftello(file.get());
        if (size < 0) {
            return E_FAIL;
        }
        WaveHeaderInfo info;
        // The seek is needed because parsing leaves the position at the last chunk header it read.
        if (!ParseWaveHeader(CFileWaveSource(file.get(), static_cast<uint64_t>(size)), info) ||
            fseeko(file.get(), static_cast<off_t>(info.dataOffset), SEEK_SET) != 0) {
            return E_FAIL;
        }
        // The members take over the file only after the header has parsed; on an earlier return
        // the local pointer closes it and the object stays closed.
        m_file = std::move(file);
        m_mode = WAVEFILE_READ;
        m_fileSize = static_cast<uint64_t>(size);
        m_format = std::make_unique<plat::WAVEFORMATEX>(std::move(info.format));
        m_dataOffset = info.dataOffset;
        m_dataSize = info.dataSize;
        m_dataLeft = info.dataSize;
        return S_OK;
    }
    if (mode == WAVEFILE_WRITE) {
        if (format == nullptr) {
            return E_INVALIDARG;
        }
        m_file.reset(std::fopen(fileName.c_str(), "w+b"));
        if (!m_file) {
            return E_FAIL;
        }
        m_mode = WAVEFILE_WRITE;
        if (WriteHeader(*format) != S_OK) {
            // Dropped directly instead of through Close, which would run FinishWrite on a header
            // that was not fully written.
            m_file.reset();
            m_mode = 0;
            return E_FAIL;
        }
        return S_OK;
    }
    return E_INVALIDARG;
}

// Builds the header in memory and writes it in one call. For PCM the fact value lands at offset
// 44, the data chunk at 48 and the first sample at 56.
HRESULT CWaveFile::WriteHeader(const plat::WAVEFORMATEX& format) {
    std::vector<uint8_t> h;
    PutId(h, "RIFF");
    Put32(h, 0); // fixed up at close
    PutId(h, "WAVE");
    PutId(h, "fmt ");
    bool pcm = format.wFormatTag == plat::WAVE_FORMAT_PCM;
    uint32_t fmtSize = pcm ? 16 : 18 + format.cbSize();
    Put32(h, fmtSize);
    Put16(h, format.wFormatTag);
    Put16(h, format.nChannels);
    Put32(h, format.nSamplesPerSec);
    Put32(h, format.nAvgBytesPerSec);
    Put16(h, format.nBlockAlign);
    Put16(h, format.wBitsPerSample);
    if (!pcm) {
        Put16(h, format.cbSize());
        h.insert(h.end(), format.extra.begin(), format.extra.end());
        // The pad byte keeps the next chunk on an even offset and is not counted in fmtSize: one
        // extra byte gives a size of 19 and 20 bytes stored.
        if (fmtSize & 1) {
            h.push_back(0);
        }
    }
    PutId(h, "fact");
    Put32(h, 4);
    m_factValueOffset = h.size();
    Put32(h, 0xFFFFFFFF);
    m_dataChunkOffset = h.size();
    PutId(h, "data");
    Put32(h, 0); // fixed up at close
    m_dataWritten = 0;
    return std::fwrite(h.data(), 1, h.size(), m_file.get()) == h.size() ? S_OK : E_FAIL;
}

HRESULT CWaveFile::Read(uint8_t* buffer, uint32_t sizeToRead, uint32_t* sizeRead) {
    if (buffer == nullptr || sizeRead == nullptr) {
        return E_INVALIDARG;
    }
    *sizeRead = 0;
    if (!m_file || m_mode != WAVEFILE_READ) {
        return CO_E_NOTINITIALIZED;
    }
    // Limited to the data chunk, so chunks behind it are not returned as sound. At the end count
    // is 0, and the call succeeds with no bytes read.
    uint32_t count = std::min(sizeToRead, m_dataLeft);
    size_t got = std::fread(buffer, 1, count, m_file.get());
    *sizeRead = static_cast<uint32_t>(got);
    m_dataLeft -= static_cast<uint32_t>(got);
    return got == count ? S_OK : E_FAIL;
}

HRESULT CWaveFile::Write(uint32_t sizeToWrite, const uint8_t* data, uint32_t* sizeWrote) {
    if (!m_file || m_mode != WAVEFILE_WRITE) {
        return CO_E_NOTINITIALIZED;
    }
    if (data == nullptr || sizeWrote == nullptr) {
        return E_INVALIDARG;
    }
    size_t put = std::fwrite(data, 1, sizeToWrite, m_file.get());
    *sizeWrote = static_cast<uint32_t>(put);
    // Bytes of a short write count too, since they are in the file and the sizes must cover them.
    m_dataWritten += put;
    return put == sizeToWrite ? S_OK : E_FAIL;
}

HRESULT CWaveFile::FinishWrite() {
    std::FILE* f = m_file.get();
    // The 8 bytes are the data chunk's id and size. With a PCM header and 801 bytes written, end
    // is 857; the pad byte makes it 858, so the RIFF size becomes 850 while the data size stays
    // 801.
    uint64_t end = m_dataChunkOffset + 8 + m_dataWritten;
    // Chunks are word aligned: an odd data chunk gets a pad byte.
    if ((m_dataWritten & 1) &&
        (fseeko(f, static_cast<off_t>(end), SEEK_SET) != 0 || std::fputc(0, f) == EOF)) {
        return E_FAIL;
    }
    end += m_dataWritten & 1;
    // The RIFF size leaves out its own first 8 bytes and must fit 32 bits. The data size is
    // smaller, so this check covers it as well.
    if (end - 8 > UINT32_MAX) {
        return E_FAIL;
    }
    bool ok = WriteAt(f, m_dataChunkOffset + 4, static_cast<uint32_t>(m_dataWritten)) &&
              WriteAt(f, 4, static_cast<uint32_t>(end - 8)) && WriteAt(f, m_factValueOffset, 0) &&
              std::fflush(f) == 0;
    return ok ? S_OK : E_FAIL;
}

HRESULT CWaveFile::Close() {
    if (!m_file) {
        return S_OK;
    }
    HRESULT result = m_mode == WAVEFILE_WRITE ? FinishWrite() : S_OK;
    // Released first, so the smart pointer does not close the file a second time. Closing flushes
    // buffered bytes, so a failure matters when writing.
    if (std::fclose(m_file.release()) != 0 && m_mode == WAVEFILE_WRITE) {
        result = E_FAIL;
    }
    m_mode = 0;
    return result;
}

std::optional<std::vector<uint8_t>> CWaveFile::LoadData(const std::string& fileName) {
    CWaveFile file;
    if (file.Open(fileName, nullptr, WAVEFILE_READ) != S_OK) {
        return std::nullopt;
    }
    // A damaged header may claim more than the file holds; never allocate past it.
    uint64_t available = file.m_fileSize - std::min(file.m_fileSize, file.m_dataOffset);
    // With the data at offset 56 of a 1056-byte file, a claimed size of 5000 is cut to 1000. An
    // empty data chunk gives an empty vector, not a failure.
    uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(file.GetSize(), available));
    std::vector<uint8_t> data(size);
    uint32_t got = 0;
    if (size > 0 && file.Read(data.data(), size, &got) != S_OK) {
        return std::nullopt;
    }
    return data;
}
