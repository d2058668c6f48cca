/*
 * Gathers appended bytes in one heap buffer and hands them to the file in large writes, so file
 * order stays call order. Overwrite and Flush empty the buffer through WriteOut before they act on
 * the file. File operations run inside Guarded, which keeps the first FileException for
 * ThrowIfFailed to rethrow.
 */
#include "client/recording/RecBufferedSink.h"

#include "platform/file/File.h"

#include <algorithm>
#include <cstring>

CRecBufferedFileSink::CRecBufferedFileSink(plat::File& file, size_t capacity)
    : m_file(file), m_capacity(std::max<size_t>(capacity, 1)) {}

void CRecBufferedFileSink::ThrowIfFailed() const {
    if (m_failure) {
        throw *m_failure;
    }
}

template <class F> void CRecBufferedFileSink::Guarded(F&& operation) {
    ThrowIfFailed();
    try {
        operation();
    } catch (const plat::FileException& e) {
        m_failure = e;
        throw;
    }
}

void CRecBufferedFileSink::Append(std::span<const uint8_t> bytes) {
    ThrowIfFailed();
    // With capacity 10 and 7 bytes held, 4 more (11) write the 7 out first, while 3 more (10)
    // still fit.
    if (m_used + bytes.size() > m_capacity) {
        WriteOut();
    }
    if (bytes.size() >= m_capacity) {
        // Larger than the buffer: straight to the file, in order behind what was buffered.
        Guarded([&] { m_file.Write(bytes.data(), bytes.size()); });
        return;
    }
    if (!m_buffer) {
        m_buffer = std::make_unique_for_overwrite<uint8_t[]>(m_capacity);
    }
    if (!bytes.empty()) {
        std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
        m_used += bytes.size();
    }
}

void CRecBufferedFileSink::WriteOut() {
    ThrowIfFailed();
    if (m_used == 0) {
        return;
    }
    Guarded([&] { m_file.Write(m_buffer.get(), m_used); });
    m_used = 0;
}

void CRecBufferedFileSink::Overwrite(uint64_t offset, std::span<const uint8_t> bytes) {
    WriteOut();
    Guarded([&] {
        m_file.Seek(static_cast<int64_t>(offset), plat::File::begin);
        m_file.Write(bytes.data(), bytes.size());
        // Append's writes go to the current position, so it must return to the end.
        m_file.Seek(0, plat::File::end);
    });
}

void CRecBufferedFileSink::Flush() {
    WriteOut();
    Guarded([&] { m_file.Flush(true); });
}
