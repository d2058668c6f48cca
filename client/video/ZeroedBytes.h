#pragma once

// A picture buffer that starts as zeros without writing them: the memory comes
// from calloc, which hands large blocks out as fresh pages the system zeroes
// when they are first touched. Sixty-four camera windows each keep two
// pictures of about a megabyte, most of them never drawn into; filling them
// byte by byte cost the desk half of its start-up time and 128 MB of memory.
// A clear writes zeros only when the bytes may have been written since they
// were last zero.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

class CZeroedBytes {
public:
    explicit CZeroedBytes(size_t size) : m_bytes(Allocate(size)), m_size(size) {}

    // Writable bytes; from now on a clear has to write.
    std::span<uint8_t> Writable() {
        m_mayBeDirty.store(true, std::memory_order_relaxed);
        return {m_bytes.get(), m_size};
    }
    std::span<const uint8_t> Bytes() const { return {m_bytes.get(), m_size}; }
    size_t size() const { return m_size; }

    void Clear() {
        if (m_mayBeDirty.exchange(false, std::memory_order_relaxed) && m_size != 0) {
            std::memset(m_bytes.get(), 0, m_size);
        }
    }

    // Replaces the bytes by `size` zeros when they are fewer; false (bytes
    // kept) when the memory cannot be had.
    bool Grow(size_t size) {
        if (size <= m_size) {
            return true;
        }
        std::unique_ptr<uint8_t, Free> bigger(static_cast<uint8_t*>(std::calloc(size, 1)));
        if (!bigger) {
            return false;
        }
        m_bytes = std::move(bigger);
        m_size = size;
        m_mayBeDirty.store(false, std::memory_order_relaxed);
        return true;
    }

private:
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    static std::unique_ptr<uint8_t, Free> Allocate(size_t size) {
        std::unique_ptr<uint8_t, Free> bytes(static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1)));
        if (!bytes) {
            throw std::bad_alloc();
        }
        return bytes;
    }

    std::unique_ptr<uint8_t, Free> m_bytes;
    size_t m_size;
    // Set by every hand-out of writable bytes, whichever thread asks.
    std::atomic<bool> m_mayBeDirty{false};
};
