/*
 * Turns one alarm blink step into a list of work: Start sets or moves the end time, OnStep
 * compares it with the clock, flips the phase and collects titles and beep, and the caller does
 * the drawing.
 */
#include "client/view/AlarmBlink.h"

#include "platform/time/Tick.h"

CAlarmBlink::CAlarmBlink(Clock clock) : m_clock(std::move(clock)) {}

uint64_t CAlarmBlink::Now() const {
    return m_clock ? m_clock() : plat::MonotonicMs();
}

bool CAlarmBlink::Start(uint32_t autoRearmMs) {
    const bool startTimer = !m_bRunning;
    m_bRunning = true;
    if (autoRearmMs > 0) {
        // Every new alarm moves the end.
        m_nEndTick = Now() + autoRearmMs;
    }
    return startTimer;
}

CAlarmBlink::Step CAlarmBlink::OnStep(uint32_t autoRearmMs, std::span<const Window> windows, int bigWindow) {
    Step step;
    // After Start(5000) at time 1000 the end is 6000, so a step at 5999 goes on and one at 6000
    // stops; 0 leaves the blink without an end.
    if (autoRearmMs > 0 && Now() >= m_nEndTick) {
        step.resetFirst = true;
        m_bRunning = false;
    }
    m_bPhase = !m_bPhase;
    step.phase = m_bPhase;
    if (step.resetFirst) {
        // The reset cleared every alarm: nothing left to draw or sound.
        return step;
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        const Window& w = windows[i];
        if (!w.alarmed) {
            continue;
        }
        if (w.visual) {
            step.titles.push_back(static_cast<int>(i));
            if (static_cast<int>(i) == bigWindow) {
                step.bigWindowTitle = true;
            }
        }
        if (w.audible) {
            step.beep = true;
        }
    }
    return step;
}
