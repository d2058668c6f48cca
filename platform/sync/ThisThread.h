#pragma once

#include <cstdint>

namespace plat {

// A small process-unique number per thread, handed out on first use and never
// reused, so it can be kept in 32-bit fields and used to address thread queues.
using ThreadId = uint32_t;

ThreadId CurrentThreadId();

// Sleeps the calling thread; Sleep(0) gives up the rest of the time slice.
void Sleep(uint32_t ms);

} // namespace plat
