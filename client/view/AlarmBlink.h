#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The alarm indication's state: whether the 500 ms blink runs, its phase and
// when it ends by itself ("AutoRearm" ms after the last alarm; 0 never).
// Times are 64-bit monotonic milliseconds; tests give their own clock.
class CAlarmBlink {
public:
    using Clock = std::function<uint64_t()>;
    static constexpr uint32_t kPeriodMs = 500;

    // What the blink needs of one camera window.
    struct Window {
        bool alarmed = false;
        bool visual = false;
        bool audible = false;
    };
    // One step's work: titles to draw (normal = phase), whether the big
    // window's title follows, and whether to beep.
    struct Step {
        bool resetFirst = false; // the indication ran out before this step
        bool phase = false;
        std::vector<int> titles;
        bool bigWindowTitle = false;
        bool beep = false;
    };

    explicit CAlarmBlink(Clock clock = {});

    // A window was alarmed. True when the blink timer is to be started now.
    bool Start(uint32_t autoRearmMs);
    // One timer step over the windows below the camera count; `bigWindow` is
    // the window the big window shows (-1 none). When the step finds the
    // indication ran out it stops the blink (Step::resetFirst) and the caller
    // resets the windows before drawing; the phase still turns.
    Step OnStep(uint32_t autoRearmMs, std::span<const Window> windows, int bigWindow);
    // Ends the indication (the caller clears the windows' alarms).
    void Stop() { m_bRunning = false; }

    bool IsRunning() const { return m_bRunning; }
    bool Phase() const { return m_bPhase; }
    uint64_t EndTick() const { return m_nEndTick; }

private:
    uint64_t Now() const;

    Clock m_clock;
    bool m_bRunning = false;
    bool m_bPhase = false;
    uint64_t m_nEndTick = 0;
};
