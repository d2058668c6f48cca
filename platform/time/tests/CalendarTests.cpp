#include "platform/time/CalendarTime.h"
#include "platform/time/FormatTime.h"
#include "platform/time/OleDate.h"
#include "platform/time/SystemTime.h"
#include "platform/time/WallClock.h"

#include "platform/time/tests/TimeZoneGuard.h"

#include <gtest/gtest.h>

#include <clocale>

namespace plat {
namespace {

// Catches wrong day numbering of OLE dates (the 1899-12-30 origin, the backward
// days before it with a forward fraction) and wrong time-of-day parts.
TEST(OleDate, KnownValues) {
    struct Case {
        double value;
        int y, mo, d, h, mi, s, dow;
    };
    const Case cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0, 7},    {2.5, 1900, 1, 1, 12, 0, 0, 2},
        {45000.0, 2023, 3, 15, 0, 0, 0, 4}, {45000.75, 2023, 3, 15, 18, 0, 0, 4},
        {-1.25, 1899, 12, 29, 6, 0, 0, 6},  {36526.0, 2000, 1, 1, 0, 0, 0, 7},
        {60.0, 1900, 2, 28, 0, 0, 0, 4},    {61.0, 1900, 3, 1, 0, 0, 0, 5},
    };
    for (const auto& c : cases) {
        OleDate date(c.value);
        ASSERT_TRUE(date.IsValid()) << c.value;
        EXPECT_EQ(date.GetYear(), c.y) << c.value;
        EXPECT_EQ(date.GetMonth(), c.mo) << c.value;
        EXPECT_EQ(date.GetDay(), c.d) << c.value;
        EXPECT_EQ(date.GetHour(), c.h) << c.value;
        EXPECT_EQ(date.GetMinute(), c.mi) << c.value;
        EXPECT_EQ(date.GetSecond(), c.s) << c.value;
        EXPECT_EQ(date.GetDayOfWeek(), c.dow) << c.value;
        EXPECT_DOUBLE_EQ(OleDate(c.y, c.mo, c.d, c.h, c.mi, c.s).Value(), c.value);
    }
}

// Catches truncation instead of rounding to the nearest second (a time 0.4 s before
// midnight must read as midnight of the next day), and a broken SYSTEMTIME round trip.
TEST(OleDate, RoundsToTheNearestSecond) {
    const double second = 1.0 / 86400.0;
    SYSTEMTIME t{};
    ASSERT_TRUE(OleDate(45001.0 - 0.4 * second).GetAsSystemTime(t));
    EXPECT_EQ(t.wDay, 16);
    EXPECT_EQ(t.wHour, 0);
    EXPECT_EQ(t.wSecond, 0);
    ASSERT_TRUE(OleDate(45000.0 + 10.6 * second).GetAsSystemTime(t));
    EXPECT_EQ(t.wSecond, 11);
    ASSERT_TRUE(OleDate(45000.0 + 10.4 * second).GetAsSystemTime(t));
    EXPECT_EQ(t.wSecond, 10);

    SYSTEMTIME in{2024, 2, 4, 29, 23, 59, 59, 0};
    ASSERT_TRUE(OleDate(in).GetAsSystemTime(t));
    EXPECT_EQ(t, in);

    EXPECT_TRUE(OleDate(45000.0).IsSameTime(OleDate(45000.0 + 0.49 * second)));
    EXPECT_FALSE(OleDate(45000.0).IsSameTime(OleDate(45000.0 + 0.51 * second)));
    // Either side of day 0 the scale is continuous: 23:59:59.8 on 1899-12-29 is
    // next to 1899-12-30 00:00.
    EXPECT_TRUE(OleDate(-1.0 - (1.0 - 0.2 * second)).IsSameTime(OleDate(0.0)));
}

// Catches invalid dates or parts accepted as valid.
TEST(OleDate, RejectsOutOfRange) {
    EXPECT_FALSE(OleDate(3.0e6).IsValid());
    EXPECT_FALSE(OleDate(-700000.0).IsValid());
    EXPECT_FALSE(OleDate(2023, 2, 29, 0, 0, 0).IsValid());
    EXPECT_FALSE(OleDate(2023, 1, 1, 24, 0, 0).IsValid());
    EXPECT_FALSE(OleDate::Null().IsValid());
    SYSTEMTIME t{};
    EXPECT_FALSE(OleDate(3.0e6).GetAsSystemTime(t));
    struct tm tm {};
    ASSERT_TRUE(OleDate(45000.5).GetAsTm(tm));
    EXPECT_EQ(tm.tm_yday, 73);
    EXPECT_EQ(OleDate::FromTm(tm).Value(), 45000.5);
}

// Catches calendar arithmetic that assumes every day has 86400 seconds, and
// accessors that read UTC instead of local time.
TEST(CalendarTime, LocalPartsAndSummerTimeDays) {
    testing::TimeZoneGuard tz(testing::kCentralEurope);
    CalendarTime before(2023, 3, 25, 12, 0, 0);
    CalendarTime after(2023, 3, 26, 12, 0, 0);
    EXPECT_EQ(after - before, 23 * 3600);
    EXPECT_EQ(after.GetHour(), 12);
    EXPECT_EQ(after.GetDayOfWeek(), 1);
    EXPECT_EQ(after.Format("%Y-%m-%d %H:%M:%S"), "2023-03-26 12:00:00");
    EXPECT_EQ(after.FormatGmt("%H:%M"), "10:00");
    SYSTEMTIME local{};
    ASSERT_TRUE(after.GetAsSystemTime(local));
    EXPECT_EQ(CalendarTime(local), after);
    EXPECT_FALSE(CalendarTime(2023, 2, 29, 0, 0, 0).IsValid());

    ScopedClockOverride clock(local);
    EXPECT_EQ(CalendarTime::GetCurrentTime(), after);
    EXPECT_EQ(OleDate::GetCurrentTime().GetHour(), 12);
}

// Catches FormatTime cutting long texts or failing on formats that give nothing.
TEST(FormatTime, LongAndEmptyResults) {
    std::setlocale(LC_TIME, "C");
    struct tm tm {};
    tm.tm_year = 123;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = 18;
    tm.tm_wday = 3;
    EXPECT_EQ(FormatTime("%x %X", tm), "03/15/23 18:00:00");
    std::string longFormat(300, 'x');
    longFormat += "%Y";
    EXPECT_EQ(FormatTime(longFormat.c_str(), tm), std::string(300, 'x') + "2023");
    EXPECT_EQ(FormatTime("", tm), "");
    EXPECT_EQ(FormatTime(nullptr, tm), "");
}

} // namespace
} // namespace plat
