#pragma once

#include "platform/sync/Waitable.h"

#include <cstdint>

namespace plat {

// Waits for object like WaitForSingle, while the calling thread's message loop
// keeps running its tasks and timers (the wait of a thread that owns windows).
// Without a loop on this thread it is a plain wait.
uint32_t WaitPumping(Waitable& object, uint32_t timeoutMs);

} // namespace plat
