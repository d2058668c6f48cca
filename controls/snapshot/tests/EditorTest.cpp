#include "controls/snapshot/AdjustDialogs.h"
#include "controls/snapshot/EditorView.h"
#include "controls/snapshot/ImageEditor.h"
#include "controls/snapshot/ImageOps.h"
#include "controls/snapshot/tests/SnapshotTestSupport.h"
#include "ui/ComboBox.h"
#include "ui/MessageBox.h"
#include "ui/Print.h"
#include "ui/SliderCtrl.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kxsnap;
using snaptest::CameraPicture;

namespace {

void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &press);
}

// Drags a slider's thumb to a position as the user would.
void Drag(ui::SliderCtrl* slider, int position) {
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    slider->setSliderDown(false);
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        file = (temp.path() + "/in.bmp").toStdString();
        ASSERT_TRUE(loaded.save(QString::fromStdString(file), "BMP"));
        editor = std::make_unique<ImageEditor>(file);
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
            told.push_back(r.text);
            return ui::IDOK;
        });
        editor->Create();
        ui::SetPrintResponder([this](const ui::PrintRequest& r) {
            requests.push_back(r.Kind::Setup == r.kind ? "setup" : "print");
            ui::PrintAnswer a;
            a.accepted = true;
            a.pdfPath = (temp.path() + "/print.pdf").toStdString();
            return a;
        });
    }
    void TearDown() override {
        editor.reset();
        ui::SetPrintResponder({});
        ui::SetMessageBoxResponder({});
    }
    // Opens the command's dialog, lets act move its controls and ends it with the button.
    void Adjust(int command, std::function<void(AdjustDialog&)> act, int button) {
        editor->SetDialogRunner([&](AdjustDialog& d) {
            d.Create();
            act(d);
            d.ClickButton(button);
            return d.result();
        });
        editor->OnCommand(command);
    }
    const QImage& Shown() { return editor->View().Picture(); }

    QTemporaryDir temp;
    QImage loaded = CameraPicture(96, 64);
    std::string file;
    std::unique_ptr<ImageEditor> editor;
    std::vector<std::string> requests;
    std::vector<std::string> told;
};

// Catches the history growing past ten pictures, keeping the loaded picture
// after a tenth change, or offering undo past the oldest kept picture.
TEST_F(Editor, TenChangesDropTheLoadedPicture) {
    EXPECT_FALSE(editor->IsCommandEnabled(ID_EDIT_UNDO));
    std::vector<QImage> after;
    for (int i = 0; i < 9; ++i) {
        editor->OnCommand(ID_EDIT_EDGE);
        after.push_back(Shown());
    }
    EXPECT_EQ(editor->History().Size(), 10);
    EXPECT_EQ(editor->History().Position(), 9);
    editor->OnCommand(ID_EDIT_EDGE);
    EXPECT_EQ(editor->History().Size(), 10);
    int undos = 0;
    while (editor->IsCommandEnabled(ID_EDIT_UNDO)) {
        editor->OnCommand(ID_EDIT_UNDO);
        ++undos;
    }
    EXPECT_EQ(undos, 9);
    EXPECT_EQ(Shown(), after.front());
    EXPECT_TRUE(editor->IsCommandEnabled(ID_EDIT_REDO));
}

// Catches redo states kept after a new change, and grey scale on a grey
// picture adding a history entry.
TEST_F(Editor, UndoRedoAndGreyRules) {
    editor->OnCommand(ID_EDIT_EDGE);
    editor->OnCommand(ID_EDIT_EQUALIZE);
    editor->OnCommand(ID_EDIT_UNDO);
    editor->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Shown(), loaded.convertToFormat(Shown().format()));
    EXPECT_TRUE(editor->IsCommandEnabled(ID_EDIT_REDO));
    editor->OnCommand(ID_EDIT_GRAY);
    EXPECT_FALSE(editor->IsCommandEnabled(ID_EDIT_REDO));
    EXPECT_EQ(editor->History().Size(), 2);
    EXPECT_TRUE(ops::IsGrayScale(Shown()));
    editor->OnCommand(ID_EDIT_GRAY);
    EXPECT_EQ(editor->History().Size(), 2);
    EXPECT_EQ(editor->History().Position(), 1);
}

// Catches Save As writing the typed name when the filter's extension differs,
// or adding one to a name that has it.
TEST_F(Editor, SaveAsAddsTheFiltersExtension) {
    const std::string base = temp.path().toStdString() + "/x";
    EXPECT_EQ(editor->SaveAs(base + ".jpeg", 2), base + ".jpeg.jpg");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(base + ".jpeg")));
    EXPECT_EQ(editor->SaveAs(base + ".jpg", 2), base + ".jpg");
    EXPECT_EQ(snaptest::ReadWithNetpbm("jpegtopnm", base + ".jpg").size(), loaded.size());
    EXPECT_EQ(snaptest::MaxDifference(snaptest::ReadWithNetpbm("pcxtoppm", editor->SaveAs(base, 4)), loaded), 0);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(editor->SaveAs(base + std::string(300, 'a'), 1), "");
    EXPECT_EQ(told.size(), 1u);
}

// Catches Zoom In left enabled at the limit or the status part not following the zoom.
TEST_F(Editor, ZoomInGreysAtFiveHundred) {
    EXPECT_EQ(editor->ZoomText(), "100%");
    int steps = 0;
    while (editor->IsCommandEnabled(ID_EDIT_ZOOMIN) && steps < 50) {
        editor->OnCommand(ID_EDIT_ZOOMIN);
        ++steps;
    }
    EXPECT_EQ(editor->View().ZoomPercent(), 500);
    EXPECT_EQ(editor->ZoomText(), "500%");
    EXPECT_TRUE(editor->IsCommandEnabled(ID_EDIT_ZOOMOUT));
    editor->View().SetZoomPercent(1);
    EXPECT_EQ(editor->ZoomText(), "10%");
    EXPECT_FALSE(editor->IsCommandEnabled(ID_EDIT_ZOOMOUT));
}

// Catches Ctrl+P printing instead of opening the print setup, and the Print
// command not reaching the printer.
TEST_F(Editor, CtrlPIsPrintSetupAndPrintPrints) {
    Key(&editor->View(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(requests, std::vector<std::string>{"setup"});
    requests.clear();
    editor->OnCommand(ID_FILE_PRINT);
    EXPECT_EQ(requests, (std::vector<std::string>{"setup", "print"}));
    QFile pdf(temp.path() + "/print.pdf");
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.read(5), "%PDF-");
}

// Catches the gamma slider's arrow step, the brightness and contrast preview
// missing one of the two, and a cancel that keeps the stored values.
TEST_F(Editor, BrightnessContrastGammaDialog) {
    Adjust(ID_EDIT_BRCONGAM,
           [](AdjustDialog& d) {
               EXPECT_EQ(d.GetDlgItemText(IDC_GAMMA_EDIT), "1.00");
               Key(d.Control<ui::SliderCtrl>(IDC_GAMMA_SLIDER), Qt::Key_Right);
               EXPECT_EQ(QString::fromStdString(d.GetDlgItemText(IDC_GAMMA_EDIT)).trimmed(), "1.01");
           },
           ui::kIdCancel);
    EXPECT_EQ(editor->Values().gamma, 100);
    EXPECT_EQ(Shown(), loaded.convertToFormat(Shown().format()));

    Adjust(ID_EDIT_BRCONGAM,
           [&](AdjustDialog& d) {
               Drag(d.Control<ui::SliderCtrl>(IDC_BRIGHTNESS_SLIDER), 30);
               Drag(d.Control<ui::SliderCtrl>(IDC_CONTRAST_SLIDER), -20);
               const QImage expected = ops::ChangeContrast(ops::ChangeIntensity(loaded, 300), -200);
               EXPECT_EQ(snaptest::MaxDifference(Shown(), expected), 0);
           },
           ui::kIdOk);
    EXPECT_EQ(editor->History().Size(), 2);
    EXPECT_EQ(editor->Values().brightness, 0);

    // A brightness cancelled before leaves no trace in the next contrast preview.
    Adjust(ID_EDIT_BRCONGAM, [](AdjustDialog& d) { Drag(d.Control<ui::SliderCtrl>(IDC_BRIGHTNESS_SLIDER), 50); },
           ui::kIdCancel);
    const QImage before = Shown();
    Adjust(ID_EDIT_BRCONGAM,
           [&](AdjustDialog& d) {
               Drag(d.Control<ui::SliderCtrl>(IDC_CONTRAST_SLIDER), 40);
               EXPECT_EQ(snaptest::MaxDifference(Shown(), ops::ChangeContrast(before, 400)), 0);
           },
           ui::kIdCancel);
}

// Catches a hue preview that keeps the saturation moved before it, and a
// colour-resolution list that preselects the wrong depth.
TEST_F(Editor, SaturationHueAndColourResolution) {
    Adjust(ID_EDIT_SATURHUE,
           [&](AdjustDialog& d) {
               Drag(d.Control<ui::SliderCtrl>(IDC_SATURATION_SLIDER), 50);
               Drag(d.Control<ui::SliderCtrl>(IDC_HUE_SLIDER), 90);
               EXPECT_EQ(d.GetDlgItemText(IDC_HUE_EDIT), "90");
               EXPECT_EQ(snaptest::MaxDifference(Shown(), ops::ChangeHue(loaded, 900)), 0);
           },
           ui::kIdOk);
    EXPECT_EQ(snaptest::MaxDifference(Shown(), ops::ChangeHue(loaded, 900)), 0);
    EXPECT_EQ(editor->History().Size(), 2);

    struct Case {
        QImage::Format format;
        int selected;
    };
    for (const Case& c : {Case{QImage::Format_Indexed8, 0}, Case{QImage::Format_RGB16, 1}, Case{QImage::Format_RGB888, 2}}) {
        editor->View().SetPicture(loaded.convertToFormat(c.format));
        Adjust(ID_EDIT_COLORRES,
               [&](AdjustDialog& d) { EXPECT_EQ(d.Control<ui::ComboBox>(IDC_COLORRES_LIST)->GetCurSel(), c.selected); },
               ui::kIdCancel);
    }
}

// Catches a cancelled zoom dialog keeping its zoom, and sharpen's cancel keeping the preview.
TEST_F(Editor, RangeDialogsCancelRestore) {
    Adjust(ID_EDIT_ZOOM,
           [&](AdjustDialog& d) {
               EXPECT_EQ(d.GetDlgItemText(IDC_RANGE_EDIT), "100");
               Drag(d.Control<ui::SliderCtrl>(IDC_RANGE_SLIDER), 300);
               EXPECT_EQ(editor->View().ZoomPercent(), 300);
           },
           ui::kIdCancel);
    EXPECT_EQ(editor->View().ZoomPercent(), 100);
    EXPECT_EQ(editor->ZoomText(), "100%");
    Adjust(ID_EDIT_SHARPEN,
           [&](AdjustDialog& d) {
               Drag(d.Control<ui::SliderCtrl>(IDC_RANGE_SLIDER), 60);
               EXPECT_NE(Shown(), loaded.convertToFormat(Shown().format()));
           },
           ui::kIdCancel);
    EXPECT_EQ(snaptest::MaxDifference(Shown(), loaded), 0);
    EXPECT_EQ(editor->History().Size(), 1);
}

// Catches a tool that stays on when chosen again or when another is chosen,
// and tools left on under the zoom dialog.
TEST_F(Editor, ToolModes) {
    struct Step {
        int command;
        int tool;
    };
    const Step steps[] = {{ID_EDIT_ZOOMCLICK, kToolZoomClick}, {ID_EDIT_ZOOMCLICK, kToolNone},
                          {ID_EDIT_ZOOMRECT, kToolZoomRect},   {ID_EDIT_MAGNIFY, kToolMagnifier}};
    for (const Step& s : steps) {
        editor->OnCommand(s.command);
        EXPECT_EQ(editor->View().ToolType(), s.tool) << s.command;
        for (const int id : {ID_EDIT_ZOOMCLICK, ID_EDIT_ZOOMRECT, ID_EDIT_MAGNIFY}) {
            EXPECT_EQ(editor->IsCommandChecked(id), id == s.command && s.tool != kToolNone) << s.command << " " << id;
        }
    }
    EXPECT_EQ(editor->View().Magnifier().zoomPercent, 250);
    Adjust(ID_EDIT_ZOOM, [](AdjustDialog&) {}, ui::kIdCancel);
    EXPECT_EQ(editor->View().ToolType(), kToolNone);
    EXPECT_FALSE(editor->IsCommandChecked(ID_EDIT_MAGNIFY));
}

// Catches operations that are not the identity at 0, brightness that is not
// monotonic, and grey with unequal channels.
TEST(ImageOpsTest, IdentityMonotonicAndGrey) {
    const QImage p = CameraPicture(40, 30);
    const std::vector<std::function<QImage(int)>> ops = {
        [&](int a) { return ops::ChangeIntensity(p, a); }, [&](int a) { return ops::ChangeContrast(p, a); },
        [&](int a) { return ops::GammaCorrect(p, 100 + a); }, [&](int a) { return ops::ChangeSaturation(p, a); },
        [&](int a) { return ops::ChangeHue(p, a); },         [&](int a) { return ops::Sharpen(p, a); },
        [&](int a) { return ops::HistoContrast(p, a); }};
    for (size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(snaptest::MaxDifference(ops[i](0), p), 0) << i;
        EXPECT_GT(snaptest::MaxDifference(ops[i](300), p), 0) << i;
    }
    long previous = -1;
    for (int amount = -1000; amount <= 1000; amount += 250) {
        const QImage b = ops::ChangeIntensity(p, amount);
        long sum = 0;
        for (int y = 0; y < b.height(); ++y) {
            for (int x = 0; x < b.width(); ++x) {
                sum += qRed(b.pixel(x, y)) + qGreen(b.pixel(x, y)) + qBlue(b.pixel(x, y));
            }
        }
        EXPECT_GE(sum, previous) << amount;
        previous = sum;
    }
    const QImage g = ops::GrayScale(p);
    EXPECT_TRUE(ops::IsGrayScale(g));
    EXPECT_FALSE(ops::IsGrayScale(p));
    const QRgb q = g.pixel(7, 5);
    EXPECT_EQ(qRed(q), qGreen(q));
    EXPECT_EQ(qGreen(q), qBlue(q));
    const QRgb src = p.pixel(7, 5);
    EXPECT_NEAR(qRed(q), 0.299 * qRed(src) + 0.587 * qGreen(src) + 0.114 * qBlue(src), 1.0);
    EXPECT_EQ(ops::BitsPerPixel(ops::ColorRes(p, 16)), 16);
    EXPECT_EQ(ops::BitsPerPixel(ops::ColorRes(p, 8)), 8);
    EXPECT_EQ(ops::BitsPerPixel(ops::ColorRes(p, 24)), 24);
}

} // namespace
