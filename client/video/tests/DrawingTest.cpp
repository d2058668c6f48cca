#include "client/video/DrawDIB.h"
#include "client/video/DrawTimeStamp.h"
#include "client/video/OutlinedText.h"
#include "client/video/ScaleFrame.h"

#include "client/video/tests/TestPictures.h"

#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

namespace {

QFont OverlayFont(int pixels, QFont::Weight weight) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// A picture with detail under the text, so that a misplaced or wrongly
// blended text shows.
QImage Backdrop() {
    QImage image(160, 40, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb((x * 13) & 0xFF, (y * 29) & 0xFF, ((x + y) * 7) & 0xFF));
        }
    }
    return image;
}

int MaxChannelDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

} // namespace

// Catches the kept text drawn somewhere else than the text itself (the line's
// top, the outline's offsets, glyphs overhanging the advance cut off) or
// blended differently: drawing it equals drawing the text directly.
TEST(OutlinedTextTest, DrawsWhatDrawingTheTextDoes) {
    App();
    struct Case {
        const char* text;
        bool outline;
        QColor colour;
        int pixels;
    };
    const Case cases[] = {
        {"Camera12", true, QColor(255, 255, 240), 13},
        {"Mar-01-2025, 03:10:09", true, QColor(255, 255, 240), 13},
        {"jgyq|Wf", true, QColor(255, 255, 240), 20},
        {"FF 8x", false, QColor(255, 0, 0), 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QFont font = OverlayFont(c.pixels, QFont::Bold);
        const QString text = QString::fromUtf8(c.text);
        const int x = 7;
        const int y = 5;
        QImage direct = Backdrop();
        {
            QPainter painter(&direct);
            painter.setFont(font);
            const int ascent = painter.fontMetrics().ascent();
            if (c.outline) {
                painter.setPen(Qt::black);
                for (const QPoint d : {QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1), QPoint(1, 1)}) {
                    painter.drawText(x + d.x(), y + d.y() + ascent, text);
                }
            }
            painter.setPen(c.colour);
            painter.drawText(x, y + ascent, text);
        }
        COutlinedText kept(c.outline);
        kept.Set(text, font, c.colour);
        QImage drawn = Backdrop();
        {
            QPainter painter(&drawn);
            kept.Draw(painter, x, y);
        }
        EXPECT_NE(direct, Backdrop()) << "the text drew nothing";
        EXPECT_LE(MaxChannelDifference(direct, drawn), 2);
        EXPECT_EQ(kept.Width(), QFontMetrics(font).horizontalAdvance(text));
        EXPECT_EQ(kept.Height(), QFontMetrics(font).height());
    }
}

// Catches the text rendered again on every drawing (what keeping it saves), or
// not rendered again when what it shows changed.
TEST(OutlinedTextTest, RendersAgainOnlyWhenSomethingChanged) {
    App();
    const QFont font = OverlayFont(13, QFont::Bold);
    COutlinedText kept;
    kept.Set(QStringLiteral("Mar-01-2025, 03:10:09"), font, Qt::white);
    ASSERT_EQ(kept.RenderCount(), 1);
    struct Step {
        const char* name;
        QString text;
        QFont font;
        QColor colour;
        int renders;
    };
    const Step steps[] = {
        {"same again", QStringLiteral("Mar-01-2025, 03:10:09"), font, Qt::white, 1},
        {"next second", QStringLiteral("Mar-01-2025, 03:10:10"), font, Qt::white, 2},
        {"other colour", QStringLiteral("Mar-01-2025, 03:10:10"), font, Qt::red, 3},
        {"other font", QStringLiteral("Mar-01-2025, 03:10:10"), OverlayFont(12, QFont::DemiBold), Qt::red, 4},
        {"unchanged", QStringLiteral("Mar-01-2025, 03:10:10"), OverlayFont(12, QFont::DemiBold), Qt::red, 4},
        {"empty", QString(), font, Qt::red, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        kept.Set(s.text, s.font, s.colour);
        EXPECT_EQ(kept.RenderCount(), s.renders);
    }
    QImage picture = Backdrop();
    {
        QPainter painter(&picture);
        kept.Draw(painter, 3, 3);
    }
    EXPECT_EQ(picture, Backdrop()) << "an empty text draws nothing";
    EXPECT_EQ(kept.Width(), 0);
}

// Catches a text without ink (blanks, a tab, a line break: a host may send
// such a title) rendered into an image sized by Qt's far-off empty bounds,
// 100,000 pixels square, and the same for a text with ink around a tab.
TEST(OutlinedTextTest, TextWithoutInkKeepsToItsLine) {
    App();
    const QFont font = OverlayFont(13, QFont::Bold);
    const QFontMetrics metrics(font);
    for (const QString& text : {QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\n"),
                                QStringLiteral("   \t "), QStringLiteral("Cam\t1")}) {
        SCOPED_TRACE(text.toStdString());
        COutlinedText kept;
        kept.Set(text, font, Qt::white);
        EXPECT_LE(kept.RenderedSize().width(), metrics.horizontalAdvance(text) + 8);
        EXPECT_LE(kept.RenderedSize().height(), metrics.height() + 8);
        QImage picture = Backdrop();
        {
            QPainter painter(&picture);
            kept.Draw(painter, 3, 3);
        }
        if (!text.contains(QLatin1Char('C'))) {
            EXPECT_EQ(picture, Backdrop()) << "blanks draw nothing";
        }
    }
}
