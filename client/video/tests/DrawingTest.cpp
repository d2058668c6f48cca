#include "client/video/DrawDIB.h"
#include "client/video/DrawTimeStamp.h"
#include "client/video/ScaleFrame.h"

#include "client/video/tests/TestPictures.h"

#include <QBrush>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

const testpic::Bgr kRed{0, 0, 255};
const testpic::Bgr kBlue{255, 0, 0};

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "video_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

QColor Pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

} // namespace

// Catches a picture drawn upside down or into the wrong place: top half red,
// bottom half blue, letterboxed into a wider target with grey bars.
TEST(DrawDIBTest, LetterboxesRightSideUp) {
    const auto header = testpic::Header24(352, 288);
    const auto pixels = testpic::TopBottom(352, 288, kRed, kBlue);
    QImage target(320, 240, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    const CRect drawn =
        DrawDIB(painter, {0, 0, 320, 240}, {0, 0, 352, 288}, pixels, header, QBrush(Qt::gray), true);
    painter.end();
    EXPECT_EQ(drawn, (CRect{13, 0, 307, 240}));
    EXPECT_EQ(Pixel(target, 5, 120), QColor(Qt::gray));
    EXPECT_EQ(Pixel(target, 315, 120), QColor(Qt::gray));
    EXPECT_EQ(Pixel(target, 160, 20), QColor(255, 0, 0));
    EXPECT_EQ(Pixel(target, 160, 220), QColor(0, 0, 255));
}

// Catches bars drawn, or the source rectangle used, with the aspect setting off.
TEST(DrawDIBTest, AspectOffFillsTheWholeTarget) {
    const auto header = testpic::Header24(352, 288);
    const auto pixels = testpic::TopBottom(352, 288, kRed, kBlue);
    QImage target(320, 240, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    const CRect drawn =
        DrawDIB(painter, {0, 0, 320, 240}, {0, 0, 10, 10}, pixels, header, QBrush(Qt::gray), false);
    painter.end();
    EXPECT_EQ(drawn, (CRect{0, 0, 320, 240}));
    EXPECT_EQ(Pixel(target, 1, 1), QColor(255, 0, 0));
    EXPECT_EQ(Pixel(target, 318, 238), QColor(0, 0, 255));

    // Pixels shorter than the header: nothing is drawn.
    QImage untouched(32, 24, QImage::Format_RGB32);
    untouched.fill(Qt::white);
    QPainter second(&untouched);
    EXPECT_EQ(DrawDIB(second, {0, 0, 32, 24}, {0, 0, 352, 288}, std::span(pixels).first(100), header,
                      QBrush(Qt::gray), true),
              CRect{});
    second.end();
    EXPECT_EQ(Pixel(untouched, 10, 10), QColor(Qt::white));
}

// Catches a scaled picture turned over, the wrong height, or a write past a
// buffer that cannot take the result.
TEST(ScaleFrameTest, DoublesHalfLinePicturesKeepingOrientation) {
    const auto source = testpic::TopBottom(704, 240, kRed, kBlue);
    BITMAPINFOHEADER target = testpic::Header24(704, 0);
    std::vector<uint8_t> pixels(704 * 480 * 3);
    ASSERT_TRUE(ScaleFrame(testpic::Header24(704, 240), source, target, pixels));
    EXPECT_EQ(target.biHeight, 480);
    EXPECT_EQ(target.biSizeImage, 704u * 480 * 3);
    const testpic::Bgr top = testpic::At(pixels, 704, 480, 300, 10);
    const testpic::Bgr bottom = testpic::At(pixels, 704, 480, 300, 470);
    EXPECT_EQ(top.r, 255);
    EXPECT_EQ(top.b, 0);
    EXPECT_EQ(bottom.b, 255);
    EXPECT_EQ(bottom.r, 0);

    BITMAPINFOHEADER tooBig = testpic::Header24(704, 0);
    std::vector<uint8_t> small(704 * 240 * 3, 0x11);
    EXPECT_FALSE(ScaleFrame(testpic::Header24(704, 240), source, tooBig, small));
    EXPECT_EQ(small, std::vector<uint8_t>(704 * 240 * 3, 0x11));
}

// Catches a time stamp that changes a picture for an empty text, lands outside
// the bottom-right corner, or lacks its black outline and light text.
TEST(DrawTimeStampTest, BurnsTextIntoTheBottomRightCorner) {
    App();
    const int32_t width = 320;
    const int32_t height = 240;
    const std::vector<uint8_t> grey(static_cast<size_t>(width) * height * 3, 0x80);
    std::vector<uint8_t> pixels = grey;
    EXPECT_TRUE(DrawTimeStamp(pixels, "", width, height));
    EXPECT_EQ(pixels, grey);

    ASSERT_TRUE(DrawTimeStamp(pixels, "12/31/24 23:59:59", width, height));
    bool light = false;
    bool dark = false;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const testpic::Bgr p = testpic::At(pixels, width, height, x, y);
            const bool changed = p.b != 0x80 || p.g != 0x80 || p.r != 0x80;
            if (!changed) {
                continue;
            }
            // Everything drawn lies in the bottom-right corner, 1 pixel of
            // outline beyond the 2-pixel margin at most.
            ASSERT_GE(y, height - 20) << x << "," << y;
            ASSERT_GE(x, width / 3) << x << "," << y;
            ASSERT_LT(x, width - 1) << x << "," << y;
            ASSERT_LT(y, height - 1) << x << "," << y;
            light = light || (p.r == 255 && p.g == 255 && p.b == 240);
            dark = dark || (p.r < 0x20 && p.g < 0x20 && p.b < 0x20);
        }
    }
    EXPECT_TRUE(light);
    EXPECT_TRUE(dark);

    EXPECT_FALSE(DrawTimeStamp(std::span(pixels).first(10), "x", width, height));
}
