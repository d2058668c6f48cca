/*
 * Gives UTC milliseconds since 1601 from the system clock, or from an override while one is in
 * scope. Hand-moved overrides keep their time in manualMs, and local times are turned into UTC
 * before they are stored there. Each constructor fills its state before pushing it, so readers do
 * not meet a half-set clock.
 */
#include "platform/time/WallClock.h"

#include "platform/time/ClockOverride.h"
#include "platform/time/SystemTime.h"

#include <chrono>

namespace plat {

struct ScopedClockOverride::State : detail::ClockOverrideState {};

namespace {

constinit detail::ClockOverrideStack<ScopedClockOverride::State> g_overrides;

uint64_t SystemMs1601() {
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    // The sum is signed because ms is negative before 1970: -1 gives 11644473599999.
    return static_cast<uint64_t>(static_cast<int64_t>(kMs1601To1970) + ms);
}

uint64_t LocalToMs1601(const SYSTEMTIME& local) {
    SYSTEMTIME utc{};
    uint64_t fileTime = 0;
    if (!LocalToUtc(local, utc) || !SystemTimeToFileTime(utc, fileTime)) {
        // An invalid local time yields 0, the same value as 1601-01-01 00:00 UTC.
        return 0;
    }
    return fileTime / 10000;
}

} // namespace

uint64_t CurrentTimeMs1601() {
    return g_overrides.Read(SystemMs1601);
}

ScopedClockOverride::ScopedClockOverride(uint64_t ms1601) : m_state(std::make_shared<State>()) {
    m_state->manualMs.store(ms1601);
    g_overrides.Push(m_state, m_previous);
}

ScopedClockOverride::ScopedClockOverride(const SYSTEMTIME& localTime) : m_state(std::make_shared<State>()) {
    m_state->manualMs.store(LocalToMs1601(localTime));
    g_overrides.Push(m_state, m_previous);
}

ScopedClockOverride::ScopedClockOverride(WallClockSource source) : m_state(std::make_shared<State>()) {
    m_state->source = std::move(source);
    g_overrides.Push(m_state, m_previous);
}

ScopedClockOverride::~ScopedClockOverride() {
    g_overrides.Pop(m_previous);
}

void ScopedClockOverride::Advance(uint64_t ms) {
    m_state->manualMs.fetch_add(ms);
}

void ScopedClockOverride::Set(uint64_t ms1601) {
    m_state->manualMs.store(ms1601);
}

void ScopedClockOverride::SetLocal(const SYSTEMTIME& localTime) {
    // The conversion happens once, here, so a later time zone change leaves the stored instant
    // alone.
    m_state->manualMs.store(LocalToMs1601(localTime));
}

} // namespace plat
