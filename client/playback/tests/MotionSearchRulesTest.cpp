#include "client/playback/MotionSearchRules.h"

#include <gtest/gtest.h>

using namespace motiondlg;

// Catches a grid size mapped to the wrong cells, rows or columns.
TEST(MotionGrid, SizeTable) {
    struct Case {
        int size;
        int cell, rows, columns;
    };
    for (const Case& c : {Case{0, 16, 15, 20}, Case{1, 40, 6, 8}, Case{2, 80, 3, 4}, Case{7, 16, 15, 20}}) {
        const GridGeometry g = GeometryOf(c.size);
        EXPECT_EQ(g.cell, c.cell) << c.size;
        EXPECT_EQ(g.rows, c.rows) << c.size;
        EXPECT_EQ(g.columns, c.columns) << c.size;
    }
}

// Catches a size change that loses selected areas, selects cells that only
// touch a selected one, or keeps stale cells.
TEST(MotionGrid, ResizeKeepsOverlappingCells) {
    MotionGrid grid(0);
    grid.Set(0, 0, true);
    grid.SetSize(2);
    EXPECT_TRUE(grid.IsSelected(0, 0));
    EXPECT_EQ(grid.Areas().size(), 1u);

    // A small cell at x 80..96 lies in the large column 1 only (touching column 0's edge).
    MotionGrid edge(0);
    edge.Set(0, 5, true);
    edge.SetSize(2);
    EXPECT_FALSE(edge.IsSelected(0, 0));
    EXPECT_TRUE(edge.IsSelected(0, 1));

    // Large back to small: every small cell under the large one.
    MotionGrid back(2);
    back.Set(1, 1, true);
    back.SetSize(0);
    EXPECT_EQ(back.Areas().size(), 25u);
    EXPECT_TRUE(back.IsSelected(5, 5));
    EXPECT_FALSE(back.IsSelected(4, 5));
}

// Catches a stroke that toggles a cell on every move inside it, or never
// again after the pointer comes back from another cell.
TEST(MotionGrid, DragTogglesEachCellOncePerEntry) {
    MotionGrid grid(2);
    grid.Press(10, 10);
    EXPECT_TRUE(grid.IsSelected(0, 0));
    grid.Drag(20, 20);
    grid.Drag(70, 70);
    EXPECT_TRUE(grid.IsSelected(0, 0));
    grid.Drag(90, 10);
    EXPECT_TRUE(grid.IsSelected(0, 1));
    grid.Drag(10, 10);
    EXPECT_FALSE(grid.IsSelected(0, 0));
    grid.Drag(400, 10); // outside the grid
    EXPECT_EQ(grid.Areas().size(), 1u);
    EXPECT_EQ(grid.Areas()[0].left, 80);
    EXPECT_EQ(grid.Areas()[0].right, 160);
}

// Catches motion changes listed inside the detection interval, before the
// range, or a first change dropped.
TEST(MotionList, DetectionInterval) {
    MotionListFilter filter(5);
    filter.Start(1000);
    EXPECT_FALSE(filter.Accept(990));
    EXPECT_TRUE(filter.Accept(1000));
    EXPECT_FALSE(filter.Accept(1003));
    EXPECT_FALSE(filter.Accept(1008)); // 5 s after the last report, not more
    EXPECT_TRUE(filter.Accept(1014));
    EXPECT_EQ(IntervalOfCommand(2314), 5);
    EXPECT_EQ(IntervalOfCommand(2317), 25);
    EXPECT_EQ(AnalyseStepOfCommand(2319), 1);
    EXPECT_EQ(AnalyseStepOfCommand(2328), 30);
    EXPECT_EQ(NavigationStepOfCommand(2309), 10);
    EXPECT_EQ(IntervalOfCommand(2318), 0);
}

// Catches a progress that divides by a zero-length range, overruns 1000, or
// does not stop the search at the range's end.
TEST(MotionList, Progress) {
    EXPECT_EQ(ProgressOf(50, 0, 100).position, 500);
    EXPECT_FALSE(ProgressOf(50, 0, 100).atEnd);
    EXPECT_EQ(ProgressOf(100, 0, 100).position, 1000);
    EXPECT_TRUE(ProgressOf(100, 0, 100).atEnd);
    EXPECT_EQ(ProgressOf(120, 0, 100).position, 1000);
    EXPECT_EQ(ProgressOf(7, 7, 7).position, 1000);
    EXPECT_TRUE(ProgressOf(7, 7, 7).atEnd);
    uint8_t px[3] = {40, 200, 200};
    TintPixel(px);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 144);
    EXPECT_EQ(px[2], 255);
}
