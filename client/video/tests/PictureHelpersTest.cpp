#include "client/video/BaseWndCore.h"
#include "client/video/FlipDIBVertically.h"
#include "client/video/MergeMotionRects.h"
#include "client/video/ZoomFrameRegion.h"

#include "client/video/tests/TestPictures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A picture whose every pixel tells where it is: blue = x, green = y from the top.
std::vector<uint8_t> Coordinates(int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int32_t yFromTop = 0; yFromTop < height; ++yFromTop) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(height - 1 - yFromTop) * width + x) * 3];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(yFromTop);
            p[2] = 0x77;
        }
    }
    return pixels;
}

} // namespace

// Catches wrong letterboxing: bars on the wrong side, the half-line rule, or
// rounding that differs from the integer formulas.
TEST(FitPictureTest, Table) {
    const struct {
        CRect picture;
        CRect target;
        CRect expected;
    } cases[] = {
        {{0, 0, 320, 240}, {0, 0, 640, 480}, {0, 0, 640, 480}},   // same aspect: no bars
        {{0, 0, 704, 240}, {0, 0, 320, 240}, {0, 11, 320, 229}},  // half lines: double height
        {{0, 0, 352, 288}, {0, 0, 320, 240}, {13, 0, 307, 240}},  // taller: bars left and right
        {{0, 0, 400, 240}, {0, 0, 320, 240}, {0, 24, 320, 216}},  // wider, under 2.39: fit width
        {{0, 0, 704, 240}, {0, 0, 320, 100}, {0, -59, 320, 159}}, // half lines may exceed the target
        {{0, 0, 0, 0}, {0, 0, 320, 240}, {0, 0, 320, 240}},       // no picture: the target
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CBaseWndCore::FitPicture(c.picture, c.target), c.expected)
            << c.picture.Width() << "x" << c.picture.Height() << " in " << c.target.Width() << "x"
            << c.target.Height();
    }
}

// Catches a wrong scaled height: half-line pictures double, odd heights become even.
TEST(ScaleFrameHeightTest, Table) {
    const struct {
        int32_t width, height, targetWidth, expected;
    } cases[] = {
        {704, 240, 704, 480}, {320, 263, 320, 264}, {320, 240, 640, 480},
        {704, 576, 352, 288}, {0, 240, 320, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CBaseWndCore::ScaleFrameHeight(c.width, c.height, c.targetWidth), c.expected)
            << c.width << "x" << c.height;
    }
}

// Catches a frame buffer that shrinks, is not zero-filled or ignores growth.
TEST(BaseWndCoreTest, FrameBufferGrowsOnly) {
    CBaseWndCore core;
    EXPECT_TRUE(core.m_bAlwaysSet);
    EXPECT_EQ(core.GetFrameBufferCapacity(), 0u);
    core.EnsureFrameBuffer(testpic::Header24(320, 240));
    ASSERT_EQ(core.GetFrameBufferCapacity(), 320u * 240 * 3);
    for (uint8_t b : core.GetFrameBuffer()) {
        ASSERT_EQ(b, 0);
    }
    core.GetFrameBuffer()[0] = 9;
    core.EnsureFrameBuffer(testpic::Header24(160, 120));
    EXPECT_EQ(core.GetFrameBufferCapacity(), 320u * 240 * 3);
    EXPECT_EQ(core.GetFrameBuffer()[0], 9);
    core.EnsureFrameBuffer(testpic::Header24(704, 576));
    EXPECT_EQ(core.GetFrameBufferCapacity(), 704u * 576 * 3);
    EXPECT_EQ(core.EnsureDewarpBuffer().size(), 2359296u);
}

// Catches a zoom region taken from the wrong place (rows counted from the
// wrong end, no clamping) or enlarged wrongly.
TEST(ZoomFrameRegionTest, ClampsToTopLeftCorner) {
    const auto header = testpic::Header24(320, 240);
    const auto source = Coordinates(320, 240);
    std::vector<uint8_t> target(source.size());
    ZoomFrameRegion(target, source, header, 0, 0, 2);
    // Rows are enlarged from the bottom up, so the exact copies of the top-left
    // 160 x 120 sit in even columns and odd rows (counted from the top).
    for (int32_t y = 1; y < 240; y += 2) {
        for (int32_t x = 0; x < 320; x += 2) {
            const testpic::Bgr p = testpic::At(target, 320, 240, x, y);
            ASSERT_EQ(p.b, x / 2) << x << "," << y;
            ASSERT_EQ(p.g, (y - 1) / 2) << x << "," << y;
            ASSERT_EQ(p.r, 0x77);
        }
    }
    // Pixels in between are the mean of their neighbours; the top row has no
    // row above it to blend with.
    EXPECT_EQ(testpic::At(target, 320, 240, 11, 41).b, 5);
    EXPECT_EQ(testpic::At(target, 320, 240, 10, 40).g, 19);
    EXPECT_EQ(testpic::At(target, 320, 240, 10, 0).g, 0);
}

// Catches a centred zoom that is off by the half region, or clamping at the
// far corner that overruns the picture.
TEST(ZoomFrameRegionTest, CentreAndFarCorner) {
    const auto header = testpic::Header24(320, 240);
    const auto source = Coordinates(320, 240);
    std::vector<uint8_t> target(source.size());
    ZoomFrameRegion(target, source, header, 160, 120, 2);
    EXPECT_EQ(testpic::At(target, 320, 240, 0, 0).b, 80);
    EXPECT_EQ(testpic::At(target, 320, 240, 0, 0).g, 60);
    ZoomFrameRegion(target, source, header, 10000, 10000, 4);
    EXPECT_EQ(testpic::At(target, 320, 240, 0, 0).b, 240);
    EXPECT_EQ(testpic::At(target, 320, 240, 0, 0).g, 180);
    EXPECT_EQ(testpic::At(target, 320, 240, 316, 236).b, static_cast<uint8_t>(319));
}

// Catches writes beyond the enlarged region when the size is not a multiple of
// the zoom: zoom 3 of 320 x 240 fills 318 x 240, the right 2 columns stay.
TEST(ZoomFrameRegionTest, LeftoverColumnsKeepTheirContent) {
    const auto header = testpic::Header24(320, 240);
    const auto source = Coordinates(320, 240);
    std::vector<uint8_t> target(source.size(), 0xEE);
    ZoomFrameRegion(target, source, header, 160, 120, 3);
    for (int32_t y = 0; y < 240; ++y) {
        EXPECT_EQ(testpic::At(target, 320, 240, 317, y).r, 0x77) << y;
        EXPECT_EQ(testpic::At(target, 320, 240, 318, y).r, 0xEE) << y;
        EXPECT_EQ(testpic::At(target, 320, 240, 319, y).r, 0xEE) << y;
    }
}

// Catches a crash or a write when the zoom is larger than the picture, below 1,
// or the buffers are smaller than the header says.
TEST(ZoomFrameRegionTest, UnusableArgumentsDoNothing) {
    const auto header = testpic::Header24(32, 24);
    const auto source = Coordinates(32, 24);
    std::vector<uint8_t> target(source.size(), 0xEE);
    const std::vector<uint8_t> untouched = target;
    for (int32_t zoom : {0, -3, 25, 33, 1000000}) {
        ZoomFrameRegion(target, source, header, 5, 5, zoom);
        EXPECT_EQ(target, untouched) << zoom;
    }
    ZoomFrameRegion(std::span<uint8_t>(target).first(100), source, header, 5, 5, 2);
    EXPECT_EQ(target, untouched);
}

// Catches a scratch buffer shared between threads: zooms on several threads at
// once each get their own exact result.
TEST(ZoomFrameRegionTest, ThreadsDoNotShareScratch) {
    const auto header = testpic::Header24(320, 240);
    const auto source = Coordinates(320, 240);
    std::vector<uint8_t> expected(source.size());
    ZoomFrameRegion(expected, source, header, 100, 80, 2);
    std::vector<std::vector<uint8_t>> results(4, std::vector<uint8_t>(source.size()));
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                ZoomFrameRegion(result, source, header, 100, 80, 2);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

// Catches a wrong touch distance or merge order: 7 pixels apart merge, 9 do
// not; merging is repeated until no pair touches.
TEST(MergeMotionRectsTest, Table) {
    const struct {
        const char* what;
        std::vector<CRect> in;
        std::vector<CRect> out;
    } cases[] = {
        {"7 apart", {{0, 0, 10, 10}, {17, 0, 27, 10}}, {{0, 0, 27, 10}}},
        {"9 apart", {{0, 0, 10, 10}, {19, 0, 29, 10}}, {{0, 0, 10, 10}, {19, 0, 29, 10}}},
        {"7 apart vertically", {{0, 0, 10, 10}, {0, 17, 10, 27}}, {{0, 0, 10, 27}}},
        {"chain joined by a later rectangle",
         {{0, 0, 10, 10}, {40, 0, 50, 10}, {12, 0, 38, 10}},
         {{0, 0, 50, 10}}},
        {"separate groups",
         {{0, 0, 5, 5}, {100, 100, 110, 110}, {3, 3, 8, 8}},
         {{0, 0, 8, 8}, {100, 100, 110, 110}}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<CRect> rects = c.in;
        MergeMotionRects(rects);
        EXPECT_EQ(rects, c.out) << c.what;
    }
    EXPECT_TRUE(RectsTouch({0, 0, 10, 10}, {17, 0, 27, 10}));
    EXPECT_FALSE(RectsTouch({0, 0, 10, 10}, {19, 0, 29, 10}));
}

// Catches a flip that loses or mixes rows, or touches a too-small buffer.
TEST(FlipDIBVerticallyTest, TurnsRowsAround) {
    const auto header = testpic::Header24(5, 3);
    auto pixels = Coordinates(5, 3);
    const auto original = pixels;
    FlipDIBVertically(header, pixels);
    for (int32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(testpic::At(pixels, 5, 3, 4, y).g, 2 - y);
    }
    FlipDIBVertically(header, pixels);
    EXPECT_EQ(pixels, original);
    FlipDIBVertically(header, std::span<uint8_t>(pixels).first(20));
    EXPECT_EQ(pixels, original);
}
