#pragma once

#include "client/recording/RecWriter.h"
#include "platform/file/FileException.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace plat {
class File;
}

// Appends at the file's end through a buffer: a file written in one go (an
// archive part) then takes a few large writes instead of one per record.
//
// A failed write leaves bytes the writer counted but the file does not hold,
// so the sink stays failed: every later call throws the same error, and a
// part can never be completed over a hole. Nothing is written on destruction;
// the owner writes out (or flushes) before closing and so sees every error,
// or abandons the file.
class CRecBufferedFileSink : public IRecByteSink {
public:
    static constexpr size_t kDefaultCapacity = size_t{1} << 20;

    explicit CRecBufferedFileSink(plat::File& file, size_t capacity = kDefaultCapacity);
    CRecBufferedFileSink(const CRecBufferedFileSink&) = delete;
    CRecBufferedFileSink& operator=(const CRecBufferedFileSink&) = delete;

    void Append(std::span<const uint8_t> bytes) override;
    // Writes out first: the header goes where the file's bytes already are.
    void Overwrite(uint64_t offset, std::span<const uint8_t> bytes) override;
    // Writes out, then waits until the data is on the disk.
    void Flush() override;
    // Hands everything buffered to the kernel.
    void WriteOut();

    size_t Buffered() const { return m_used; }

private:
    // Runs a file operation; a failure is kept and thrown now and from then on.
    template <class F> void Guarded(F&& operation);
    void ThrowIfFailed() const;

    plat::File& m_file;
    size_t m_capacity;
    std::unique_ptr<uint8_t[]> m_buffer; // made on the first append
    size_t m_used = 0;
    std::optional<plat::FileException> m_failure;
};
