#include <gtest/gtest.h>

#include "client/directory/LayoutPreview.h"
#include "client/video/LayoutInfo.h"

namespace {

tagCAMERAENTRY Camera(int index, int id) {
    return tagCAMERAENTRY{index, "Host", id, "Cam" + std::to_string(id)};
}

// Catches cameras lost or moved when the layout changes size and back.
TEST(LayoutPreview, CamerasKeepTheirPositionAcrossLayouts) {
    CLayoutPreview preview(290, 260);
    preview.SetLayout(2); // 4 cells
    for (int i = 0; i < 4; ++i) {
        preview.PlaceCamera(Camera(i, 100 + i));
    }
    preview.SetLayout(5); // 9 cells
    ASSERT_EQ(preview.CellCount(), 9);
    for (int i = 4; i < 9; ++i) {
        preview.PlaceCamera(Camera(i, 100 + i));
    }
    preview.SetLayout(2);
    ASSERT_EQ(preview.CellCount(), 4);
    EXPECT_FALSE(preview.IsCameraFree("Host", 103));
    EXPECT_TRUE(preview.IsCameraFree("Host", 105)); // kept, not shown
    preview.SetLayout(5);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(preview.Cell(i).ID, 100 + i) << i;
    }
    // Every cell of the grid lies inside the preview and cells do not overlap.
    for (int i = 0; i < 9; ++i) {
        const CRect& r = preview.CellRect(i);
        EXPECT_FALSE(r.IsRectEmpty());
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, 290);
        EXPECT_EQ(preview.CellAtPoint(r.left, r.top), i);
    }
}

// Catches type 0 rebuilding the cells when the count did not change.
TEST(LayoutPreview, TypeZeroWithTheSameCountChangesNothing) {
    static int cameras = 9;
    CLayoutInfo::SetCameraCountSource([] { return cameras; });
    CLayoutPreview preview(300, 300);
    preview.SetLayout(5);
    preview.PlaceCamera(Camera(8, 1));
    preview.SelectCell(8);
    const CRect before = preview.CellRect(8);
    preview.SetLayout(0);
    EXPECT_EQ(preview.CellRect(8).left, before.left);
    EXPECT_EQ(preview.SelectedCell(), 8);
    EXPECT_EQ(preview.Cell(8).ID, 1);
    CLayoutInfo::SetCameraCountSource(nullptr);
}

// Catches wrong results of dragging a camera between cells.
TEST(LayoutPreview, DragBetweenCells) {
    struct Case {
        const char* what;
        int dropCell; // -1: outside every cell
        int sourceId, targetId, selected;
    };
    const Case cases[] = {
        {"own cell", 0, 1, 2, 0},
        {"other cell swaps", 1, 2, 1, 1},
        {"outside clears", -1, -1, 2, 0},
    };
    for (const Case& c : cases) {
        CLayoutPreview preview(200, 200);
        preview.SetLayout(2);
        preview.PlaceCamera(Camera(0, 1));
        preview.PlaceCamera(Camera(1, 2));
        ASSERT_TRUE(preview.BeginDrag(0));
        const CRect r = c.dropCell >= 0 ? preview.CellRect(c.dropCell) : CRect(500, 500, 501, 501);
        preview.EndDrag(r.left + 1, r.top + 1);
        EXPECT_EQ(preview.Cell(0).ID, c.sourceId) << c.what;
        EXPECT_EQ(preview.Cell(1).ID, c.targetId) << c.what;
        EXPECT_EQ(preview.SelectedCell(), c.selected) << c.what;
        if (c.dropCell == 1) {
            EXPECT_EQ(preview.Cell(1).Index, 1);
            EXPECT_EQ(preview.Cell(0).Index, 0);
        }
        EXPECT_FALSE(preview.IsDragging());
    }
    CLayoutPreview empty(200, 200);
    empty.SetLayout(2);
    EXPECT_FALSE(empty.BeginDrag(3)); // an empty cell starts no drag
    EXPECT_EQ(empty.SelectedCell(), 3);
}

// Catches drops into no cell, clears of other cells, and names of vanished
// cameras kept.
TEST(LayoutPreview, DropClearAndRefresh) {
    CLayoutPreview preview(200, 200);
    preview.SetLayout(2);
    EXPECT_FALSE(preview.DropCamera(0, 0, Camera(9, 1), true)); // nothing selected
    EXPECT_FALSE(preview.DropCamera(900, 900, Camera(9, 1), false));
    EXPECT_FALSE(preview.HasAnyCamera());
    const CRect r = preview.CellRect(3);
    ASSERT_TRUE(preview.DropCamera(r.left + 2, r.top + 2, Camera(9, 1), false));
    EXPECT_EQ(preview.Cell(3).Index, 3);
    preview.SelectCell(1);
    ASSERT_TRUE(preview.DropCamera(0, 0, Camera(9, 2), true));
    preview.ClearCell(4); // not a cell of this layout
    preview.ClearCell(3);
    EXPECT_FALSE(preview.IsOccupied(3));
    EXPECT_TRUE(preview.IsOccupied(1));
    preview.PlaceCamera(Camera(0, 7));
    preview.RefreshCellNames([](const std::string&, int32_t id) { return id == 7 ? std::string("Renamed") : ""; });
    EXPECT_EQ(preview.Cell(0).CameraName, "Renamed");
    EXPECT_FALSE(preview.IsOccupied(1));
    preview.ClearCell(CLayoutPreview::kAllCells);
    EXPECT_FALSE(preview.HasAnyCamera());
}

// Catches a cut text that still overflows, or a cut inside a UTF-8 character.
TEST(LayoutPreview, EllipsisFitsTheWidth) {
    const auto width = [](std::string_view t) { return static_cast<int>(t.size()) * 6; };
    struct Case {
        std::string text;
        int maxWidth;
        std::string expected;
    };
    const Case cases[] = {
        {"Short", 60, "Short"},
        {"Parking Garage North", 60, "Parking..."},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 42, "\xc3\xa9\xc3\xa9..."},
        {"Long", 6, "..."},
    };
    for (const Case& c : cases) {
        const std::string cut = EllipsisText(c.text, c.maxWidth, width);
        EXPECT_EQ(cut, c.expected);
    }
}

} // namespace
