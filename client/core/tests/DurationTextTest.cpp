#include <gtest/gtest.h>

#include "client/core/DurationText.h"

namespace {

// Catches a wrong unit boundary or a wrong split of days, hours and minutes.
TEST(DurationText, FormatTimeSpanPicksTheUnitBySize) {
    const struct {
        int64_t seconds;
        const char* expected;
    } cases[] = {
        {172800, "2 days"},
        {86400, "1 day 0 hour(s)"},
        {90000, "1 day 1 hour(s)"},
        {7200, "2 hours"},
        {7199, "1 hour 59 min"},
        {3600, "1 hour 0 min"},
        {3599, "59 min 59 sec"},
        {60, "1 min 0 sec"},
        {59, "59 sec"},
        {0, "0 sec"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTimeSpan(c.seconds), c.expected) << c.seconds;
    }
}

// Catches the 90-minute switch of the short form and the 25-hour switch of the long form.
TEST(DurationText, DurationFormsSwitchUnitsAtTheirLimits) {
    const std::string format = "Disconnected. Duration %ld";
    const struct {
        bool longForm;
        int64_t seconds;
        const char* expected;
    } cases[] = {
        {false, 59, "Disconnected. Duration 59 sec"},
        {false, 60, "Disconnected. Duration 1 min"},
        {false, 89 * 60, "Disconnected. Duration 89 min"},
        {false, 90 * 60, "Disconnected. Duration 1 hrs, 30 min"},
        {false, 30 * 3600 + 5 * 60, "Disconnected. Duration 30 hrs, 5 min"},
        {true, 59, "Disconnected. Duration 59 sec"},
        {true, 61, "Disconnected. Duration 1 min"},
        {true, 3600 + 120, "Disconnected. Duration 1 hrs, 2 min"},
        {true, 24 * 3600 + 59 * 60, "Disconnected. Duration 24 hrs, 59 min"},
        {true, 25 * 3600 + 60, "Disconnected. Duration 1 days, 1 hrs, 1 min"},
        {true, 3 * 86400 + 4 * 3600 + 5 * 60, "Disconnected. Duration 3 days, 4 hrs, 5 min"},
    };
    for (const auto& c : cases) {
        const std::string text =
            c.longForm ? FormatDurationLong(format, c.seconds) : FormatDurationShort(format, c.seconds);
        EXPECT_EQ(text, c.expected) << (c.longForm ? "long " : "short ") << c.seconds;
    }
}

// Catches a wrong 1024-based threshold or unit text of the size form.
TEST(DurationText, FormatByteSizeUsesTheLargestWholeUnit) {
    const struct {
        uint64_t bytes;
        const char* expected;
    } cases[] = {
        {0, "0 bytes"},          {1023, "1023 bytes"}, {1024, "1.00 Kb"},       {1536, "1.50 Kb"},
        {1048575, "1024.00 Kb"}, {1048576, "1.00 Mb"}, {1073741824, "1.00 Gb"}, {0xFFFFFFFF, "4.00 Gb"},
        // Beyond 4 GiB (a six-hour MP4 estimate) the size does not wrap.
        {0x100000000, "4.00 Gb"}, {4147200000, "3.86 Gb"}, {6ULL << 30, "6.00 Gb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatByteSize(c.bytes), c.expected) << c.bytes;
    }
}

} // namespace
