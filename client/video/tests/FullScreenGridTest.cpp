#include "client/video/FullScreenGrid.h"
#include "client/video/LayoutInfo.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace fullscreen;

namespace {

const CRect kArea{0, 0, 1920, 1080};

// Catches a grid that breaks the cell rule for a count or loses the centring.
TEST(FullScreenGrid, ColumnsAndAspectMargin) {
    const std::pair<int, int> columns[] = {{1, 1}, {4, 2}, {8, 3}, {9, 3}, {16, 4}, {20, 4}, {24, 5}, {25, 5},
                                           {32, 6}, {36, 6}, {48, 7}, {49, 7}, {64, 8}, {2, 4}};
    for (const auto& [cells, c] : columns) {
        EXPECT_EQ(GridColumns(cells), c) << cells;
    }
    EXPECT_EQ(GetAspectMargin(kArea, true), 483);
    EXPECT_EQ(GetAspectMargin(kArea, false), 0);
    EXPECT_EQ(GetAspectMargin(CRect{0, 0, 1280, 960}, true), 0); // 4:3
    EXPECT_EQ(GetAspectMargin(CRect{0, 0, 1400, 1000}, true), 0); // exactly 1.4
    EXPECT_EQ(GetAspectMargin(CRect{0, 0, 1401, 1000}, true), 71);

    TileRects rects{};
    LayoutGrid(rects, kArea, 4, 0, true);
    EXPECT_EQ(rects[0], (CRect{241, 0, 241 + 718, 540}));
    EXPECT_EQ(rects[1], (CRect{241 + 718, 0, 241 + 1436, 540}));
    EXPECT_EQ(rects[3], (CRect{241 + 718, 540, 241 + 1436, 1080}));
}

// Catches a layout type whose tiles overlap, leave the area or miss a merge.
TEST(FullScreenGrid, EveryTypeGivesItsTilesInsideTheArea) {
    const CLayoutInfo info;
    for (int type = 1; type <= 16; ++type) {
        const TileRects rects = ComputeTileRects(type, kArea, false);
        const int count = info.GetWindowCount(type);
        long area = 0;
        for (int i = 0; i < count; ++i) {
            const CRect& r = rects[static_cast<size_t>(i)];
            ASSERT_FALSE(r.IsRectEmpty()) << "type " << type << " tile " << i;
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, 1920);
            EXPECT_LE(r.bottom, 1080);
            area += static_cast<long>(r.Width()) * r.Height();
            for (int j = 0; j < i; ++j) {
                const CRect& o = rects[static_cast<size_t>(j)];
                const bool overlap = r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom;
                EXPECT_FALSE(overlap) << "type " << type << " tiles " << i << " and " << j;
            }
        }
        // Only the partial grids (14..16) leave whole cells empty.
        if (type < 14) {
            EXPECT_GT(area, 1920L * 1080 * 95 / 100) << "type " << type;
        }
    }
}

// Catches wrong merges of the big-tile types and wrong splits of the quadrant types.
TEST(FullScreenGrid, MergedAndSplitTypes) {
    const TileRects t3 = ComputeTileRects(3, CRect{0, 0, 900, 900}, false);
    EXPECT_EQ(t3[0], (CRect{0, 0, 600, 600}));
    EXPECT_EQ(t3[1], (CRect{600, 0, 900, 300}));
    EXPECT_EQ(t3[2], (CRect{600, 300, 900, 600}));
    EXPECT_EQ(t3[5], (CRect{600, 600, 900, 900}));

    const TileRects t4 = ComputeTileRects(4, CRect{0, 0, 800, 800}, false);
    EXPECT_EQ(t4[0], (CRect{0, 0, 600, 600}));
    EXPECT_EQ(t4[3], (CRect{600, 400, 800, 600}));
    EXPECT_EQ(t4[7], (CRect{600, 600, 800, 800}));

    const TileRects t6 = ComputeTileRects(6, CRect{0, 0, 800, 800}, false);
    EXPECT_EQ(t6[2], (CRect{0, 400, 400, 800}));
    EXPECT_EQ(t6[3], (CRect{400, 400, 600, 600}));
    EXPECT_EQ(t6[6], (CRect{600, 600, 800, 800}));

    const TileRects t8 = ComputeTileRects(8, CRect{0, 0, 800, 800}, false);
    EXPECT_EQ(t8[0], (CRect{0, 0, 400, 400}));
    EXPECT_EQ(t8[1], (CRect{400, 0, 600, 200}));
    EXPECT_EQ(t8[12], (CRect{600, 600, 800, 800}));

    // A split quadrant wider than 1.4 : 1 is narrowed again by its own margin.
    const TileRects t7 = ComputeTileRects(7, kArea, true);
    EXPECT_EQ(t7[0].left, 241);
    EXPECT_EQ(t7[2].left, 241); // a 718 x 540 quadrant is 1.33 : 1: no second margin
    EXPECT_EQ(t7[9].right, 241 + 1436);
}

// Catches type 14 drawing a fifth row instead of leaving it empty.
TEST(FullScreenGrid, TwentyTilesUseFourRowsOfFive) {
    const TileRects rects = ComputeTileRects(14, kArea, false);
    std::set<int> rows;
    for (int i = 0; i < 20; ++i) {
        rows.insert(rects[static_cast<size_t>(i)].top);
    }
    EXPECT_EQ(rows.size(), 4U);
    EXPECT_EQ(rects[19].bottom, 4 * (1080 / 5));
    EXPECT_EQ(rects[19].right, 5 * (1920 / 5));
}

// Catches panel margins applied to the wrong edges.
TEST(FullScreenGrid, VideoRectLeavesThePanels) {
    EXPECT_EQ(GetVideoRect(kArea, PanelMargins{48, 150, 3}), (CRect{0, 48, 1770, 1077}));
    EXPECT_EQ(GetVideoRect(kArea, PanelMargins{3, 3, 0}), (CRect{0, 3, 1917, 1080}));
}

} // namespace
