#include "client/video/AppClosing.h"
#include "client/video/Compress.h"
#include "client/video/Decompress.h"

#include "client/video/tests/TestPictures.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMjpg = MakeFourCC('m', 'j', 'p', 'g');

struct EncodedFrame {
    BITMAPINFOHEADER header;
    std::vector<uint8_t> bytes;
};

EncodedFrame Encode(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                    int32_t quality = 8500) {
    const BITMAPINFOHEADER header = testpic::Header24(width, height);
    CCompress encoder(header, 10, quality, kMjpg);
    bool key = false;
    const uint32_t size = encoder.Compress(&header, pixels, key);
    EXPECT_GT(size, 0u);
    return {encoder.GetOutHeader(), {encoder.GetEncoded().begin(), encoder.GetEncoded().end()}};
}

bool Near(testpic::Bgr c, testpic::Bgr want, int tolerance = 12) {
    return std::abs(c.b - want.b) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
           std::abs(c.r - want.r) <= tolerance;
}

class ClosingScope {
public:
    ClosingScope() { SetApplicationClosing(true); }
    ~ClosingScope() { SetApplicationClosing(false); }
};

// A buffer whose last byte sits right before an inaccessible page: FFmpeg's
// own code is not instrumented by the sanitizer, but a read or write past
// the end still faults here.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : m_size(size) {
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t pages = (size + page - 1) / page + 1;
        m_total = pages * page;
        m_base = static_cast<uint8_t*>(
            mmap(nullptr, m_total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (m_base == MAP_FAILED) {
            m_base = nullptr;
            return;
        }
        mprotect(m_base + m_total - page, page, PROT_NONE);
        m_data = m_base + m_total - page - size;
    }
    ~GuardedBuffer() {
        if (m_base != nullptr) {
            munmap(m_base, m_total);
        }
    }
    std::span<uint8_t> span() { return {m_data, m_size}; }

private:
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_total = 0;
};

const testpic::Bgr kRed{0, 0, 255};
const testpic::Bgr kBlue{255, 0, 0};

} // namespace

// Catches a wrong quality formula: the quantiser table of the recording options.
TEST(CCompressTest, QualityGivesFixedQuantiser) {
    const struct {
        int32_t quality;
        int quantiser;
    } cases[] = {{3000, 14}, {8500, 3}, {9999, 0}, {0, 19}, {5000, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(CCompress::QuantizerForQuality(c.quality), c.quantiser) << c.quality;
    }
    // The best qualities give 0, which the encoder refuses; it must still open.
    const BITMAPINFOHEADER header = testpic::Header24(64, 48);
    CCompress best(header, 10, 9999, kMjpg);
    EXPECT_TRUE(best.IsOpen());
    EXPECT_EQ(best.GetQuantizer(), 0);
}

// Catches a quality that does not reach the encoder: a finer quantiser must
// give a larger frame.
TEST(CCompressTest, HigherQualityGivesLargerFrames) {
    const auto pixels = testpic::Ramp(320, 240);
    const size_t coarse = Encode(320, 240, pixels, 3000).bytes.size();
    const size_t fine = Encode(320, 240, pixels, 8500).bytes.size();
    EXPECT_GT(fine, coarse + coarse / 4);
}

// Catches a wrong key-frame rule: "mjpg" makes every frame a key frame, any
// other tag follows the interval (0 means 10), and the counter only runs on
// success.
TEST(CCompressTest, KeyFrameRule) {
    const BITMAPINFOHEADER header = testpic::Header24(64, 48);
    const auto pixels = testpic::Ramp(64, 48);
    const struct {
        uint32_t tag;
        int32_t interval;
        std::vector<int> keys;
    } cases[] = {
        {kMjpg, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {MakeFourCC('d', 'm', 'b', '1'), 7, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                             11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {MakeFourCC('x', 'v', 'i', 'd'), 0, {0, 10, 20}},
        {MakeFourCC('x', 'v', 'i', 'd'), 4, {0, 4, 8, 12, 16, 20}},
    };
    for (const auto& c : cases) {
        CCompress encoder(header, c.interval, 8500, c.tag);
        ASSERT_TRUE(encoder.IsOpen());
        std::vector<int> keys;
        for (int frame = 0; frame <= 20; ++frame) {
            bool key = true;
            ASSERT_GT(encoder.Compress(&header, pixels, key), 0u);
            if (key) {
                keys.push_back(frame);
            }
        }
        EXPECT_EQ(keys, c.keys) << std::hex << c.tag << " interval " << c.interval;
        EXPECT_EQ(encoder.GetFrameCounter(), 21u);
    }
}

// Catches a wrong output header or a lost frame: 40 bytes, "mjpg", the size of
// the frame, and a frame that is a whole JPEG.
TEST(CCompressTest, OutputHeaderDescribesFrame) {
    const BITMAPINFOHEADER header = testpic::Header24(320, 240);
    CCompress encoder(header, 10, 8500, kMjpg);
    bool key = false;
    const uint32_t size = encoder.Compress(&header, testpic::Ramp(320, 240), key);
    ASSERT_GT(size, 0u);
    const BITMAPINFOHEADER& out = encoder.GetOutHeader();
    EXPECT_EQ(encoder.GetOutHeaderSize(), 40u);
    EXPECT_EQ(out.biSize, 40u);
    EXPECT_EQ(out.biWidth, 320);
    EXPECT_EQ(out.biHeight, 240);
    EXPECT_EQ(out.biPlanes, 1);
    EXPECT_EQ(out.biBitCount, 24);
    EXPECT_EQ(out.biCompression, kMjpg);
    EXPECT_EQ(out.biSizeImage, size);
    EXPECT_EQ(encoder.GetEncodedSize(), size);
    const auto frame = encoder.GetEncoded();
    ASSERT_GE(frame.size(), 4u);
    EXPECT_EQ(frame[0], 0xFF);
    EXPECT_EQ(frame[1], 0xD8);
    EXPECT_TRUE(HasJpegEndOfImage(frame));
}

// Catches a picture stored upside down or a lost colour range: the bottom row
// comes first in both buffers, and black and white stay black and white.
TEST(CodecTest, RoundTripKeepsOrientationAndRange) {
    const auto pixels = testpic::TopBottom(320, 240, kRed, kBlue);
    const EncodedFrame frame = Encode(320, 240, pixels);
    CDecompress decoder(frame.header);
    ASSERT_TRUE(decoder.IsOpen());
    BITMAPINFOHEADER out = testpic::Header24(320, 240);
    std::vector<uint8_t> decoded(out.biSizeImage);
    ASSERT_EQ(decoder.Decompress(&frame.header, frame.bytes, &out, decoded, true), 0);
    EXPECT_TRUE(Near(testpic::At(decoded, 320, 240, 10, 239), kBlue))
        << "first row in memory is the bottom row";
    EXPECT_TRUE(Near(testpic::At(decoded, 320, 240, 10, 0), kRed));

    const auto blackWhite = testpic::TopBottom(320, 240, {255, 255, 255}, {0, 0, 0});
    const EncodedFrame bw = Encode(320, 240, blackWhite);
    ASSERT_EQ(decoder.Decompress(&bw.header, bw.bytes, &out, decoded, true), 0);
    const testpic::Bgr white = testpic::At(decoded, 320, 240, 100, 20);
    const testpic::Bgr black = testpic::At(decoded, 320, 240, 100, 220);
    EXPECT_GE(white.g, 250);
    EXPECT_LE(black.g, 5);
}

// Catches output written at the stream size instead of the caller's size.
TEST(CDecompressTest, ScalesToTheCallersSize) {
    const auto pixels = testpic::TopBottom(704, 576, kRed, kBlue);
    const EncodedFrame frame = Encode(704, 576, pixels);
    CDecompress decoder(frame.header);
    BITMAPINFOHEADER out = testpic::Header24(352, 288);
    // One spare row: nothing may be written past the picture.
    std::vector<uint8_t> decoded(out.biSizeImage + 352 * 3, 0xAB);
    ASSERT_EQ(decoder.Decompress(&frame.header, frame.bytes, &out, decoded, true), 0);
    EXPECT_EQ(out.biWidth, 352);
    EXPECT_EQ(out.biHeight, 288);
    EXPECT_TRUE(Near(testpic::At(decoded, 352, 288, 100, 287), kBlue));
    EXPECT_TRUE(Near(testpic::At(decoded, 352, 288, 100, 0), kRed));
    for (size_t i = out.biSizeImage; i < decoded.size(); ++i) {
        ASSERT_EQ(decoded[i], 0xAB) << i;
    }
}

// Catches conversions that read past the caller's picture or write past the
// caller's buffer: rows of odd widths end exactly at an inaccessible page.
TEST(CodecTest, StaysInsideTightlyPackedPictures) {
    const struct {
        int32_t width, height, outWidth, outHeight;
    } cases[] = {{95, 24, 95, 24}, {33, 17, 33, 17}, {17, 9, 17, 9}, {64, 48, 31, 13}, {95, 24, 190, 48}};
    for (const auto& c : cases) {
        const BITMAPINFOHEADER header = testpic::Header24(c.width, c.height);
        GuardedBuffer source(header.biSizeImage);
        ASSERT_FALSE(source.span().empty());
        const auto ramp = testpic::Ramp(c.width, c.height);
        std::memcpy(source.span().data(), ramp.data(), ramp.size());
        CCompress encoder(header, 10, 8500, kMjpg);
        bool key = false;
        ASSERT_GT(encoder.Compress(&header, source.span(), key), 0u) << c.width << "x" << c.height;

        const BITMAPINFOHEADER frameHeader = encoder.GetOutHeader();
        CDecompress decoder(frameHeader);
        BITMAPINFOHEADER out = testpic::Header24(c.outWidth, c.outHeight);
        GuardedBuffer picture(out.biSizeImage);
        EXPECT_EQ(decoder.Decompress(&frameHeader, encoder.GetEncoded(), &out, picture.span(), true), 0)
            << c.outWidth << "x" << c.outHeight;
    }
}

// Catches an empty output header left empty or filled wrongly.
TEST(CDecompressTest, FillsAnEmptyOutputHeader) {
    const EncodedFrame frame = Encode(320, 240, testpic::Ramp(320, 240));
    CDecompress decoder(frame.header);
    BITMAPINFOHEADER out{};
    std::vector<uint8_t> decoded(320 * 240 * 3);
    ASSERT_EQ(decoder.Decompress(&frame.header, frame.bytes, &out, decoded, true), 0);
    EXPECT_EQ(out, testpic::Header24(320, 240));
}

// Catches a damaged frame replacing a good picture, and reads or writes outside
// the caller's buffers (the sanitizer build sees those).
TEST(CDecompressTest, BadInputLeavesThePictureAlone) {
    const EncodedFrame good = Encode(320, 240, testpic::TopBottom(320, 240, kRed, kBlue));
    const EncodedFrame other = Encode(320, 240, testpic::Ramp(320, 240, 7));
    CDecompress decoder(good.header);
    BITMAPINFOHEADER out = testpic::Header24(320, 240);
    std::vector<uint8_t> picture(out.biSizeImage);
    ASSERT_EQ(decoder.Decompress(&good.header, good.bytes, &out, picture, true), 0);
    const std::vector<uint8_t> before = picture;

    const std::span<const uint8_t> all = other.bytes;
    BITMAPINFOHEADER claimsLess = other.header;
    claimsLess.biSizeImage = static_cast<uint32_t>(other.bytes.size() / 2);
    BITMAPINFOHEADER claimsMore = other.header;
    claimsMore.biSizeImage = 0xFFFFFFF0u;
    std::vector<uint8_t> noise(5000);
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    noise[noise.size() - 2] = 0xFF;
    noise[noise.size() - 1] = 0xD9;
    BITMAPINFOHEADER noiseHeader = other.header;
    noiseHeader.biSizeImage = static_cast<uint32_t>(noise.size());

    const struct {
        const char* what;
        const BITMAPINFOHEADER* header;
        std::span<const uint8_t> bytes;
    } cases[] = {
        {"cut short", &other.header, all.first(all.size() * 2 / 3)},
        {"header claims less than arrived", &claimsLess, all},
        {"header claims more than arrived, cut short", &claimsMore, all.first(all.size() - 10)},
        {"empty", &other.header, all.first(0)},
        {"noise with an end marker", &noiseHeader, noise},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decoder.Decompress(c.header, c.bytes, &out, picture, true), 0) << c.what;
        EXPECT_EQ(picture, before) << c.what;
    }

    // A header claiming more than arrived is held to what arrived.
    EXPECT_EQ(decoder.Decompress(&claimsMore, all, &out, picture, true), 0);
    EXPECT_NE(picture, before);
}

// Catches a picture written beyond the caller's buffer when the output header
// asks for more than the buffer holds.
TEST(CDecompressTest, RefusesAPictureThatDoesNotFit) {
    const EncodedFrame frame = Encode(704, 576, testpic::Ramp(704, 576));
    CDecompress decoder(frame.header);
    BITMAPINFOHEADER out = testpic::Header24(704, 576);
    std::vector<uint8_t> small(352 * 288 * 3, 0x5A);
    EXPECT_EQ(decoder.Decompress(&frame.header, frame.bytes, &out, small, true), 1);
    BITMAPINFOHEADER empty{};
    EXPECT_EQ(decoder.Decompress(&frame.header, frame.bytes, &empty, small, true), 1);
    BITMAPINFOHEADER negative = testpic::Header24(352, -288);
    EXPECT_EQ(decoder.Decompress(&frame.header, frame.bytes, &negative, small, true), 1);
    EXPECT_EQ(decoder.Decompress(nullptr, frame.bytes, &out, small, true), 1);
    EXPECT_EQ(decoder.Decompress(&frame.header, frame.bytes, nullptr, small, true), 1);
    for (uint8_t b : small) {
        ASSERT_EQ(b, 0x5A);
    }
}

// Catches work done after the application started closing: both refuse
// without touching their buffers.
TEST(CodecTest, ClosingApplicationRefusesWork) {
    const BITMAPINFOHEADER header = testpic::Header24(64, 48);
    const auto pixels = testpic::Ramp(64, 48);
    CCompress encoder(header, 10, 8500, kMjpg);
    bool key = false;
    const uint32_t first = encoder.Compress(&header, pixels, key);
    ASSERT_GT(first, 0u);
    const std::vector<uint8_t> encoded(encoder.GetEncoded().begin(), encoder.GetEncoded().end());
    const BITMAPINFOHEADER frameHeader = encoder.GetOutHeader();

    CDecompress decoder(frameHeader);
    BITMAPINFOHEADER out = header;
    std::vector<uint8_t> picture(header.biSizeImage, 0x33);
    {
        ClosingScope closing;
        key = true;
        EXPECT_EQ(encoder.Compress(&header, testpic::Ramp(64, 48, 5), key), 0u);
        EXPECT_FALSE(key);
        EXPECT_EQ(encoder.GetEncodedSize(), first);
        EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), encoder.GetEncoded().begin()));
        EXPECT_EQ(encoder.GetFrameCounter(), 1u);
        EXPECT_EQ(decoder.Decompress(&frameHeader, encoded, &out, picture, true), 1);
        EXPECT_EQ(picture, std::vector<uint8_t>(header.biSizeImage, 0x33));
    }
    EXPECT_EQ(decoder.Decompress(&frameHeader, encoded, &out, picture, true), 0);
}

// Catches a format test that looks at the wrong fields: the image size does
// not matter, the size, compression and bit count do.
TEST(CodecTest, IsSameFormatComparesShapeNotSize) {
    const BITMAPINFOHEADER base = Encode(64, 48, testpic::Ramp(64, 48)).header;
    CDecompress decoder(base);
    const BITMAPINFOHEADER raw = testpic::Header24(64, 48);
    CCompress encoder(raw, 10, 8500, kMjpg);

    auto changed = [](BITMAPINFOHEADER h, auto change) {
        change(h);
        return h;
    };
    const struct {
        const char* what;
        void (*change)(BITMAPINFOHEADER&);
        bool same;
    } cases[] = {
        {"image size", [](BITMAPINFOHEADER& h) { h.biSizeImage += 100; }, true},
        {"bit count", [](BITMAPINFOHEADER& h) { h.biBitCount = 32; }, false},
        {"width", [](BITMAPINFOHEADER& h) { h.biWidth += 2; }, false},
        {"height", [](BITMAPINFOHEADER& h) { h.biHeight += 2; }, false},
        {"compression", [](BITMAPINFOHEADER& h) { h.biCompression ^= 1; }, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decoder.IsSameFormat(changed(base, c.change)), c.same) << c.what;
        EXPECT_EQ(encoder.IsSameFormat(changed(raw, c.change)), c.same) << c.what;
    }
}

// Catches a closed encoder or decoder that still claims the format and accepts
// frames: one that failed to open answers false and fails every frame.
TEST(CodecTest, ClosedInstancesRefuseEverything) {
    const BITMAPINFOHEADER bad = testpic::Header24(0, 0);
    CCompress encoder(bad, 10, 8500, kMjpg);
    EXPECT_FALSE(encoder.IsOpen());
    EXPECT_FALSE(encoder.IsSameFormat(bad));
    bool key = true;
    std::vector<uint8_t> pixels(16 * 16 * 3);
    EXPECT_EQ(encoder.Compress(&bad, pixels, key), 0u);
    EXPECT_FALSE(key);
}

// Catches a header that is not written or read as 40 little-endian bytes.
TEST(BitmapInfoHeaderTest, LittleEndianRoundTrip) {
    BITMAPINFOHEADER h = testpic::Header24(704, -576);
    h.biCompression = kMjpg;
    h.biClrImportant = 0x01020304;
    uint8_t bytes[40] = {};
    WriteLE(h, bytes);
    EXPECT_EQ(bytes[0], 40);
    EXPECT_EQ(bytes[4], 0xC0); // 704 = 0x2C0
    EXPECT_EQ(bytes[5], 0x02);
    EXPECT_EQ(bytes[11], 0xFF); // -576
    EXPECT_EQ(bytes[16], 'm');
    EXPECT_EQ(bytes[19], 'g');
    EXPECT_EQ(bytes[36], 0x04);
    EXPECT_EQ(ReadBitmapInfoHeaderLE(bytes), h);
}
