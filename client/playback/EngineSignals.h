#pragma once

#include "client/playback/PlayerServices.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// The events of an engine's worker (player, motion search) as flags under one
// lock: stop and command (both auto-reset) and frame-shown (manual-reset,
// initially set). Every wait also ends on stop, so a worker never outwaits
// its owner's destructor by more than one block of work.
class CEngineSignals {
public:
    enum class Wake { Stop, Command, Timeout };

    explicit CEngineSignals(std::shared_ptr<IPlayerClock> clock);

    void SetStop();
    void SetCommand();
    // Waits up to span (100-ns units) for stop or a command; stop wins when
    // both are set. A command is consumed, stop stays set.
    Wake Wait(int64_t span);

    void SetFrameShown();
    void ResetFrameShown();
    // Waits up to span for frame-shown (or stop); true when it was set.
    bool WaitFrameShown(int64_t span);

    IPlayerClock& Clock() { return *m_clock; }
    const std::shared_ptr<IPlayerClock>& ClockPtr() const { return m_clock; }

private:
    std::shared_ptr<IPlayerClock> m_clock;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_bStop = false;
    bool m_bCommand = false;
    bool m_bFrameShown = true;
};
