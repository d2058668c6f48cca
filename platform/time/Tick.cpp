#include "platform/time/Tick.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace plat {

struct ScopedTickOverride::State {
    TickSource source;
    std::atomic<uint64_t> manualMs{0};
};

namespace {

std::mutex g_lock;
std::shared_ptr<ScopedTickOverride::State> g_current;
// Keeps the normal path free of the lock.
std::atomic<bool> g_overridden{false};

uint64_t SteadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

uint64_t MonotonicMs() {
    if (!g_overridden.load(std::memory_order_acquire)) {
        return SteadyMs();
    }
    std::shared_ptr<ScopedTickOverride::State> state;
    {
        std::lock_guard lock(g_lock);
        state = g_current;
    }
    if (!state) {
        return SteadyMs();
    }
    return state->source ? state->source() : state->manualMs.load();
}

uint32_t GetTickCount() {
    return static_cast<uint32_t>(MonotonicMs());
}

ScopedTickOverride::ScopedTickOverride(uint64_t startMs) : m_state(std::make_shared<State>()) {
    m_state->manualMs.store(startMs);
    std::lock_guard lock(g_lock);
    m_previous = g_current;
    g_current = m_state;
    g_overridden.store(true, std::memory_order_release);
}

ScopedTickOverride::ScopedTickOverride(TickSource source) : m_state(std::make_shared<State>()) {
    m_state->source = std::move(source);
    std::lock_guard lock(g_lock);
    m_previous = g_current;
    g_current = m_state;
    g_overridden.store(true, std::memory_order_release);
}

ScopedTickOverride::~ScopedTickOverride() {
    std::lock_guard lock(g_lock);
    g_current = m_previous;
    g_overridden.store(static_cast<bool>(g_current), std::memory_order_release);
}

void ScopedTickOverride::Advance(uint64_t ms) {
    m_state->manualMs.fetch_add(ms);
}

void ScopedTickOverride::Set(uint64_t ms) {
    m_state->manualMs.store(ms);
}

} // namespace plat
