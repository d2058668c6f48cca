/*
 * Numbers threads from 1 on their first request, leaving 0 free to mean no owner in MutexCore, and
 * provides the sleep.
 */
#include "platform/sync/ThisThread.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {

ThreadId CurrentThreadId() {
    static std::atomic<ThreadId> next{1};
    thread_local ThreadId id = next.fetch_add(1, std::memory_order_relaxed);
    return id;
}

void Sleep(uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace plat
