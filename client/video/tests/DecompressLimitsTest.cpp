// The decoder against sizes that are no picture and frames with bytes after their end.
#include "client/core/LogFile.h"
#include "client/video/Compress.h"
#include "client/video/Decompress.h"
#include "client/video/tests/TestPictures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

constexpr uint32_t kMjpg = MakeFourCC('m', 'j', 'p', 'g');

struct Frame {
    BITMAPINFOHEADER header;
    std::vector<uint8_t> bytes;
};

Frame EncodeRamp(int32_t width, int32_t height) {
    const BITMAPINFOHEADER in = testpic::Header24(width, height);
    CCompress encoder(in, 10, 8000, kMjpg);
    bool key = false;
    const uint32_t n = encoder.Compress(&in, testpic::Ramp(width, height), key);
    EXPECT_GT(n, 0u);
    return {encoder.GetOutHeader(), {encoder.GetEncoded().begin(), encoder.GetEncoded().end()}};
}

size_t DropLines() {
    std::ifstream log(g_ExceptionsLog.GetPath());
    std::stringstream text;
    text << log.rdbuf();
    const std::string s = text.str();
    size_t n = 0;
    for (size_t at = s.find("without an end of image"); at != std::string::npos;
         at = s.find("without an end of image", at + 1)) {
        ++n;
    }
    return n;
}

} // namespace

// Catches a decoder built for a size of no picture (zero, negative, huge), whose output
// template's image size wraps round to gigabytes.
TEST(DecompressLimits, SizesWithoutAPictureStayClosed) {
    const struct {
        int32_t width, height;
    } cases[] = {{64, 0}, {64, -16}, {64, -2147483647}, {0, 48}, {-64, 48}, {100000, 48}, {64, 100000}};
    const Frame good = EncodeRamp(64, 48);
    for (const auto& c : cases) {
        BITMAPINFOHEADER in = good.header;
        in.biWidth = c.width;
        in.biHeight = c.height;
        CDecompress decoder(in);
        EXPECT_FALSE(decoder.IsOpen()) << c.width << " x " << c.height;
        EXPECT_LE(decoder.GetOutHeaderTemplate().biSizeImage, 64u * 48 * 3) << c.width << " x " << c.height;
        BITMAPINFOHEADER out{};
        std::vector<uint8_t> pixels(64 * 48 * 3);
        EXPECT_EQ(decoder.Decompress(&in, good.bytes, &out, pixels, true), 1);
    }
}

// Catches a frame with data after its end marker dropped without a word, and a frame cut short
// (no end marker) shown with a grey remainder; the first drop of a stream is logged, once.
TEST(DecompressLimits, BytesAfterTheEndMarkerAndCutFrames) {
    const Frame good = EncodeRamp(64, 48);
    CDecompress decoder(good.header);
    ASSERT_TRUE(decoder.IsOpen());
    BITMAPINFOHEADER out = testpic::Header24(64, 48);

    for (const std::vector<uint8_t>& trailer :
         {std::vector<uint8_t>(100, 0x55), std::vector<uint8_t>{0xFF, 0xFF, 0x01},
          std::vector<uint8_t>(8, 0)}) {
        Frame padded = good;
        padded.bytes.insert(padded.bytes.end(), trailer.begin(), trailer.end());
        padded.header.biSizeImage = static_cast<uint32_t>(padded.bytes.size());
        std::vector<uint8_t> pixels(out.biSizeImage, 0xAB);
        ASSERT_EQ(decoder.Decompress(&padded.header, padded.bytes, &out, pixels, true), 0);
        EXPECT_NE(pixels, std::vector<uint8_t>(out.biSizeImage, 0xAB))
            << trailer.size() << " bytes after the end";
    }

    const size_t before = DropLines();
    for (int i = 0; i < 2; ++i) {
        Frame cut = good;
        cut.bytes.resize(cut.bytes.size() / 2);
        cut.header.biSizeImage = static_cast<uint32_t>(cut.bytes.size());
        std::vector<uint8_t> pixels(out.biSizeImage, 0xAB);
        ASSERT_EQ(decoder.Decompress(&cut.header, cut.bytes, &out, pixels, true), 0);
        EXPECT_EQ(pixels, std::vector<uint8_t>(out.biSizeImage, 0xAB)) << "the previous picture stays";
    }
    EXPECT_EQ(DropLines(), before + 1);
}
