#include "client/shell/LogoBitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Headers(int32_t width, int32_t height, uint16_t bitCount) {
    std::vector<uint8_t> bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = static_cast<uint8_t>(bitCount);
    return bytes;
}

} // namespace

// Catches a short file read past its end instead of leaving the rest black,
// and row padding not applied.
TEST(LogoBitmap, ShortFileLeavesRestBlack) {
    auto bytes = Headers(3, 2, 24); // rows of 9 bytes padded to 12
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10});
    const auto logo = ParseLogoBitmap(bytes);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->strideBytes, 12u);
    EXPECT_EQ(logo->height, 2);
    EXPECT_FALSE(logo->topDown);
    ASSERT_EQ(logo->pixels.size(), 24u);
    EXPECT_EQ(logo->pixels[12], 10);
    EXPECT_EQ(logo->pixels[13], 0);
    EXPECT_EQ(logo->pixels[23], 0);
}

// Catches pictures that are not 24-bit, have no header, or would need a huge
// buffer being accepted.
TEST(LogoBitmap, RefusesWhatItCannotDraw) {
    EXPECT_FALSE(ParseLogoBitmap(Headers(10, 10, 8)));
    EXPECT_FALSE(ParseLogoBitmap(Headers(0, 10, 24)));
    EXPECT_FALSE(ParseLogoBitmap(Headers(10, 0, 24)));
    EXPECT_FALSE(ParseLogoBitmap(Headers(100000, 10, 24)));
    EXPECT_FALSE(ParseLogoBitmap(Headers(10, -100000, 24)));
    auto truncated = Headers(10, 10, 24);
    truncated.resize(40);
    EXPECT_FALSE(ParseLogoBitmap(truncated));
    EXPECT_FALSE(ReadLogoBitmap("/nonexistent/logo.bmp"));
}

// Catches more than 300000 pixel bytes being taken from a large file.
TEST(LogoBitmap, PixelBytesCapped) {
    auto bytes = Headers(400, 300, 24); // 360000 bytes of rows
    bytes.resize(54 + 360000, 0xAB);
    const auto logo = ParseLogoBitmap(bytes);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->pixels[kLogoMaxPixelBytes - 1], 0xAB);
    EXPECT_EQ(logo->pixels[kLogoMaxPixelBytes], 0);
    EXPECT_TRUE(ParseLogoBitmap(Headers(4, -2, 24))->topDown);
}
