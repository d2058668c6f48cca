#include <clocale>

#include <gtest/gtest.h>

#include "client/core/SystemTimeUtils.h"

namespace {

plat::SYSTEMTIME At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                    uint16_t second, uint16_t ms = 0, uint16_t dayOfWeek = 0) {
    return plat::SYSTEMTIME{year, month, dayOfWeek, day, hour, minute, second, ms};
}

// Catches range checks that are off by one against the documented limits.
TEST(SystemTimeUtils, ValidityFollowsTheFieldRanges) {
    const struct {
        plat::SYSTEMTIME t;
        bool valid;
    } cases[] = {
        {At(2026, 2, 31, 0, 0, 0), true}, // day only within 1..31
        {At(1900, 1, 1, 0, 0, 0), true},        {At(2100, 12, 31, 23, 59, 59), true},
        {At(1899, 12, 31, 0, 0, 0), false},     {At(2101, 1, 1, 0, 0, 0), false},
        {At(2026, 1, 1, 24, 60, 60), true},     {At(2026, 1, 1, 25, 0, 0), false},
        {At(2026, 1, 1, 0, 61, 0), false},      {At(2026, 1, 1, 0, 0, 61), false},
        {At(2026, 0, 1, 0, 0, 0), false},       {At(2026, 13, 1, 0, 0, 0), false},
        {At(2026, 1, 0, 0, 0, 0), false},       {At(2026, 1, 32, 0, 0, 0), false},
        {At(2026, 1, 1, 0, 0, 0, 0, 7), false}, {At(2026, 1, 1, 0, 0, 0, 9999, 6), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidSystemTime(c.t), c.valid)
            << c.t.wYear << "-" << c.t.wMonth << "-" << c.t.wDay << " " << c.t.wHour << ":" << c.t.wMinute
            << ":" << c.t.wSecond << " dow " << c.t.wDayOfWeek;
    }
}

// Catches wrong sign, truncation or day arithmetic of the differences.
TEST(SystemTimeUtils, DifferencesAcrossDaysMonthsAndYears) {
    const plat::SYSTEMTIME t = At(2026, 3, 1, 0, 0, 0, 250);
    EXPECT_EQ(SystemTimeDiffMs(t, t), 0);
    EXPECT_EQ(SystemTimeDiffMs(At(2026, 3, 1, 0, 0, 0, 250), At(2026, 3, 1, 0, 0, 1, 250)), -1000);
    EXPECT_EQ(SystemTimeDiffMs(t, At(2026, 2, 28, 23, 59, 59, 0)), 1250);
    EXPECT_EQ(SystemTimeDiffMs(At(2024, 3, 1, 0, 0, 0), At(2024, 2, 28, 0, 0, 0)), 2 * 86400000);
    EXPECT_EQ(SystemTimeSpan(At(2027, 1, 1, 0, 0, 0), At(2026, 12, 31, 23, 59, 59, 999)), 10000);
    EXPECT_EQ(SystemTimeSpan(At(1601, 1, 1, 0, 0, 0), At(1601, 1, 2, 0, 0, 0)), -864000000000LL);
    // Hour 24 passes the validity check and counts as the next midnight.
    EXPECT_EQ(SystemTimeDiffMs(At(2026, 5, 1, 24, 0, 0), At(2026, 5, 2, 0, 0, 0)), 0);
}

// Catches an addition that does not carry into days, months and years, does
// not truncate toward zero, or leaves the day of week stale.
TEST(SystemTimeUtils, AddingMillisecondsCarriesAndRecomputesTheDayOfWeek) {
    const plat::SYSTEMTIME sum = SystemTimeAddMs(At(2026, 12, 31, 23, 59, 59, 900, 4), 100.9);
    EXPECT_EQ(sum, At(2027, 1, 1, 0, 0, 0, 0, 5)); // a Friday
    const plat::SYSTEMTIME back = SystemTimeAddMs(At(2024, 3, 1, 0, 0, 0, 0, 5), -1.9);
    EXPECT_EQ(back, At(2024, 2, 29, 23, 59, 59, 999, 4));
}

// Catches a text without the milliseconds or with padded milliseconds.
TEST(SystemTimeUtils, TextIsLocaleDateTimeThenMilliseconds) {
    const char* saved = setlocale(LC_ALL, nullptr);
    const std::string locale = saved != nullptr ? saved : "C";
    setlocale(LC_ALL, "C");
    EXPECT_EQ(SystemTimeToText(At(2026, 12, 14, 10, 5, 33, 7, 1)), "12/14/26 10:05:33:7");
    EXPECT_EQ(SystemTimeToText(At(2026, 1, 2, 3, 4, 5, 999, 5)), "01/02/26 03:04:05:999");
    setlocale(LC_ALL, locale.c_str());
}

} // namespace
