/*
 * Records what a device callback delivers under one mutex, so a test thread can wait for a number
 * of blocks and then read copies of the lists.
 */
#pragma once

#include "platform/sound/SoundTypes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// Collects the blocks a device returns, for tests that wait on other threads.
class BlockCollector {
public:
    plat::WaveCallback Callback() {
        // Holds a bare pointer to the collector, which must outlive any device given this
        // callback.
        return [this](uint32_t message, plat::WAVEHDR* header) {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(message);
            m_headers.push_back(header);
            // Copied now, because the header's count is reset when the buffer is added again.
            m_bytes.push_back(header->dwBytesRecorded);
            m_changed.notify_all();
        };
    }

    bool WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        // Returns at once if enough blocks have already come, and false on timeout.
        return m_changed.wait_for(lock, timeout, [&] { return m_headers.size() >= count; });
    }

    std::vector<plat::WAVEHDR*> Headers() {
        std::lock_guard lock(m_mutex);
        return m_headers;
    }
    std::vector<uint32_t> Messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<uint32_t> BytesRecorded() {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_headers.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_messages;
    std::vector<plat::WAVEHDR*> m_headers;
    std::vector<uint32_t> m_bytes;
};

// A block with its own data.
struct TestBlock {
    explicit TestBlock(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
        // Points into this object's own vector; a copied TestBlock would still point at the first
        // one's bytes.
        header.lpData = data.data();
        header.dwBufferLength = static_cast<uint32_t>(data.size());
    }
    std::vector<uint8_t> data;
    plat::WAVEHDR header;
};
