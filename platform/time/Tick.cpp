/*
 * Reads the steady clock in milliseconds unless a test override is in place. The 32-bit count is
 * cut from the 64-bit one, so a single override stack serves both. Constructors push a state and
 * the destructor pops with the saved m_previous, so nested overrides should end innermost first.
 */
#include "platform/time/Tick.h"

#include "platform/time/ClockOverride.h"

#include <chrono>

namespace plat {

struct ScopedTickOverride::State : detail::ClockOverrideState {};

namespace {

constinit detail::ClockOverrideStack<ScopedTickOverride::State> g_overrides;

uint64_t SteadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

uint64_t MonotonicMs() {
    return g_overrides.Read(SteadyMs);
}

uint32_t GetTickCount() {
    // The cast keeps the low 32 bits, which produces the wrap: 0x100000005 reads as 5.
    return static_cast<uint32_t>(MonotonicMs());
}

ScopedTickOverride::ScopedTickOverride(uint64_t startMs) : m_state(std::make_shared<State>()) {
    m_state->manualMs.store(startMs);
    g_overrides.Push(m_state, m_previous);
}

ScopedTickOverride::ScopedTickOverride(TickSource source) : m_state(std::make_shared<State>()) {
    m_state->source = std::move(source);
    g_overrides.Push(m_state, m_previous);
}

ScopedTickOverride::~ScopedTickOverride() {
    g_overrides.Pop(m_previous);
}

void ScopedTickOverride::Advance(uint64_t ms) {
    m_state->manualMs.fetch_add(ms);
}

void ScopedTickOverride::Set(uint64_t ms) {
    m_state->manualMs.store(ms);
}

} // namespace plat
