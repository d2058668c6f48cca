#pragma once

#include "client/core/LogFile.h"
#include "platform/sync/TimedMutex.h"

#include <cstdint>
#include <mutex>
#include <string>

// The lock of one camera window picture ("BmpLock" for the live picture,
// "PlayBmpLock" for the playback picture). Re-entrant for the thread holding it.
// A wait is bounded; when it runs out, the caller skips its work on the picture
// and one line naming the lock, the caller and the holder goes to the log.
class CBmpLock {
public:
    static constexpr uint32_t kWaitTimeoutMs = 10000;
    static constexpr size_t kMaxHolderChars = 255;

    // The wait and the log are parameters so that tests need not wait 10 s.
    explicit CBmpLock(const char* lockName, uint32_t waitTimeoutMs = kWaitTimeoutMs,
                      CLogFile* log = &g_ExceptionsLog);
    virtual ~CBmpLock() = default;

    CBmpLock(const CBmpLock&) = delete;
    CBmpLock& operator=(const CBmpLock&) = delete;

    // True when the lock was obtained; the caller's name (its class and
    // operation, cut to 255 characters) becomes the holder. False after the wait
    // ran out; the holder stays as it was and the caller must not call Unlock.
    bool Lock(const char* caller);
    // Releases one level of the lock and clears the holder.
    void Unlock();

    std::string GetHolder() const;
    const std::string& GetLockName() const { return m_strLockName; }
    // Distinct for every lock object: lock name, object address, creation tick.
    const std::string& GetMutexName() const { return m_strMutexName; }

private:
    plat::TimedMutex m_mutex;
    // The holder is read by a waiter that timed out while another thread may be
    // writing it, so it has a guard of its own.
    mutable std::mutex m_holderGuard;
    char m_szHolder[kMaxHolderChars + 1] = {};
    std::string m_strLockName;
    std::string m_strMutexName;
    uint32_t m_nWaitTimeoutMs;
    CLogFile* m_pLog;
};
