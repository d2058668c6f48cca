#include "nodara/base/BusyLock.h"

#include "nodara/base/Logger.h"
#include "nodara/base/TimeFunctions.h"

namespace nodaralib {

void BusyLock::Acquire() {
    section_.lock();
    while (busy_) {
        SleepMs(1000);
    }
    busy_ = true;
}

bool BusyLock::TryAcquire() {
    if (!section_.try_lock()) {
        return false;
    }
    if (busy_) {
        section_.unlock();
        return false;
    }
    return true;
}

void BusyLock::Release() {
    busy_ = false;
    section_.unlock();
}

bool BusyLock::PatientAcquire(int retries, unsigned retryMs) {
    if (TryAcquire()) {
        return true;
    }
    for (int i = 0; i < retries; ++i) {
        SleepMs(retryMs);
        if (TryAcquire()) {
            return true;
        }
    }
    if (section_.try_lock()) {
        // The busy flag is only set by a holder of the section, and we hold it now: set means this
        // thread holds the lock through Acquire further up its stack; clear means its holder
        // released it just now, and it is ours.
        if (!busy_) {
            return true;
        }
        section_.unlock();
        Logger::WriteLogEntry("BusyLock", "Lock is held by the calling thread; step skipped");
        return false;
    }
    // Held by another thread: wait for it instead of going on unlocked.
    section_.lock();
    return true;
}

} // namespace nodaralib
