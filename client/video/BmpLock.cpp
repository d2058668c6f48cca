/*
 * A timed lock that remembers who holds it. Lock waits on the mutex first and records the caller
 * only after getting it; a timed-out waiter reads that name for the log. The name has its own
 * short guard because such a waiter reads it without owning the main mutex.
 */
#include "client/video/BmpLock.h"

#include "platform/time/Tick.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CBmpLock::CBmpLock(const char* lockName, uint32_t waitTimeoutMs, CLogFile* log)
    : m_strLockName(lockName != nullptr ? lockName : ""), m_nWaitTimeoutMs(waitTimeoutMs), m_pLog(log) {
    char name[128];
    // Address and tick tell apart locks that share a name; snprintf cuts the result to 127
    // characters.
    std::snprintf(name, sizeof(name), "%sMutex_%lX_%X", m_strLockName.c_str(),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), plat::GetTickCount());
    m_strMutexName = name;
}

bool CBmpLock::Lock(const char* caller) {
    const char* callerName = caller != nullptr ? caller : "";
    if (!m_mutex.TryLockFor(m_nWaitTimeoutMs)) {
        // The holder may have let go by now; an empty name is logged as UNKNOWN.
        const std::string holder = GetHolder();
        if (m_pLog != nullptr) {
            m_pLog->WriteEx(CLogFile::kPrefixAll,
                            "Failed to acquire %s lock for %s because %s holding lock\n",
                            m_strLockName.c_str(), *callerName != '\0' ? callerName : "UNKNOWN",
                            !holder.empty() ? holder.c_str() : "UNKNOWN");
        }
        return false;
    }
    std::lock_guard guard(m_holderGuard);
    // Leaves room for the terminator.
    const size_t length = std::min(std::strlen(callerName), kMaxHolderChars);
    std::memcpy(m_szHolder, callerName, length);
    m_szHolder[length] = '\0';
    return true;
}

void CBmpLock::Unlock() {
    // Cleared before the release, so that it never wipes the name of the next holder.
    {
        std::lock_guard guard(m_holderGuard);
        m_szHolder[0] = '\0';
    }
    m_mutex.Unlock();
}

std::string CBmpLock::GetHolder() const {
    std::lock_guard guard(m_holderGuard);
    return m_szHolder;
}
