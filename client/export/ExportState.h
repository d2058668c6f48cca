#pragma once

#include <mutex>

// The four fields that the export worker and the dialog share. The lock is a
// leaf: nothing else is taken while it is held, and nobody calls out under it.
class CExportState {
public:
    struct Snapshot {
        bool cancel = false;
        bool done = false;
        int percent = 0;
        int processedSeconds = 0;
    };

    void RequestCancel() {
        std::lock_guard guard(m_lock);
        m_bCancel = true;
    }
    bool IsCancelled() const {
        std::lock_guard guard(m_lock);
        return m_bCancel;
    }
    // processed: whole seconds of recorded time done; percent up to 100 and
    // never backwards.
    void SetProgress(int processedSeconds, int totalSeconds);
    void SetDone() {
        std::lock_guard guard(m_lock);
        m_bDone = true;
    }
    Snapshot Get() const {
        std::lock_guard guard(m_lock);
        return {m_bCancel, m_bDone, m_nPercent, m_nProcessed};
    }

private:
    mutable std::mutex m_lock;
    bool m_bCancel = false;
    bool m_bDone = false;
    int m_nPercent = 0;
    int m_nProcessed = 0;
};
