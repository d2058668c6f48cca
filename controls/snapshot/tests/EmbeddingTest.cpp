/*
 * Checks the snapshot manager from two sides: as a window that the control docks into a host's
 * dialog or lets float, and as the source for copying and printing a snapshot. The docking test
 * goes through SetEmbededMode and then reads parent, geometry and visibility from the manager
 * itself. The copy and print test builds a manager directly on a temporary folder and looks at the
 * clipboard and at a PDF written through the print responder.
 */
#include "controls/snapshot/SnapshotControl.h"
#include "controls/snapshot/SnapshotManager.h"
#include "controls/snapshot/tests/SnapshotTestSupport.h"
#include "platform/com/Unknown.h"
#include "ui/Clipboard.h"
#include "ui/Dialog.h"
#include "ui/Print.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Catches a dock into a window that is not the one the id names, a change
// made for an id of no live window, and a float that keeps the docked frame.
TEST(SnapshotEmbedding, DocksIntoTheWindowOfTheIdAndFloatsAgain) {
    auto control = plat::com::MakeObject<kxsnap::SnapshotControl>();
    ui::Dialog host(1);
    host.resize(600, 500);
    host.show();
    ui::Dialog other(2);
    // The numbers are x, y, width and height inside the host, as the geometry check below shows.
    EXPECT_EQ(control->SetEmbededMode(static_cast<int64_t>(host.GetTargetId()), 5, 6, 200, 300), 0);
    kxsnap::SnapshotManager* manager = control->Manager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->parentWidget(), &host);
    EXPECT_EQ(manager->geometry(), QRect(5, 6, 200, 300));
    EXPECT_EQ(control->IsManagerVisible(), 1);

    // The dialog lives only inside the lambda, so the id it returns names a window that has
    // already been destroyed.
    const plat::TargetId gone = [] {
        ui::Dialog shortLived(3);
        return shortLived.GetTargetId();
    }();
    // The numbers differ from those of the first dock, so a change of frame would show even if the
    // parent stayed the same.
    control->SetEmbededMode(static_cast<int64_t>(gone), 50, 60, 70, 80);
    EXPECT_EQ(manager->parentWidget(), &host);
    EXPECT_EQ(manager->geometry(), QRect(5, 6, 200, 300));

    // Id 0 means floating. The four 9s must have no effect: the size comes from the floating
    // constants.
    control->SetEmbededMode(0, 9, 9, 9, 9);
    EXPECT_EQ(manager->parentWidget(), nullptr);
    EXPECT_TRUE(manager->isWindow());
    EXPECT_EQ(manager->size(), QSize(kxsnap::kFloatingWidth, kxsnap::kFloatingHeight));
    EXPECT_EQ(manager->windowTitle(), "Snapshot Manager");
    EXPECT_EQ(control->IsManagerVisible(), 1);
}

// Catches Copy leaving the clipboard without the snapshot and Print not reaching the printer.
TEST(SnapshotEmbedding, CopyAndPrintTheSelectedSnapshot) {
    QTemporaryDir temp;
    const std::string folder = temp.path().toStdString() + "/";
    kxsnap::SnapshotManager manager([&] { return folder; });
    const QImage picture = snaptest::CameraPicture(120, 80);
    ASSERT_TRUE(manager.AddSnapshot("cam", picture));
    // Cleared first so that the picture found afterwards can only come from CopySelected, which
    // takes the snapshot just added without a separate selection.
    QApplication::clipboard()->clear();
    manager.CopySelected();
    EXPECT_EQ(snaptest::MaxDifference(ui::ClipboardImage(), picture), 0);

    const std::string pdf = temp.path().toStdString() + "/print.pdf";
    int prints = 0;
    ui::SetPrintResponder([&](const ui::PrintRequest& r) {
        // Every request is accepted, but only those of kind Print are counted, so a setup request
        // would not change the expected 1.
        prints += r.kind == ui::PrintRequest::Kind::Print ? 1 : 0;
        ui::PrintAnswer a;
        a.accepted = true;
        a.pdfPath = pdf;
        return a;
    });
    manager.PrintSelected();
    // The responder refers to prints and pdf on this stack frame, so it is removed before they go.
    ui::SetPrintResponder({});
    EXPECT_EQ(prints, 1);
    QFile file(QString::fromStdString(pdf));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(5), "%PDF-");
}

} // namespace
