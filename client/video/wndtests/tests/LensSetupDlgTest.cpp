/*
 * Drives the lens set-up dialog as an operator would and reads the lens back at each stage. One
 * test builds a request with a synthetic fisheye picture, checks the fields, types a half axis,
 * drags the centre with mouse events and presses OK. The steps build on each other, so the final
 * check expects the typed, dragged and untouched values together.
 */
#include "client/video/LensSetupDlg.h"
#include "client/video/tests/SyntheticFisheye.h"
#include "ui/ControlNotify.h"
#include "ui/SpinCtrl.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    // sendEvent delivers at once, so the widget's handler has run when Mouse returns and the
    // caller can check the result on the next line.
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Catches a set-up that does not show the lens it was given, loses what the operator typed or dragged, or
// changes nothing on OK.
TEST(LensSetupDlgTest, FieldsAndHandlesSetTheLens) {
    ui::test::App();
    OmniLensDialogRequest request;
    request.header = testpic::Header24(fisheyepic::kInW, fisheyepic::kInH);
    request.bits = fisheyepic::SyntheticFisheye();
    request.lens = {352, 288, 288, 280, 1};
    CLensSetupDlg dialog(request);
    dialog.resize(800, 700);
    dialog.Create();
    EXPECT_EQ(dialog.Control<ui::SpinCtrl>(CLensSetupDlg::kCentreX)->GetPos(), 352);
    EXPECT_EQ(dialog.Control<ui::SpinCtrl>(CLensSetupDlg::kSizeY)->GetPos(), 280);
    EXPECT_EQ(dialog.IsDlgButtonChecked(CLensSetupDlg::kCeiling), ui::BST_CHECKED);
    QDir().mkpath(QStringLiteral("dialog-grabs"));
    dialog.grab().save(QStringLiteral("dialog-grabs/lens-setup.png"));

    // Typed: the half axis.
    dialog.Control<ui::SpinCtrl>(CLensSetupDlg::kSizeX)->SetPos(300);
    EXPECT_EQ(dialog.Lens().sizeX, 300);
    EXPECT_EQ(dialog.Picture()->Lens().sizeX, 300);
    // Dragged: the centre to picture point (340, 270).
    CLensPicture* picture = dialog.Picture();
    // toPoint rounds to whole widget pixels, so the centre can come back slightly off 340 and 270;
    // the checks below therefore allow 2.
    const QPoint to = picture->ToWidget(QPointF(340, 270)).toPoint();
    // The press has to land where the centre still is, at (352, 288), or it would not take hold of
    // it.
    Mouse(picture, QEvent::MouseButtonPress, picture->ToWidget(QPointF(352, 288)).toPoint(), Qt::LeftButton,
          Qt::LeftButton);
    Mouse(picture, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(picture, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(dialog.Control<ui::SpinCtrl>(CLensSetupDlg::kCentreX)->GetPos(), 340, 2);
    EXPECT_NEAR(dialog.Control<ui::SpinCtrl>(CLensSetupDlg::kCentreY)->GetPos(), 270, 2);
    dialog.CheckDlgButton(CLensSetupDlg::kCeiling, ui::BST_UNCHECKED);
    dialog.ClickButton(ui::kIdOk);
    const OmniLensSettings chosen = dialog.Lens();
    EXPECT_NEAR(chosen.centerX, 340, 2);
    EXPECT_NEAR(chosen.centerY, 270, 2);
    EXPECT_EQ(chosen.sizeX, 300);
    EXPECT_EQ(chosen.sizeY, 280);
    EXPECT_EQ(chosen.ceiling, 0);
}

} // namespace
