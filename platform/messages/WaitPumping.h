#pragma once

#include "platform/sync/Waitable.h"

#include <cstdint>

namespace plat {

// Waits for object like WaitForSingle, while the calling thread keeps running
// the tasks other threads send to it and wait for (SendAndWait), so a worker
// that sends to this thread while it ends cannot deadlock the wait. Posted
// tasks, thread messages and timers stay queued until the loop runs again: the
// caller is in the middle of an operation, and no handler may start inside it.
// Without a loop on this thread it is a plain wait.
uint32_t WaitPumping(Waitable& object, uint32_t timeoutMs);

} // namespace plat
