#include "platform/time/Tick.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

// Catches tick arithmetic that breaks when the 32-bit counter wraps.
TEST(Tick, ElapsedAndOrderSurviveTheWrap) {
    struct Case {
        uint32_t since, now, elapsed;
        bool after;
    };
    const Case cases[] = {
        {100, 350, 250, true}, {0xFFFFFFF0u, 0x10u, 0x20u, true},        {0xFFFFFFFFu, 0u, 1u, true},
        {500, 500, 0, false},  {0x10u, 0xFFFFFFF0u, 0xFFFFFFE0u, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TickElapsed(c.since, c.now), c.elapsed) << c.since << " -> " << c.now;
        EXPECT_EQ(TickAfter(c.now, c.since), c.after) << c.since << " -> " << c.now;
    }
}

// Catches an override that is not seen by GetTickCount / MonotonicMs, a tick count
// that does not wrap like the 32-bit counter, or a scope that does not restore.
TEST(Tick, OverrideDrivesBothClocksAndRestores) {
    const uint64_t before = MonotonicMs();
    {
        ScopedTickOverride clock(0xFFFFFFFBull);
        EXPECT_EQ(GetTickCount(), 0xFFFFFFFBu);
        const uint32_t start = GetTickCount();
        clock.Advance(10);
        EXPECT_EQ(GetTickCount(), 5u);
        EXPECT_EQ(MonotonicMs(), 0x100000005ull);
        EXPECT_EQ(TickElapsed(start, GetTickCount()), 10u);
        {
            ScopedTickOverride inner([] { return uint64_t{42}; });
            EXPECT_EQ(GetTickCount(), 42u);
        }
        EXPECT_EQ(GetTickCount(), 5u);
    }
    EXPECT_GE(MonotonicMs(), before);
    EXPECT_LT(MonotonicMs() - before, 60000u);
}

} // namespace
} // namespace plat
