/*
 * Wakes and paces a worker thread through three flags that share one mutex and one condition
 * variable. Setters change a flag under the lock and then notify; the waits test the flags before
 * blocking, so a signal raised earlier is not lost. Blocking goes through the clock object, which
 * lets another time source stand in for the steady one.
 */
#include "client/playback/EngineSignals.h"

#include <chrono>

namespace {

class SteadyPlayerClock : public IPlayerClock {
public:
    int64_t Now() override {
        using namespace std::chrono;
        return duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(steady_clock::now().time_since_epoch())
            .count();
    }
    void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t span,
                 const std::function<bool()>& ready) override {
        // A negative span becomes zero, so the predicate is still evaluated but nothing blocks.
        cv.wait_for(lock, std::chrono::duration<int64_t, std::ratio<1, 10000000>>(span > 0 ? span : 0), ready);
    }
};

} // namespace

std::shared_ptr<IPlayerClock> MakeSteadyPlayerClock() {
    return std::make_shared<SteadyPlayerClock>();
}

CEngineSignals::CEngineSignals(std::shared_ptr<IPlayerClock> clock)
    : m_clock(clock ? std::move(clock) : MakeSteadyPlayerClock()) {}

void CEngineSignals::SetStop() {
    {
        std::lock_guard guard(m_lock);
        m_bStop = true;
    }
    // Both kinds of wait share this condition variable; notify_one could wake a thread whose
    // predicate does not hold.
    m_cv.notify_all();
}

void CEngineSignals::SetCommand() {
    {
        std::lock_guard guard(m_lock);
        m_bCommand = true;
    }
    m_cv.notify_all();
}

CEngineSignals::Wake CEngineSignals::Wait(int64_t span) {
    std::unique_lock lock(m_lock);
    // A span of zero or less makes this a poll of the flags.
    if (!m_bStop && !m_bCommand && span > 0) {
        m_clock->WaitFor(lock, m_cv, span, [this] { return m_bStop || m_bCommand; });
    }
    if (m_bStop) {
        return Wake::Stop;
    }
    if (m_bCommand) {
        m_bCommand = false;
        return Wake::Command;
    }
    return Wake::Timeout;
}

void CEngineSignals::SetFrameShown() {
    {
        std::lock_guard guard(m_lock);
        m_bFrameShown = true;
    }
    m_cv.notify_all();
}

void CEngineSignals::ResetFrameShown() {
    std::lock_guard guard(m_lock);
    m_bFrameShown = false;
}

bool CEngineSignals::WaitFrameShown(int64_t span) {
    std::unique_lock lock(m_lock);
    if (!m_bFrameShown && !m_bStop) {
        m_clock->WaitFor(lock, m_cv, span, [this] { return m_bFrameShown || m_bStop; });
    }
    // Stop also ends the wait, so false means either stop or timeout.
    return m_bFrameShown;
}
