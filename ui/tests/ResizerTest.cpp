#include "ui/DlgItemResizer.h"
#include "ui/PropertyPage.h"
#include "ui/ResizablePropertySheet.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QSizeGrip>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using ui::DlgItemResizer;

} // namespace

// Catches anchors that place controls wrongly when the parent grows or
// shrinks: each row is a control recorded at (10, 20, 30 x 40) in a 200 x 100
// client, then asked for a 260 x 150 client.
TEST(DlgItemResizer, AnchorTable) {
    const QRect recorded(10, 20, 30, 40);
    const QSize client(200, 100);
    const QRect grown(0, 0, 260, 150);
    struct Row {
        unsigned flags;
        QRect expected;
    };
    const Row rows[] = {
        {0, recorded},                                                        // untouched
        {DlgItemResizer::kLeft, QRect(10, 20, 30, 40)},                       // keeps its left edge and width
        {DlgItemResizer::kRight, QRect(70, 20, 30, 40)},                      // follows the right edge
        {DlgItemResizer::kLeft | DlgItemResizer::kRight, QRect(10, 20, 90, 40)},  // stretches across
        {DlgItemResizer::kBottom, QRect(10, 70, 30, 40)},                     // follows the bottom edge
        {DlgItemResizer::kTop | DlgItemResizer::kBottom, QRect(10, 20, 30, 90)},  // stretches down
        {10, QRect(70, 70, 30, 40)},                                          // right and bottom (buttons)
        {15, QRect(10, 20, 90, 90)},                                          // both ways (tabs)
        {11, QRect(10, 70, 90, 40)},                                          // across, at the bottom
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DlgItemResizer::Anchor(r.flags, recorded, client, recorded, grown), r.expected) << r.flags;
    }
}

// Catches flag 16 not hiding a control pushed out of the client area, not
// showing it again once it fits, and a minimised window being rearranged.
TEST(DlgItemResizer, HidesWhatNoLongerFitsAndLeavesMinimisedWindowsAlone) {
    ui::test::App();
    QWidget parent;
    parent.resize(200, 100);
    QWidget* kept = new QWidget(&parent);
    kept->setGeometry(150, 10, 40, 20);
    QWidget* stretched = new QWidget(&parent);
    stretched->setGeometry(10, 10, 180, 20);
    DlgItemResizer resizer;
    resizer.Add(*kept, DlgItemResizer::kLeft | DlgItemResizer::kHideOutside);
    resizer.Add(*stretched, DlgItemResizer::kLeft | DlgItemResizer::kRight);
    parent.show();

    parent.resize(120, 100);
    resizer.Resize(parent);
    EXPECT_TRUE(kept->isHidden());
    EXPECT_EQ(stretched->geometry(), QRect(10, 10, 100, 20));
    parent.resize(300, 100);
    resizer.Resize(parent);
    EXPECT_FALSE(kept->isHidden());
    EXPECT_EQ(kept->geometry(), QRect(150, 10, 40, 20));
    EXPECT_EQ(stretched->geometry(), QRect(10, 10, 280, 20));

    parent.showMinimized();
    parent.resize(100, 100);
    resizer.Resize(parent);
    if (parent.isMinimized()) {
        EXPECT_EQ(stretched->geometry(), QRect(10, 10, 280, 20)) << "a minimised window is left alone";
    }
}

// Catches a resizable sheet that can be made smaller than it first showed,
// or that has no size grip.
TEST(ResizablePropertySheet, NeverShrinksBelowItsFirstSize) {
    ui::test::App();
    ui::ResizablePropertySheet sheet("Sheet");
    sheet.AddPage(new ui::PropertyPage(1, "One"));
    sheet.resize(400, 300);
    sheet.show();
    const QSize first = sheet.InitialSize();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(sheet.SizeGrip(), nullptr);
    sheet.resize(first.width() - 100, first.height() - 100);
    EXPECT_GE(sheet.width(), first.width());
    EXPECT_GE(sheet.height(), first.height());
    sheet.resize(first.width() + 100, first.height() + 50);
    EXPECT_EQ(sheet.size(), QSize(first.width() + 100, first.height() + 50));
    EXPECT_EQ(sheet.SizeGrip()->geometry().bottomRight(), QPoint(sheet.width() - 1, sheet.height() - 1));
}
