#include "controls/disc/DiscTexts.h"

#include <gtest/gtest.h>

namespace kxdisc {
namespace {

// Catches CD and DVD speeds divided by the wrong unit or rounded down.
TEST(DiscTexts, SpeedsPerMedium)
{
    const struct {
        int kiloBytes;
        int mediaType;
        const char* text;
    } cases[] = {
        {1764, 2, "12x"},   // 861 sectors/s on CD-R: 11.48 -> 12
        {7056, 3, "46x"},   // 3445 sectors/s on CD-RW: 45.9 -> 46
        {1385, 6, "1x"},    // 676 sectors/s on DVD+R: 0.99 -> 1
        {11080, 9, "8x"},   // 5410 sectors/s on DVD-R: 7.96 -> 8
        {4495, 18, "4x"},   // 2194 sectors/s on BD-R: 3.2 -> 4
        {0, 2, "0x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeedText(SectorsPerSecond(c.kiloBytes), c.mediaType), c.text) << c.kiloBytes;
}

// Catches unknown values named as a real medium or profile.
TEST(DiscTexts, NameTables)
{
    EXPECT_EQ(MediaTypeName(12), "random-access writes");
    EXPECT_EQ(MediaTypeName(2), "CD-R");
    EXPECT_EQ(MediaTypeName(18), "Blu-ray media");
    for (int unknown : {0, -1, 20, 255})
        EXPECT_EQ(MediaTypeName(unknown), "Unknown Media Type") << unknown;
    EXPECT_FALSE(IsKnownMediaType(0));
    EXPECT_EQ(ProfileName(65535), "Nonstandard drive.");
    EXPECT_EQ(ProfileName(22), "DVD-R Dual Layer");
    EXPECT_EQ(ProfileName(33), "Deprecated");
    for (int unknown : {0, 6, 23, 68, 0xFFFE})
        EXPECT_EQ(ProfileName(unknown), "Invalid") << unknown;
}

// Catches failures shown as success and wrong code formatting in the end line.
TEST(DiscTexts, EndLines)
{
    EXPECT_EQ(EndText(kFailed, std::string("Error: No Data for selected device")),
              "Error: No Data for selected device - Error:0x80004005");
    EXPECT_EQ(EndText(kUserCanceled, std::string("User Canceled!")), "User Canceled! - Error:0xC0AAB100");
    EXPECT_EQ(EndText(0, std::string("")), "");
    EXPECT_EQ(EndText(0, std::nullopt), "Burn process completed successfully.");
    EXPECT_EQ(EndText(kFailed, std::nullopt), "Burn failed! Error: 0x80004005");
    EXPECT_EQ(TimeText(0), "0:00");
    EXPECT_EQ(TimeText(61), "1:01");
    EXPECT_EQ(TimeText(3600), "60:00");
}

} // namespace
} // namespace kxdisc
