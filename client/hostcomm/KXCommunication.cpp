/*
 * Keeps the traffic counters of a connection; one mutex guards them all, so adding, reading and
 * clearing may happen on different threads.
 */
#include "client/hostcomm/KXCommunication.h"

void CKXCommunication::AddReceivedBytes(uint32_t count) {
    std::lock_guard lock(m_counterLock);
    m_nByteCount += count;
    m_nReceivedTotal += count;
}

void CKXCommunication::AddSentBytes(uint32_t count) {
    std::lock_guard lock(m_counterLock);
    m_nByteCount += count;
    m_nSentTotal += count;
}

void CKXCommunication::ResetTotals() {
    std::lock_guard lock(m_counterLock);
    m_nSentTotal = 0;
    m_nReceivedTotal = 0;
}

// Reading and clearing under one lock means bytes added at the same moment land in this result or
// the next, and are neither lost nor counted twice.
uint32_t CKXCommunication::TakeByteCount() {
    std::lock_guard lock(m_counterLock);
    const uint32_t count = m_nByteCount;
    m_nByteCount = 0;
    return count;
}

uint64_t CKXCommunication::GetSentTotal() const {
    std::lock_guard lock(m_counterLock);
    return m_nSentTotal;
}

uint64_t CKXCommunication::GetReceivedTotal() const {
    std::lock_guard lock(m_counterLock);
    return m_nReceivedTotal;
}
