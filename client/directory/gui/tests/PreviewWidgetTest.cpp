#include <gtest/gtest.h>

#include <QTest>

#include "client/directory/gui/ConnectionFullWnd.h"
#include "ui/PopupMenu.h"
#include "ui/tests/QtTestEnvironment.h"

namespace {

class PreviewOwner : public IConnectionPreviewOwner {
public:
    void AssignSelectedCamera() override { ++assigns; }
    void RefreshCameraMarks() override { ++marks; }
    std::string GetCameraName(const std::string&, int32_t id) override { return "Cam " + std::to_string(id); }
    int assigns = 0;
    int marks = 0;
};

class PreviewWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        preview = std::make_unique<CConnectionFullWnd>(owner, nullptr, QColor(240, 240, 240));
        preview->setFixedSize(290, 260);
        preview->show();
        preview->SetLayout(2);
        preview->PlaceCamera(tagCAMERAENTRY{0, "A very long host name indeed", 1, "Cam 1"});
        preview->PlaceCamera(tagCAMERAENTRY{1, "Short", 2, "Cam 2"});
    }
    void TearDown() override { ui::SetPopupMenuResponder({}); }
    // Presses on one cell and lets go at a point of the preview.
    void DragCell(int from, QPoint to) {
        CConnectionSmallWnd* cell = preview->CellWindow(from);
        QTest::mousePress(cell, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(cell, Qt::LeftButton, {}, cell->mapFrom(preview.get(), to));
    }
    QPoint CentreOf(int cell) const {
        const CRect& r = preview->Model().CellRect(cell);
        return QPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
    }
    PreviewOwner owner;
    std::unique_ptr<CConnectionFullWnd> preview;
};

// Catches mouse drags between cells that do not swap, that change a camera
// dropped on its own cell, or that keep a camera dropped outside the cells.
TEST_F(PreviewWidgetTest, DraggingCamerasWithTheMouse) {
    DragCell(0, CentreOf(0));
    EXPECT_EQ(preview->Model().Cell(0).ID, 1);
    DragCell(0, CentreOf(1));
    EXPECT_EQ(preview->Model().Cell(0).ID, 2);
    EXPECT_EQ(preview->Model().Cell(1).ID, 1);
    EXPECT_EQ(preview->Model().SelectedCell(), 1);
    const int marksBefore = owner.marks;
    DragCell(1, QPoint(400, 400));
    EXPECT_FALSE(preview->Model().IsOccupied(1));
    EXPECT_GT(owner.marks, marksBefore) << "the page marks its cameras again";
    // The tool tip names host and camera.
    EXPECT_EQ(preview->CellWindow(0)->toolTip().toStdString(), "Short->Cam 2");
}

// Catches the cell menu's commands reaching the wrong cells.
TEST_F(PreviewWidgetTest, CellMenuClearsAndAssigns) {
    int answer = CConnectionFullWnd::kCmdClearSelected;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu&, QPoint) { return answer; });
    QTest::mousePress(preview->CellWindow(1), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(preview->Model().IsOccupied(1));
    EXPECT_TRUE(preview->Model().IsOccupied(0));
    answer = CConnectionFullWnd::kCmdAssign;
    QTest::mousePress(preview->CellWindow(3), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(owner.assigns, 1);
    EXPECT_EQ(preview->Model().SelectedCell(), 3);
    answer = CConnectionFullWnd::kCmdClearAll;
    QTest::mousePress(preview->CellWindow(2), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(preview->Model().HasAnyCamera());
}

// Catches empty cells drawn as one grey area: a new group's layout holds no
// camera and nothing is selected, so each cell's edge is all that shows it.
TEST_F(PreviewWidgetTest, EmptyCellsShowTheirEdges) {
    const QColor grey(128, 128, 128);
    for (int32_t layoutType : {2, 9}) {
        preview->OnCellCommand(CConnectionFullWnd::kCmdClearAll);
        preview->SetLayout(layoutType);
        const QImage shot = preview->grab().toImage();
        for (int cell = 0; cell < preview->Model().CellCount(); ++cell) {
            const CRect& r = preview->Model().CellRect(cell);
            const int midX = r.left + r.Width() / 2;
            const int midY = r.top + r.Height() / 2;
            EXPECT_EQ(shot.pixelColor(midX, midY), grey) << "layout " << layoutType << " cell " << cell;
            EXPECT_NE(shot.pixelColor(r.left, midY), grey) << "left edge, layout " << layoutType << " cell " << cell;
            EXPECT_NE(shot.pixelColor(r.right - 1, midY), grey)
                << "right edge, layout " << layoutType << " cell " << cell;
            EXPECT_NE(shot.pixelColor(midX, r.top), grey) << "top edge, layout " << layoutType << " cell " << cell;
        }
    }
}

} // namespace
