#pragma once

#include <cstdint>
#include <mutex>

// Byte counters of a host connection: a running count that the bit-rate
// display reads and clears, and sent/received totals since the connection
// stood. Transports add to them from the engine's worker.
class CKXCommunication {
public:
    CKXCommunication() = default;
    virtual ~CKXCommunication() = default;

    CKXCommunication(const CKXCommunication&) = delete;
    CKXCommunication& operator=(const CKXCommunication&) = delete;

    void AddReceivedBytes(uint32_t count);
    void AddSentBytes(uint32_t count);
    // Both totals to 0 (when a connection stands).
    void ResetTotals();

    // Bytes sent and received since the last call; clears the count.
    uint32_t TakeByteCount();
    uint64_t GetSentTotal() const;
    uint64_t GetReceivedTotal() const;

private:
    mutable std::mutex m_counterLock;
    uint32_t m_nByteCount = 0;
    uint64_t m_nSentTotal = 0;
    uint64_t m_nReceivedTotal = 0;
};
