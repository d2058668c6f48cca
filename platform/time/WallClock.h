#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

// Milliseconds between 1601-01-01 and 1970-01-01 (UTC).
inline constexpr uint64_t kMs1601To1970 = 11644473600000ULL;

// Wall-clock time (UTC) in milliseconds since 1601-01-01. Every wall-clock reader
// of this module (GetLocalTime, GetSystemTime, CalendarTime, OleDate) goes through
// it, so a test override moves all of them together.
uint64_t CurrentTimeMs1601();

// Tests set the wall clock for a scope (e.g. to just before local midnight).
using WallClockSource = std::function<uint64_t()>; // UTC ms since 1601

struct SYSTEMTIME;

class ScopedClockOverride {
public:
    // A clock that stands still at ms1601 until the test moves it.
    explicit ScopedClockOverride(uint64_t ms1601);
    // Stands at the given local time (converted with the current time zone).
    explicit ScopedClockOverride(const SYSTEMTIME& localTime);
    explicit ScopedClockOverride(WallClockSource source);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

    // For the hand-moved forms only.
    void Advance(uint64_t ms);
    void Set(uint64_t ms1601);
    void SetLocal(const SYSTEMTIME& localTime);

    struct State; // the module's own

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<State> m_previous;
};

} // namespace plat
