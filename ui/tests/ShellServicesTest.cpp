#include "ui/Clipboard.h"
#include "ui/Cursors.h"
#include "ui/DragDrop.h"
#include "ui/FileDialog.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cmath>

// Catches steering cursors that point the wrong way, lose their middle hot
// spot, or are all the same picture, and the neutral cursor missing.
TEST(ShellServices, CursorsByResourceId)
{
    ui::test::App();
    EXPECT_EQ(ui::CursorById(2365).shape(), Qt::SizeAllCursor);
    EXPECT_EQ(ui::CursorById(1).shape(), Qt::ArrowCursor);
    // Beside the arrow's head it is wide; as far back beside its shaft, empty.
    const struct {
        int id;
        double degrees; // where it points, counter-clockwise from the right
    } cases[] = {{2355, 0}, {2363, 45}, {2358, 90}, {2361, 135}, {2004, 180}, {2359, 225}, {2356, 270}, {2360, 315}};
    const auto at = [](double degrees, double along, double across) {
        const double r = degrees * 3.14159265358979 / 180.0;
        return QPoint(static_cast<int>(std::lround(16 + along * std::cos(r) + across * std::sin(r))),
                      static_cast<int>(std::lround(16 - along * std::sin(r) + across * std::cos(r))));
    };
    for (const auto& c : cases) {
        const QCursor cursor = ui::CursorById(c.id);
        ASSERT_EQ(cursor.shape(), Qt::BitmapCursor) << c.id;
        EXPECT_EQ(cursor.hotSpot(), QPoint(16, 16));
        const QImage picture = cursor.pixmap().toImage();
        EXPECT_GT(qAlpha(picture.pixel(at(c.degrees, 5, 7))), 0) << c.id;
        EXPECT_EQ(qAlpha(picture.pixel(at(c.degrees, -8, 7))), 0) << c.id;
    }
}

// Catches a picture that does not survive the clipboard.
TEST(ShellServices, ClipboardPicture)
{
    ui::test::App();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    ui::SetClipboardImage(picture);
    const QImage back = ui::ClipboardImage();
    ASSERT_EQ(back.size(), QSize(40, 30));
    EXPECT_EQ(back.pixelColor(20, 15), QColor(10, 200, 30));
}

// Catches filters of the product's form read wrongly, a default extension
// added to a name that has one (or to a folder's dot), and an extension
// panel that does not end up inside the dialog.
TEST(ShellServices, FileDialogFiltersExtensionAndPanel)
{
    ui::test::App();
    const auto filters = ui::ParseFileFilter("Recordings (*.kxr)|*.kxr|Pictures|*.bmp;*.jpg|All Files (*.*)|*.*||");
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].name, "Recordings (*.kxr)");
    EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.bmp", "*.jpg"}));
    EXPECT_EQ(filters[2].patterns, (std::vector<std::string>{"*.*"}));
    EXPECT_TRUE(ui::ParseFileFilter("").empty());

    EXPECT_EQ(ui::WithDefaultExtension("/tmp/export", "mp4"), "/tmp/export.mp4");
    EXPECT_EQ(ui::WithDefaultExtension("/tmp/export.avi", "mp4"), "/tmp/export.avi");
    EXPECT_EQ(ui::WithDefaultExtension("/tmp/v1.2/export", "mp4"), "/tmp/v1.2/export.mp4");

    ui::FileDialog dialog({false, "kxa", "archive", "Archives (*.kxa)|*.kxa||", "Save archive"});
    auto* panel = new QCheckBox(QStringLiteral("Include the player"));
    dialog.SetExtensionPanel(panel);
    EXPECT_TRUE(dialog.Dialog().isAncestorOf(panel));
    EXPECT_EQ(dialog.Dialog().nameFilters(), QStringList{QStringLiteral("Archives (*.kxa) (*.kxa)")});

    ui::SetFileDialogResponder([](const ui::FileDialogRequest& request) -> std::optional<std::string> {
        EXPECT_FALSE(request.open);
        return "/tmp/night";
    });
    EXPECT_EQ(dialog.DoModal(nullptr), std::optional<std::string>("/tmp/night.kxa"));
    ui::SetFileDialogResponder({});
}

// Catches drops of another format taken, the product's data or the drop
// point lost on the way, and a drag that forgets its picture.
TEST(ShellServices, DragAndDropOfTheProductsData)
{
    ui::test::App();
    QWidget target;
    target.resize(100, 80);
    QByteArray received;
    QPoint at;
    ui::AcceptDrops(&target, "application/x-kx-camera", [&](const QByteArray& data, QPoint point) {
        received = data;
        at = point;
    });
    EXPECT_TRUE(target.acceptDrops());

    QMimeData other;
    other.setData(QStringLiteral("text/plain"), "x");
    QDropEvent wrong(QPointF(5, 5), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &wrong);
    EXPECT_TRUE(received.isEmpty());

    QMimeData camera;
    camera.setData(QStringLiteral("application/x-kx-camera"), "host=North;camera=3");
    QDragEnterEvent enter(QPoint(40, 30), Qt::CopyAction, &camera, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 30), Qt::CopyAction, &camera, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    EXPECT_EQ(received, QByteArray("host=North;camera=3"));
    EXPECT_EQ(at, QPoint(40, 30));

    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ui::SetDragResponder([](const ui::DragRequest& request) {
        EXPECT_EQ(request.dragImage.size(), QSize(32, 24));
        return request.format == "application/x-kx-camera";
    });
    EXPECT_TRUE(ui::StartDrag(&target, {"application/x-kx-camera", "camera=3", picture, std::nullopt}));
    ui::SetDragResponder({});
}
