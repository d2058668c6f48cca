#pragma once

#include "platform/messages/Message.h"

#include <cstdint>

namespace plat {

// Timers of a message target: WM_TIMER with wParam = timer id, delivered on the
// target's loop. Setting an id that runs already replaces it. A timer message is
// not queued up: a late loop gets one WM_TIMER, then the period starts again.
// Periods below 10 ms are raised to 10 ms. Timers end with their target.
// All return false when the target does not exist or has no loop.
bool SetTimer(TargetId target, UINT timerId, uint32_t periodMs);
bool SetOneShotTimer(TargetId target, UINT timerId, uint32_t delayMs);
// False also when no such timer runs.
bool KillTimer(TargetId target, UINT timerId);

inline constexpr uint32_t kMinimumTimerMs = 10;

} // namespace plat
