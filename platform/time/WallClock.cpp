#include "platform/time/WallClock.h"

#include "platform/time/SystemTime.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace plat {

struct ScopedClockOverride::State {
    WallClockSource source;
    std::atomic<uint64_t> manualMs{0};
};

namespace {

std::mutex g_lock;
std::shared_ptr<ScopedClockOverride::State> g_current;
std::atomic<bool> g_overridden{false};

uint64_t SystemMs1601() {
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    return static_cast<uint64_t>(static_cast<int64_t>(kMs1601To1970) + ms);
}

uint64_t LocalToMs1601(const SYSTEMTIME& local) {
    SYSTEMTIME utc{};
    uint64_t fileTime = 0;
    if (!LocalToUtc(local, utc) || !SystemTimeToFileTime(utc, fileTime)) {
        return 0;
    }
    return fileTime / 10000;
}

void Install(const std::shared_ptr<ScopedClockOverride::State>& state,
             std::shared_ptr<ScopedClockOverride::State>& previous) {
    std::lock_guard lock(g_lock);
    previous = g_current;
    g_current = state;
    g_overridden.store(true, std::memory_order_release);
}

} // namespace

uint64_t CurrentTimeMs1601() {
    if (!g_overridden.load(std::memory_order_acquire)) {
        return SystemMs1601();
    }
    std::shared_ptr<ScopedClockOverride::State> state;
    {
        std::lock_guard lock(g_lock);
        state = g_current;
    }
    if (!state) {
        return SystemMs1601();
    }
    return state->source ? state->source() : state->manualMs.load();
}

ScopedClockOverride::ScopedClockOverride(uint64_t ms1601) : m_state(std::make_shared<State>()) {
    m_state->manualMs.store(ms1601);
    Install(m_state, m_previous);
}

ScopedClockOverride::ScopedClockOverride(const SYSTEMTIME& localTime) : m_state(std::make_shared<State>()) {
    m_state->manualMs.store(LocalToMs1601(localTime));
    Install(m_state, m_previous);
}

ScopedClockOverride::ScopedClockOverride(WallClockSource source) : m_state(std::make_shared<State>()) {
    m_state->source = std::move(source);
    Install(m_state, m_previous);
}

ScopedClockOverride::~ScopedClockOverride() {
    std::lock_guard lock(g_lock);
    g_current = m_previous;
    g_overridden.store(static_cast<bool>(g_current), std::memory_order_release);
}

void ScopedClockOverride::Advance(uint64_t ms) {
    m_state->manualMs.fetch_add(ms);
}

void ScopedClockOverride::Set(uint64_t ms1601) {
    m_state->manualMs.store(ms1601);
}

void ScopedClockOverride::SetLocal(const SYSTEMTIME& localTime) {
    m_state->manualMs.store(LocalToMs1601(localTime));
}

} // namespace plat
