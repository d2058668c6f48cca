// The player's layout rules: window counts, the placement tables of both
// themes, the single and quad views' 4:3 fit, the scrolled six-window view and
// the view-mode cycle.
#include "player/ViewLayoutRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace kxviewer;

// Catches a screen-size index that maps to the wrong number of windows (the
// six-window index or the 4n rule off by one).
TEST(LayoutRules, IndexToWindowCount) {
    const std::vector<std::pair<int, int>> cases{{0, 4}, {1, 6}, {2, 8}, {3, 12}, {4, 16}, {5, 20}, {9, 36}, {16, 64}};
    for (const auto& [index, count] : cases) {
        EXPECT_EQ(WindowCountForIndex(index), count) << index;
    }
    EXPECT_EQ(ScreenSizeItemText("%d Cameras view", 1), "6 Cameras view");
    EXPECT_EQ(ScreenSizeItemText("%d Cameras view", 7), "28 Cameras view");
}

// Catches a classic row with the wrong grid, step or size class: the first,
// a middle and the last window of every listed count.
TEST(LayoutRules, ClassicTableEveryRow) {
    struct Row {
        int n, sizeClass;
        SlotRect first, second, last;
    };
    const std::vector<Row> rows{
        {4, 1, {5, 3, 230, 190}, {240, 3, 230, 190}, {240, 196, 230, 190}},
        {6, 0, {5, 3, 160, 147}, {170, 3, 160, 147}, {170, 303, 160, 147}},
        {8, 1, {-2, 3, 158, 147}, {155, 3, 158, 147}, {155, 303, 158, 147}},
        {12, 2, {5, 3, 160, 147}, {170, 3, 160, 147}, {335, 453, 160, 147}},
        {16, 3, {5, 3, 160, 147}, {170, 3, 160, 147}, {500, 453, 160, 147}},
        {20, 3, {5, 2, 160, 118}, {170, 2, 160, 118}, {500, 482, 160, 118}},
        {24, 3, {1, 12, 133, 106}, {135, 12, 133, 106}, {403, 484, 133, 106}},
        {28, 3, {10, 0, 130, 100}, {142, 0, 130, 100}, {274, 500, 130, 100}},
        {32, 3, {10, 0, 122, 87}, {142, 0, 122, 87}, {142, 522, 122, 87}},
        {36, 3, {3, 0, 107, 80}, {115, 0, 107, 80}, {563, 400, 107, 80}},
        {44, 3, {10, 0, 100, 75}, {120, 0, 100, 75}, {120, 525, 100, 75}},
        {64, 3, {1, 5, 82, 65}, {84, 5, 82, 65}, {582, 530, 82, 65}},
    };
    const std::vector<std::pair<int, int>> frames{{700, 575}, {800, 575}, {855, 725}, {1020, 725}};
    const std::vector<int> right{350, 471, 510, 675};
    for (const Row& row : rows) {
        const ViewPlacement p = ClassicPlacement(row.n);
        ASSERT_EQ(static_cast<int>(p.cameras.size()), row.n);
        EXPECT_EQ(ClassicSizeClass(row.n), row.sizeClass) << row.n;
        EXPECT_EQ(p.cameras[0], row.first) << row.n;
        EXPECT_EQ(p.cameras[1], row.second) << row.n;
        EXPECT_EQ(p.cameras.back(), row.last) << row.n;
        const auto c = static_cast<size_t>(row.sizeClass);
        EXPECT_EQ(p.frame.width, frames[c].first) << row.n;
        EXPECT_EQ(p.frame.height, frames[c].second) << row.n;
        EXPECT_EQ(p.Slot(kSlotBigWindow), (SlotRect{right[c], 3, 320, 270})) << row.n;
        EXPECT_EQ(p.Slot(kSlotPlaybackDialog), (SlotRect{right[c], 279, 320, 170})) << row.n;
        EXPECT_EQ(p.Slot(kSlotFirstCamera + row.n - 1), row.last) << row.n;
    }
    // A count the table does not list gets a place for every window.
    EXPECT_EQ(ClassicPlacement(17).cameras.size(), 17u);
    EXPECT_EQ(ClassicPlacement(17).cameras[16], ClassicPlacement(20).cameras[16]);
}

// Catches wrong columns or cell sizes of the full-screen-interface theme
// (the 4:3 rule for up to 16 windows, the caption strip, the steps).
TEST(LayoutRules, FullScreenInterfaceColumnsAndCells) {
    const std::vector<std::pair<int, int>> columns{{4, 2},  {6, 2},  {8, 3},  {12, 4}, {16, 4}, {17, 5}, {20, 5},
                                                   {24, 5}, {28, 6}, {36, 6}, {40, 7}, {48, 7}, {52, 8}, {64, 8}};
    for (const auto& [n, m] : columns) {
        EXPECT_EQ(FullScreenInterfaceColumns(n), m) << n;
    }
    const SlotRect area{0, 0, 1920, 1080};
    // 8 windows, 3 columns: h = 965 / 3 - 26 = 295, w = 1590 / 3 = 530; 295 / 530 < 0.75 -> w = 393.
    const ViewPlacement eight = FullScreenInterfacePlacement(8, area);
    EXPECT_EQ(eight.frame, area);
    EXPECT_EQ(eight.bigWindow, (SlotRect{1590, 3, 320, 270}));
    EXPECT_EQ(eight.playbackDialog, (SlotRect{1590, 279, 320, 170}));
    EXPECT_EQ(eight.cameras[0], (SlotRect{-1, 0, 393, 321}));
    EXPECT_EQ(eight.cameras[4], (SlotRect{391, 323, 393, 321}));
    // 64 windows keep no ratio: h = 965 / 8 - 26 = 94 (+26), w = 1590 / 8 = 198.
    EXPECT_EQ(FullScreenInterfacePlacement(64, area).cameras[9], (SlotRect{196, 122, 198, 120}));
    // A tall area: the width decides (w = 795, h = 596 + 26).
    EXPECT_EQ(FullScreenInterfacePlacement(4, {0, 0, 1920, 2000}).cameras[0], (SlotRect{-1, 0, 795, 622}));
}

// Catches a single or quad window that is not 4:3 or not centred.
TEST(LayoutRules, LargeViewFitsFourThirdsCentred) {
    // 16:9: the height decides, centred horizontally.
    const SlotRect wide = LargeViewRect({0, 0, 1600, 900});
    EXPECT_EQ(wide, (SlotRect{203, 2, 1193, 896}));
    EXPECT_LE(std::abs(wide.x + wide.width / 2 - 800), 1);
    // Tall: the width decides, centred vertically.
    EXPECT_EQ(LargeViewRect({10, 20, 408, 800}), (SlotRect{12, 268, 404, 304}));
    EXPECT_EQ(QuadCell(3, 680, 460), (SlotRect{340, 230, 340, 230}));
}

// Catches a scroll past the last row of two windows, a thumb beyond the
// range, or a scroll bar shown where the six-window view does not scroll.
TEST(LayoutRules, SixWindowScrollRows) {
    struct Case {
        int row, code, position, expected;
    };
    const std::vector<Case> cases{{28, kSbPageDown, 0, 29}, {29, kSbPageDown, 0, 29}, {29, kSbLineDown, 0, 29},
                                  {1, kSbPageUp, 0, 0},     {5, kSbLineUp, 0, 4},     {0, kSbLineUp, 0, 0},
                                  {3, kSbThumbPosition, 12, 12}, {3, kSbThumbPosition, 31, 29},
                                  {3, kSbThumbTrack, 12, 3}, {7, kSbTop, 0, 0},      {7, kSbBottom, 0, 29},
                                  {7, kSbEndScroll, 0, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(ScrollRow(c.row, c.code, c.position, 64), c.expected) << c.row << " " << c.code;
    }
    EXPECT_EQ(LastScrollRow(16), 5);
    EXPECT_EQ(LastScrollRow(4), 0);
    EXPECT_TRUE(ScrollBarShown(kThemeClassic, 1, 7, kLayoutMulti));
    EXPECT_FALSE(ScrollBarShown(kThemeClassic, 1, 6, kLayoutMulti));
    EXPECT_FALSE(ScrollBarShown(kThemeClassic, 2, 64, kLayoutMulti));
    EXPECT_FALSE(ScrollBarShown(kThemeFullScreenInterface, 1, 64, kLayoutMulti));
    EXPECT_FALSE(ScrollBarShown(kThemeClassic, 1, 64, kLayoutQuad));
}

// Catches a "Views" cycle that skips a mode or never returns to multi view.
TEST(LayoutRules, ViewsCycle) {
    int mode = kLayoutMulti;
    std::vector<int> seen;
    for (int press = 0; press < 3; ++press) {
        mode = NextViewMode(mode);
        seen.push_back(mode);
    }
    EXPECT_EQ(seen, (std::vector<int>{kLayoutQuad, kLayoutSingle, kLayoutMulti}));
    EXPECT_EQ(SnapshotCaption(std::string(200, 'x')).size(), 127u);
}

// Catches a floating panel left reaching past the main window, moved further
// than needed, placed off the screen when the window cannot hold it, or resized.
TEST(ViewerLayoutRules, FloatingPanelKeptInsideTheWindowElseTheScreen) {
    const SlotRect frame{40, 0, 700, 575};
    const SlotRect screen{0, 0, 1920, 1080};
    struct Case {
        const char* what;
        SlotRect wanted;
        SlotRect frame;
        SlotRect expected;
    };
    const Case cases[] = {
        {"inside stays", {100, 100, 300, 200}, frame, {100, 100, 300, 200}},
        {"past the right and bottom edges moves back", {390, 330, 492, 264}, frame, {248, 311, 492, 264}},
        {"past the left and top edges moves in", {-30, -10, 300, 200}, frame, {40, 0, 300, 200}},
        {"wider than the window: on the screen", {1700, 900, 800, 300}, frame, {1120, 780, 800, 300}},
        {"larger than the screen: its corner on it", {-50, -50, 2000, 1200}, frame, {0, 0, 2000, 1200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepPanelInside(c.wanted, c.frame, screen), c.expected) << c.what;
    }
}
