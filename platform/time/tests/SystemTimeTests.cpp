#include "platform/time/SystemTime.h"
#include "platform/time/WallClock.h"

#include "platform/time/tests/TimeZoneGuard.h"

#include <gtest/gtest.h>

#include <array>

namespace plat {
namespace {

SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    RecomputeDayOfWeek(t);
    return t;
}

// Catches fields written in the wrong order, the wrong byte order, or a struct dump.
TEST(SystemTime, LittleEndianBytesFieldByField) {
    SYSTEMTIME t = Make(2024, 2, 29, 23, 59, 58, 999); // a Thursday
    ASSERT_EQ(t.wDayOfWeek, 4);
    std::array<uint8_t, 16> bytes{};
    WriteLE(t, bytes);
    const std::array<uint8_t, 16> expected{0xE8, 0x07, 0x02, 0x00, 0x04, 0x00, 0x1D, 0x00,
                                           0x17, 0x00, 0x3B, 0x00, 0x3A, 0x00, 0xE7, 0x03};
    EXPECT_EQ(bytes, expected);
    SYSTEMTIME back{};
    ReadLE(bytes, back);
    EXPECT_EQ(back, t);
}

// Catches wrong day counts (leap years, century rules, the 1601 epoch) and a wrong
// day of week from file times.
TEST(SystemTime, FileTimeKnownValues) {
    struct Case {
        SYSTEMTIME t;
        uint64_t fileTime;
        int dayOfWeek;
    };
    const Case cases[] = {
        {Make(1601, 1, 1), 0, 1},
        {Make(1970, 1, 1), 116444736000000000ull, 4},
        {Make(2000, 2, 29, 12, 0, 0, 1), 125962992000010000ull, 2},
        {Make(2023, 3, 15, 0, 0, 0, 0), 133233120000000000ull, 3},
        {Make(2100, 3, 1), 157520160000000000ull, 1},
    };
    for (const auto& c : cases) {
        uint64_t ft = 0;
        ASSERT_TRUE(SystemTimeToFileTime(c.t, ft)) << c.t.wYear;
        EXPECT_EQ(ft, c.fileTime) << c.t.wYear;
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(c.fileTime, back));
        EXPECT_EQ(back, c.t) << c.t.wYear;
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.t.wYear;
    }
}

// Catches invalid records being converted into some other date.
TEST(SystemTime, FileTimeRejectsInvalidFields) {
    const SYSTEMTIME bad[] = {
        Make(1600, 12, 31),         Make(2023, 13, 1),
        Make(2023, 0, 1),           Make(2023, 2, 29),
        Make(2023, 4, 31),          Make(2023, 1, 0),
        Make(2023, 1, 1, 24),       Make(2023, 1, 1, 0, 60),
        Make(2023, 1, 1, 0, 0, 60), Make(2023, 1, 1, 0, 0, 0, 1000),
    };
    for (const auto& t : bad) {
        uint64_t ft = 0;
        EXPECT_FALSE(SystemTimeToFileTime(t, ft))
            << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour << ":" << t.wMinute << ":"
            << t.wSecond << "." << t.wMilliseconds;
    }
    SYSTEMTIME out{};
    EXPECT_FALSE(FileTimeToSystemTime(0x8000000000000000ull, out));
}

// Catches local/UTC conversions that go wrong around the summer-time changes and
// across midnight and the year's end.
TEST(SystemTime, LocalAndUtcAcrossSummerTimeAndMidnight) {
    testing::TimeZoneGuard tz(testing::kCentralEurope);
    struct Case {
        SYSTEMTIME local;
        SYSTEMTIME utc;
    };
    const Case toUtc[] = {
        {Make(2023, 3, 26, 1, 59, 59, 500), Make(2023, 3, 26, 0, 59, 59, 500)}, // last second of winter time
        {Make(2023, 3, 26, 3, 0, 0), Make(2023, 3, 26, 1, 0, 0)},               // first of summer time
        {Make(2023, 3, 26, 2, 30, 0), Make(2023, 3, 26, 1, 30, 0)},             // skipped hour: standard time
        {Make(2023, 10, 29, 2, 30, 0), Make(2023, 10, 29, 0, 30, 0)},           // repeated hour: the first
        {Make(2024, 1, 1, 0, 30, 0, 7), Make(2023, 12, 31, 23, 30, 0, 7)},      // midnight and year's end
    };
    for (const auto& c : toUtc) {
        SYSTEMTIME utc{};
        ASSERT_TRUE(LocalToUtc(c.local, utc));
        EXPECT_EQ(utc, c.utc) << c.local.wMonth << "-" << c.local.wDay << " " << c.local.wHour;
    }
    SYSTEMTIME local{};
    ASSERT_TRUE(UtcToLocal(Make(2023, 10, 29, 1, 30, 0), local));
    EXPECT_EQ(local, Make(2023, 10, 29, 2, 30, 0)); // second pass through 02:30
    ASSERT_TRUE(UtcToLocal(Make(2023, 12, 31, 23, 30, 0, 250), local));
    EXPECT_EQ(local, Make(2024, 1, 1, 0, 30, 0, 250));
    EXPECT_EQ(local.wDayOfWeek, 1);

    SYSTEMTIME out{};
    EXPECT_FALSE(LocalToUtc(Make(2023, 2, 30), out));
}

// Catches round trips UTC -> local -> file time -> UTC that lose or shift time,
// sampled over a whole year in steps that hit both changes and many midnights.
TEST(SystemTime, RoundTripOverAYear) {
    testing::TimeZoneGuard tz(testing::kCentralEurope);
    uint64_t start = 0;
    uint64_t end = 0;
    ASSERT_TRUE(SystemTimeToFileTime(Make(2023, 1, 1), start));
    ASSERT_TRUE(SystemTimeToFileTime(Make(2024, 1, 1), end));
    const uint64_t step = 37ull * 60 * 10000000 + 1230000; // 37 min 0.123 s
    for (uint64_t ft = start; ft < end; ft += step) {
        SYSTEMTIME utc{};
        SYSTEMTIME local{};
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(ft, utc));
        ASSERT_TRUE(UtcToLocal(utc, local));
        ASSERT_TRUE(LocalToUtc(local, back));
        uint64_t backFt = 0;
        ASSERT_TRUE(SystemTimeToFileTime(back, backFt));
        const uint64_t truncated = ft / 10000 * 10000;
        // Only the second pass through the repeated autumn hour maps to the first.
        if (backFt != truncated) {
            EXPECT_EQ(truncated - backFt, 3600ull * 10000000)
                << utc.wMonth << "-" << utc.wDay << " " << utc.wHour;
            EXPECT_EQ(local.wMonth, 10);
            EXPECT_EQ(local.wHour, 2);
        }
    }
}

// Catches readers of the wall clock that ignore the test clock, so a recorder's
// midnight crossing could not be tested.
TEST(SystemTime, WallClockOverrideCrossesMidnight) {
    testing::TimeZoneGuard tz(testing::kCentralEurope);
    ScopedClockOverride clock(Make(2023, 3, 25, 23, 59, 59, 900));
    EXPECT_EQ(GetLocalTime(), Make(2023, 3, 25, 23, 59, 59, 900));
    EXPECT_EQ(GetSystemTime(), Make(2023, 3, 25, 22, 59, 59, 900));
    clock.Advance(200);
    EXPECT_EQ(GetLocalTime(), Make(2023, 3, 26, 0, 0, 0, 100));
    SYSTEMTIME viaPointer{};
    GetLocalTime(&viaPointer);
    EXPECT_EQ(viaPointer.wDayOfWeek, 0);
    uint64_t ft = 0;
    ASSERT_TRUE(SystemTimeToFileTime(GetSystemTime(), ft));
    EXPECT_EQ(CurrentTimeMs1601(), ft / 10000);
}

} // namespace
} // namespace plat
