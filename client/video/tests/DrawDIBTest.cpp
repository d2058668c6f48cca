#include "client/video/DrawDIB.h"

#include "client/video/tests/TestPictures.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A 16 x 12 picture of 4 x 4 cells, each 4 x 3 pixels of its own colour, so
// every corner and every quarter can be told apart after scaling.
constexpr int32_t kWidth = 16;
constexpr int32_t kHeight = 12;
constexpr int32_t kCellWidth = 4;
constexpr int32_t kCellHeight = 3;

// The colour of the cell at (column, row), rows counted from the top as seen.
QColor Cell(int column, int row) {
    return QColor(40 + column * 60, 40 + row * 60, 200);
}

const QColor kBars(128, 128, 128);
const QColor kUntouched(Qt::white);

// Bottom-up rows, as the cameras deliver them.
std::vector<uint8_t> CellPicture() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int32_t memoryRow = 0; memoryRow < kHeight; ++memoryRow) {
        const int32_t seenRow = kHeight - 1 - memoryRow;
        for (int32_t x = 0; x < kWidth; ++x) {
            const QColor c = Cell(x / kCellWidth, seenRow / kCellHeight);
            uint8_t* p = &pixels[(static_cast<size_t>(memoryRow) * kWidth + x) * 3];
            p[0] = static_cast<uint8_t>(c.blue());
            p[1] = static_cast<uint8_t>(c.green());
            p[2] = static_cast<uint8_t>(c.red());
        }
    }
    return pixels;
}

struct CellAt {
    int column;
    int row;
};

struct StretchCase {
    const char* name;
    int targetWidth;
    int targetHeight;
    CRect source; // rows counted from the bottom of the picture
    bool aspect;
    bool smooth;
    CRect drawn;
    CellAt topLeft;
    CellAt topRight;
    CellAt bottomLeft;
    CellAt bottomRight;
};

QImage Draw(const StretchCase& c, const std::vector<uint8_t>& pixels, CRect& drawn) {
    QImage target(c.targetWidth, c.targetHeight, QImage::Format_RGB32);
    target.fill(kUntouched);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, c.smooth);
    drawn = DrawDIB(painter, {0, 0, c.targetWidth, c.targetHeight}, c.source, pixels,
                    testpic::Header24(kWidth, kHeight), QBrush(kBars), c.aspect);
    painter.end();
    return target;
}

} // namespace

// Catches a picture drawn upside down, mirrored, shifted off its rectangle, a
// source rectangle counted from the wrong edge, or bars missing or drawn over
// the picture, for nearest and smooth stretches up and down.
TEST(DrawDIBStretchTest, CornersLandInTheDrawnRectangleAndBarsFillTheRest) {
    const std::vector<uint8_t> pixels = CellPicture();
    const CRect whole{0, 0, kWidth, kHeight};
    // clang-format off
    const StretchCase cases[] = {
        {"same aspect", 32, 24, whole, true, false, {0, 0, 32, 24}, {0, 0}, {3, 0}, {0, 3}, {3, 3}},
        {"same aspect smooth", 32, 24, whole, true, true, {0, 0, 32, 24}, {0, 0}, {3, 0}, {0, 3}, {3, 3}},
        {"pillarbox", 48, 24, whole, true, false, {8, 0, 40, 24}, {0, 0}, {3, 0}, {0, 3}, {3, 3}},
        {"pillarbox smooth", 48, 24, whole, true, true, {8, 0, 40, 24}, {0, 0}, {3, 0}, {0, 3}, {3, 3}},
        {"letterbox", 32, 40, whole, true, false, {0, 8, 32, 32}, {0, 0}, {3, 0}, {0, 3}, {3, 3}},
        {"shrunk", 8, 6, whole, true, false, {0, 0, 8, 6}, {0, 0}, {3, 0}, {0, 3}, {3, 3}},
        {"odd sizes", 37, 29, whole, false, false, {0, 0, 37, 29}, {0, 0}, {3, 0}, {0, 3}, {3, 3}},
        {"aspect off ignores source", 40, 20, CRect{0, 0, 4, 3}, false, false, {0, 0, 40, 20}, {0, 0}, {3, 0},
         {0, 3}, {3, 3}},
        // Bottom rows of the picture: the lower half as seen.
        {"source low half", 32, 24, CRect{4, 0, 12, 6}, true, false, {0, 0, 32, 24}, {1, 2}, {2, 2}, {1, 3},
         {2, 3}},
        {"source low half smooth", 32, 24, CRect{4, 0, 12, 6}, true, true, {0, 0, 32, 24}, {1, 2}, {2, 2},
         {1, 3}, {2, 3}},
        // Top rows, right half, into a wide target.
        {"source top right", 64, 24, CRect{8, 6, 16, 12}, true, false, {16, 0, 48, 24}, {2, 0}, {3, 0}, {2, 1},
         {3, 1}},
        {"source one cell", 20, 15, CRect{4, 3, 8, 6}, true, true, {0, 0, 20, 15}, {1, 2}, {1, 2}, {1, 2},
         {1, 2}},
    };
    // clang-format on
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRect drawn;
        const QImage image = Draw(c, pixels, drawn);
        ASSERT_EQ(drawn, c.drawn);
        EXPECT_EQ(image.pixelColor(drawn.left, drawn.top), Cell(c.topLeft.column, c.topLeft.row));
        EXPECT_EQ(image.pixelColor(drawn.right - 1, drawn.top), Cell(c.topRight.column, c.topRight.row));
        EXPECT_EQ(image.pixelColor(drawn.left, drawn.bottom - 1),
                  Cell(c.bottomLeft.column, c.bottomLeft.row));
        EXPECT_EQ(image.pixelColor(drawn.right - 1, drawn.bottom - 1),
                  Cell(c.bottomRight.column, c.bottomRight.row));
        // Everything outside the drawn rectangle is bars, and nothing is left
        // untouched.
        for (int y = 0; y < c.targetHeight; ++y) {
            for (int x = 0; x < c.targetWidth; ++x) {
                const QColor p = image.pixelColor(x, y);
                ASSERT_NE(p, kUntouched) << x << "," << y;
                if (!drawn.PtInRect(x, y)) {
                    ASSERT_EQ(p, kBars) << x << "," << y;
                } else {
                    ASSERT_NE(p, kBars) << x << "," << y;
                }
            }
        }
    }
}

// Catches a one-pixel or half-pixel shift: at 1:1 every pixel of the source
// rectangle is copied exactly, nearest or smooth.
TEST(DrawDIBStretchTest, OneToOneCopiesEveryPixel) {
    const int32_t width = 10;
    const int32_t height = 7;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    struct OneToOne {
        CRect source;
        bool smooth;
    };
    const OneToOne cases[] = {
        {{0, 0, width, height}, false},
        {{0, 0, width, height}, true},
        {{3, 1, 8, 4}, false}, // 5 x 3, rows 1..3 from the bottom
        {{3, 1, 8, 4}, true},
    };
    for (const OneToOne& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.left << "," << c.source.top << " smooth " << c.smooth);
        const int w = c.source.Width();
        const int h = c.source.Height();
        QImage target(w, h, QImage::Format_RGB32);
        target.fill(kUntouched);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, c.smooth);
        ASSERT_EQ(DrawDIB(painter, {0, 0, w, h}, c.source, pixels, testpic::Header24(width, height),
                          QBrush(kBars), true),
                  (CRect{0, 0, w, h}));
        painter.end();
        for (int y = 0; y < h; ++y) {
            // The target's top row is the source rectangle's highest row.
            const int32_t memoryRow = c.source.bottom - 1 - y;
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &pixels[(static_cast<size_t>(memoryRow) * width + c.source.left + x) * 3];
                ASSERT_EQ(target.pixelColor(x, y), QColor(p[2], p[1], p[0])) << x << "," << y;
            }
        }
    }
}

// Catches a nearest stretch that takes a wrong source pixel anywhere: the
// pixel under each target pixel's centre, checked for every pixel, on the
// sizes that take the different ways through (rows converted at 1:1 with a
// tail, a picture made a little smaller by runs of columns, much smaller and
// larger pixel by pixel).
TEST(DrawDIBStretchTest, NearestTakesThePixelUnderEachCentre) {
    const struct {
        int32_t width, height, targetWidth, targetHeight;
    } cases[] = {
        {704, 480, 704, 480}, {100, 30, 100, 30}, {704, 480, 689, 470},
        {353, 40, 341, 40},   {704, 60, 300, 25}, {37, 20, 70, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.targetWidth << "x"
                                        << c.targetHeight);
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height * 3);
        uint32_t seed = 12345;
        for (uint8_t& b : pixels) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
        QImage target(c.targetWidth, c.targetHeight, QImage::Format_RGB32);
        target.fill(kUntouched);
        {
            QPainter painter(&target);
            DrawDIB(painter, {0, 0, c.targetWidth, c.targetHeight}, {0, 0, c.width, c.height}, pixels,
                    testpic::Header24(c.width, c.height), QBrush(kBars), false);
        }
        for (int y = 0; y < c.targetHeight; ++y) {
            const int64_t sy = (2 * int64_t{y} + 1) * c.height / (2 * int64_t{c.targetHeight});
            const int64_t memoryRow = c.height - 1 - sy; // the picture's rows are stored bottom first
            for (int x = 0; x < c.targetWidth; ++x) {
                const int64_t sx = (2 * int64_t{x} + 1) * c.width / (2 * int64_t{c.targetWidth});
                const uint8_t* p = &pixels[static_cast<size_t>((memoryRow * c.width + sx) * 3)];
                ASSERT_EQ(target.pixel(x, y), qRgb(p[2], p[1], p[0])) << x << "," << y;
            }
        }
    }
}

namespace {

// How a painter is set up before DrawDIB draws with it.
struct PainterState {
    const char* name;
    QPoint shift;
    QRect clip;          // none when empty
    qreal opacity;
    bool sharedWithCopy; // another QImage shares the target's pixels
    QPointF fraction{};  // a further shift, in fractions of a pixel
    bool smooth = false;
};

void Apply(QPainter& painter, const PainterState& s) {
    painter.translate(s.shift);
    painter.translate(s.fraction);
    if (!s.clip.isEmpty()) {
        painter.setClipRect(s.clip);
    }
    painter.setOpacity(s.opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, s.smooth);
}

} // namespace

// Catches the stretch writing straight into the painter's image when the
// painter would not have drawn those pixels that way: ignoring a shift, a
// clip or the opacity, or writing into pixels a copy of the image shares.
// The oracle is the same picture drawn at 1:1 on its own, then drawn with the
// painter's set-up by Qt itself.
TEST(DrawDIBStretchTest, DrawsAsThePainterIsSetUp) {
    const std::vector<uint8_t> pixels = CellPicture();
    QImage alone(kWidth, kHeight, QImage::Format_RGB32);
    {
        QPainter painter(&alone);
        ASSERT_EQ(DrawDIB(painter, {0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}, pixels,
                          testpic::Header24(kWidth, kHeight), QBrush(kBars), true),
                  (CRect{0, 0, kWidth, kHeight}));
    }
    const PainterState cases[] = {
        {"plain", {0, 0}, {}, 1.0, false},
        {"shifted", {5, 3}, {}, 1.0, false},
        {"shifted half a pixel, smooth", {0, 0}, {}, 1.0, false, QPointF(2.5, 1.5), true},
        {"shifted partly outside", {-6, 20}, {}, 1.0, false},
        {"clipped", {2, 2}, QRect(4, 4, 6, 5), 1.0, false},
        {"half opaque", {1, 1}, {}, 0.5, false},
        {"shared with a copy", {3, 4}, {}, 1.0, true},
    };
    for (const PainterState& s : cases) {
        SCOPED_TRACE(s.name);
        QImage expected(30, 26, QImage::Format_RGB32);
        expected.fill(kUntouched);
        {
            QPainter painter(&expected);
            Apply(painter, s);
            painter.drawImage(QPoint(0, 0), alone);
        }
        QImage target(30, 26, QImage::Format_RGB32);
        target.fill(kUntouched);
        const QImage copy = s.sharedWithCopy ? target : QImage();
        {
            QPainter painter(&target);
            Apply(painter, s);
            DrawDIB(painter, {0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}, pixels,
                    testpic::Header24(kWidth, kHeight), QBrush(kBars), true);
        }
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                ASSERT_EQ(target.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
                if (s.sharedWithCopy) {
                    ASSERT_EQ(copy.pixelColor(x, y), kUntouched) << "the copy changed at " << x << "," << y;
                }
            }
        }
    }
}
