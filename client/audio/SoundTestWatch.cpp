/*
 * Runs a restartable countdown on one thread, started by the first Arm and joined by Stop. Arm,
 * Disarm and Stop change the shared state under m_lock and wake Run, which checks it again after
 * each wait.
 */
#include "client/audio/SoundTestWatch.h"

CSoundTestWatch::CSoundTestWatch(std::function<void()> onExpired) : m_onExpired(std::move(onExpired)) {}

CSoundTestWatch::~CSoundTestWatch() {
    Stop();
}

void CSoundTestWatch::Arm(uint32_t timeoutMs) {
    std::lock_guard lock(m_lock);
    if (m_bQuit) {
        return;
    }
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    m_bArmed = true;
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { Run(); });
    }
    m_changed.notify_all();
}

void CSoundTestWatch::Disarm() {
    std::lock_guard lock(m_lock);
    m_bArmed = false;
    m_changed.notify_all();
}

void CSoundTestWatch::Stop() {
    {
        std::lock_guard lock(m_lock);
        m_bQuit = true;
        m_changed.notify_all();
    }
    // Joined with the lock released, because Run needs it to leave its loop. The expiry function
    // must not call Stop: a thread cannot join itself.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CSoundTestWatch::Run() {
    std::unique_lock lock(m_lock);
    while (!m_bQuit) {
        if (!m_bArmed) {
            m_changed.wait(lock);
            continue;
        }
        // The clock is read again because Arm may have moved m_deadline while the timed-out wait
        // was regaining the lock.
        if (m_changed.wait_until(lock, m_deadline) == std::cv_status::timeout && m_bArmed && !m_bQuit &&
            std::chrono::steady_clock::now() >= m_deadline) {
            // Cleared before the call, so that an Arm made inside it stays in force.
            m_bArmed = false;
            lock.unlock();
            m_onExpired();
            lock.lock();
        }
    }
}
