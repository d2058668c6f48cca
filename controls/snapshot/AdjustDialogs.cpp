/*
 * Runs the picture adjustments as small dialogs that preview live on the editor's view. A scroll
 * notice becomes a new value through ScrolledValue or ScrollValue, the slider and edit box are set
 * to it, an image operation is applied to source_, and ShowPicture hands the result to the view.
 * Zoom is the exception: it changes the view's zoom and leaves the picture alone. Colour
 * resolution is driven by a list choice instead of a slider. The scrolling_ flag marks changes
 * that a slider started, which lets RangeDialog tell them from typing.
 */
#include "controls/snapshot/AdjustDialogs.h"

#include "controls/snapshot/EditorView.h"
#include "controls/snapshot/ImageOps.h"
#include "controls/snapshot/SnapshotStrings.h"
#include "ui/Button.h"
#include "ui/ComboBox.h"
#include "ui/ControlNotify.h"
#include "ui/DataExchange.h"
#include "ui/Edit.h"
#include "ui/Layout.h"
#include "ui/SliderCtrl.h"
#include "ui/Static.h"

#include <cstdlib>

namespace kxsnap {

namespace {

// The fields are minimum, maximum, line step and page step. Percent and hue values are multiplied
// by 10 before they go to the image operations.
constexpr SliderRange kPercentRange{-100, 100, 1, 20};
// Gamma is held in hundredths so that the slider can work in integers: 1 to 400 means 0.01 to
// 4.00, and a page step of 40 means 0.40.
constexpr SliderRange kGammaRange{1, 400, 1, 40};
constexpr SliderRange kHueRange{-360, 360, 1, 72};

// The integer an edit box shows, when it is one.
bool EditInt(const ui::ControlMap& controls, int id, int* value) {
    // strtol skips leading blanks and accepts a sign, so " -20" reads as -20. The range is left to
    // the callers, which know their slider.
    const std::string text = controls.GetDlgItemText(id);
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str()) {
        return false;
    }
    // Trailing spaces are the only extra text accepted: "12 " gives 12, while "12a" and "1.5" fail
    // and leave *value untouched.
    while (*end == ' ') {
        ++end;
    }
    if (*end != '\0') {
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

} // namespace

// The view is held by reference and must outlive the dialog. CustomizeWindowHint drops the default
// title bar hints, so that only the title is asked for.
AdjustDialog::AdjustDialog(uint32_t templateId, EditorView& view, QImage source, QWidget* owner)
    : ui::Dialog(templateId, owner), view_(view), source_(std::move(source)) {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
}

bool AdjustDialog::OnInitDialog() {
    // The controls come first, so that the base class initialises a dialog that already has them,
    // and adjustSize can then measure the finished layout for the placement below.
    BuildControls();
    ui::Dialog::OnInitDialog();
    adjustSize();
    // Bottom-right corner on the owner's bottom-right corner.
    if (const QWidget* owner = parentWidget()) {
        const QRect o = owner->window()->frameGeometry();
        const QSize own = frameGeometry().size();
        // QRect::right() is left + width - 1, hence the + 1. With an owner at x 100 and 800 wide,
        // right() is 899, and a dialog 300 wide goes to 600 and covers 600 to 899.
        move(o.right() - own.width() + 1, o.bottom() - own.height() + 1);
    }
    return true;
}

// Starting from the edit box lets a typed number count even though the slider has not followed it.
// With 30 typed and a page step of 20, SB_PAGERIGHT gives 50; with 150 typed in a -100 to 100
// range, the step starts from fallback.
int AdjustDialog::ScrolledValue(int editId, int code, int position, const SliderRange& range, int fallback) {
    int current = fallback;
    int shown = 0;
    if (EditInt(*this, editId, &shown) && shown >= range.minimum && shown <= range.maximum) {
        current = shown;
    }
    return ScrollValue(code, current, position, range);
}

// Auto paint is off during the swap so that SetPicture does not repaint by itself. Auto paint is
// left on afterwards, whatever it was before, and switching it on repaints too; Qt merges pending
// update() calls into one paint event.
void AdjustDialog::ShowPicture(const QImage& picture) {
    view_.SetAutoPaint(false);
    view_.SetPicture(picture);
    view_.Repaint();
    view_.SetAutoPaint(true);
}

QLayout* AdjustDialog::ButtonRow() {
    return ui::ButtonRow({AddButton(ui::kIdOk, Text(IDS_APPLY)), AddButton(ui::kIdCancel, Text(IDS_CANCEL))});
}

// --- Brightness, contrast, gamma ---

BrightnessContrastGammaDialog::BrightnessContrastGammaDialog(EditorView& view, QImage source, BcgValues& values,
                                                             QWidget* owner)
    : AdjustDialog(207, view, std::move(source), owner), values_(values) {
    SetWindowText(Text(IDS_BRCONGAM_CAPTION));
}

// Each value takes three grid rows: label and edit box, slider, then scale captions. The slider
// spans columns 0 to 2 and the edit box sits in column 3, so only the first three columns are
// stretched.
void BrightnessContrastGammaDialog::BuildControls() {
    auto* grid = new ui::GridLayout(this);
    struct Row {
        uint32_t label;
        int edit;
        int slider;
        SliderRange range;
        int start;
        const char* scale[3];
    };
    // The start positions 0, 0 and 100 are the defaults of BcgValues. They are not read from
    // values_, so the sliders match the stored values only when those have been reset before the
    // dialog opens.
    const Row rows[] = {{IDS_BRIGHTNESS, IDC_BRIGHTNESS_EDIT, IDC_BRIGHTNESS_SLIDER, kPercentRange, 0, {"-100", "0", "100"}},
                        {IDS_CONTRAST, IDC_CONTRAST_EDIT, IDC_CONTRAST_SLIDER, kPercentRange, 0, {"-100", "0", "100"}},
                        {IDS_GAMMA, IDC_GAMMA_EDIT, IDC_GAMMA_SLIDER, kGammaRange, 100, {"0.01", "1", "4.00"}}};
    int r = 0;
    for (const Row& row : rows) {
        grid->Add(AddStatic(-1, Text(row.label)), r, 0);
        grid->Add(AddEdit(row.edit, 10), r, 3);
        ui::SliderCtrl* slider = AddSlider(row.slider, row.range.minimum, row.range.maximum);
        slider->SetPageSize(row.range.page);
        slider->SetTicFreq(20);
        slider->SetPos(row.start);
        grid->Add(slider, r + 1, 0, 1, 3);
        grid->Add(AddStatic(-1, row.scale[0]), r + 2, 0, 1, 1, ui::Align::Left);
        grid->Add(AddStatic(-1, row.scale[1]), r + 2, 1, 1, 1, ui::Align::Centre);
        grid->Add(AddStatic(-1, row.scale[2]), r + 2, 2, 1, 1, ui::Align::Right);
        r += 3;
    }
    grid->AddLayout(ButtonRow(), r, 0, 1, 4);
    for (int column = 0; column < 3; ++column) {
        grid->SetColumnStretch(column, 1);
    }
}

// Each range check comes directly after the exchange of the same field. Gamma travels as text
// because its box shows a decimal number; GammaValueOf applies its limits when the slider is
// scrolled.
void BrightnessContrastGammaDialog::DoDataExchange(ui::DataExchange& dx) {
    dx.Int(IDC_BRIGHTNESS_EDIT, brightness_);
    dx.MinMax(IDC_BRIGHTNESS_EDIT, brightness_, -100, 100);
    dx.Int(IDC_CONTRAST_EDIT, contrast_);
    dx.MinMax(IDC_CONTRAST_EDIT, contrast_, -100, 100);
    dx.Text(IDC_GAMMA_EDIT, gammaText_);
}

void BrightnessContrastGammaDialog::OnScroll(int id, int code, int position) {
    scrolling_ = true;
    if (id == IDC_BRIGHTNESS_SLIDER || id == IDC_CONTRAST_SLIDER) {
        const bool brightness = id == IDC_BRIGHTNESS_SLIDER;
        const int edit = brightness ? IDC_BRIGHTNESS_EDIT : IDC_CONTRAST_EDIT;
        // The reference selects the caller's field to update, so one branch serves both sliders
        // and Preview sees the new value together with the two others.
        int& stored = brightness ? values_.brightness : values_.contrast;
        const int value = ScrolledValue(edit, code, position, kPercentRange, stored);
        // The slider has to be set as well, because the value may have been stepped from a typed
        // number and not from the slider's own position.
        Control<ui::SliderCtrl>(id)->SetPos(value);
        stored = value;
        SetDlgItemInt(edit, value);
        Preview();
    } else if (id == IDC_GAMMA_SLIDER) {
        // The gamma box holds a decimal, so it is converted both ways: "1.50" reads as 150, a page
        // step right gives 190, and the box then shows 1.90. Unusable text falls back to the
        // stored gamma.
        const int current = GammaValueOf(GetDlgItemText(IDC_GAMMA_EDIT), values_.gamma);
        const int value = ScrollValue(code, current, position, kGammaRange);
        Control<ui::SliderCtrl>(id)->SetPos(value);
        values_.gamma = value;
        SetDlgItemText(IDC_GAMMA_EDIT, GammaText(value));
        Preview();
    }
    scrolling_ = false;
}

// The three operations are chained, each working on the result of the one before, so their order
// affects the picture. Brightness and contrast are scaled by 10 (25 becomes 250), while gamma is
// passed on in hundredths.
void BrightnessContrastGammaDialog::Preview() {
    QImage picture = ops::ChangeIntensity(source_, values_.brightness * 10);
    picture = ops::ChangeContrast(picture, values_.contrast * 10);
    picture = ops::GammaCorrect(picture, values_.gamma);
    ShowPicture(picture);
}

// --- Saturation, hue ---

SaturationHueDialog::SaturationHueDialog(EditorView& view, QImage source, QWidget* owner)
    : AdjustDialog(211, view, std::move(source), owner) {
    SetWindowText(Text(IDS_SATURHUE_CAPTION));
}

void SaturationHueDialog::BuildControls() {
    auto* grid = new ui::GridLayout(this);
    struct Row {
        uint32_t label;
        int edit;
        int slider;
        SliderRange range;
        const char* scale[3];
    };
    const Row rows[] = {{IDS_SATURATION, IDC_SATURATION_EDIT, IDC_SATURATION_SLIDER, kPercentRange, {"-100", "0", "100"}},
                        {IDS_HUE, IDC_HUE_EDIT, IDC_HUE_SLIDER, kHueRange, {"-360", "0", "360"}}};
    int r = 0;
    for (const Row& row : rows) {
        grid->Add(AddStatic(-1, Text(row.label)), r, 0);
        grid->Add(AddEdit(row.edit, 10), r, 3);
        ui::SliderCtrl* slider = AddSlider(row.slider, row.range.minimum, row.range.maximum);
        slider->SetPageSize(row.range.page);
        // One tick per page step divides both sliders into ten parts: 200 / 20 for saturation and
        // 720 / 72 for hue.
        slider->SetTicFreq(row.range.page);
        slider->SetPos(0);
        grid->Add(slider, r + 1, 0, 1, 3);
        grid->Add(AddStatic(-1, row.scale[0]), r + 2, 0, 1, 1, ui::Align::Left);
        grid->Add(AddStatic(-1, row.scale[1]), r + 2, 1, 1, 1, ui::Align::Centre);
        grid->Add(AddStatic(-1, row.scale[2]), r + 2, 2, 1, 1, ui::Align::Right);
        r += 3;
    }
    grid->AddLayout(ButtonRow(), r, 0, 1, 4);
    for (int column = 0; column < 3; ++column) {
        grid->SetColumnStretch(column, 1);
    }
}

void SaturationHueDialog::DoDataExchange(ui::DataExchange& dx) {
    dx.Int(IDC_SATURATION_EDIT, saturation_);
    dx.MinMax(IDC_SATURATION_EDIT, saturation_, -100, 100);
    dx.Int(IDC_HUE_EDIT, hue_);
    dx.MinMax(IDC_HUE_EDIT, hue_, -360, 360);
}

// No value is stored between scrolls here, so the slider's own position is the fallback when the
// edit box has no usable number.
void SaturationHueDialog::OnScroll(int id, int code, int position) {
    if (id != IDC_SATURATION_SLIDER && id != IDC_HUE_SLIDER) {
        return;
    }
    scrolling_ = true;
    const bool saturation = id == IDC_SATURATION_SLIDER;
    const int edit = saturation ? IDC_SATURATION_EDIT : IDC_HUE_EDIT;
    const SliderRange& range = saturation ? kPercentRange : kHueRange;
    const int value = ScrolledValue(edit, code, position, range, Control<ui::SliderCtrl>(id)->GetPos());
    Control<ui::SliderCtrl>(id)->SetPos(value);
    SetDlgItemInt(edit, value);
    // Only this slider's change: the other one's preview is replaced.
    ShowPicture(saturation ? ops::ChangeSaturation(source_, value * 10) : ops::ChangeHue(source_, value * 10));
    scrolling_ = false;
}

// --- Colour resolution ---

ColorResolutionDialog::ColorResolutionDialog(EditorView& view, QImage source, QWidget* owner)
    : AdjustDialog(208, view, std::move(source), owner) {
    SetWindowText(Text(IDS_COLORRES_CAPTION));
}

void ColorResolutionDialog::BuildControls() {
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    ui::ComboBox* list = AddCombo(IDC_COLORRES_LIST);
    // The order matters: the entry index is turned into a depth by ColorResBitsOf, so index 0 must
    // be 8 bits, 1 must be 16 and 2 must be 24.
    for (const uint32_t id : {IDS_8BIT, IDS_16BIT, IDS_24BIT}) {
        list->AddString(Text(id));
    }
    list->SetCurSel(ColorResSelectionOf(ops::BitsPerPixel(view_.Picture())));
    column->Add(list);
    column->AddLayout(ButtonRow());
}

void ColorResolutionDialog::OnNotify(int id, int code) {
    if (id == IDC_COLORRES_LIST && code == ui::CBN_SELCHANGE) {
        const int selection = Control<ui::ComboBox>(IDC_COLORRES_LIST)->GetCurSel();
        // A negative index means that nothing is selected; -1 would otherwise be converted to a
        // depth of 0 bits.
        if (selection >= 0) {
            ShowPicture(ops::ColorRes(source_, ColorResBitsOf(selection)));
        }
    }
}

// --- One value ---

RangeDialog::RangeDialog(Mode mode, EditorView& view, QImage source, QWidget* owner)
    : AdjustDialog(209, view, std::move(source), owner), mode_(mode) {
    // The range and start value must be set here, because BuildControls and DoDataExchange read
    // them later. Zoom starts from the view's current zoom, the other modes from a neutral 0.
    if (mode == Mode::Zoom) {
        range_ = {kMinZoomPercent, kMaxZoomPercent, 1, 35};
        value_ = view.ZoomPercent();
        SetWindowText(Text(IDS_ZOOM));
    } else {
        range_ = kPercentRange;
        value_ = 0;
        SetWindowText(Text(mode == Mode::Sharpen ? IDS_SHARPEN : IDS_HISTOCONTRAST));
    }
}

void RangeDialog::BuildControls() {
    auto* grid = new ui::GridLayout(this);
    const bool zoom = mode_ == Mode::Zoom;
    grid->Add(AddStatic(IDC_RANGE_LABEL, Text(zoom ? IDS_PERCENT : IDS_AMOUNT)), 0, 0);
    grid->Add(AddEdit(IDC_RANGE_EDIT, 10), 0, 2);
    ui::SliderCtrl* slider = AddSlider(IDC_RANGE_SLIDER, range_.minimum, range_.maximum);
    slider->SetPageSize(range_.page);
    slider->SetPos(value_);
    // The divisors make the tick distance equal to the page step: (500 - 10) / 14 is 35 for zoom,
    // and 200 / 10 is 20 for the other modes.
    slider->SetTicFreq((range_.maximum - range_.minimum) / (zoom ? 14 : 10));
    grid->Add(slider, 1, 0, 1, 3);
    grid->Add(AddStatic(IDC_RANGE_MIN, zoom ? "10" : "-100"), 2, 0, 1, 1, ui::Align::Left);
    grid->Add(AddStatic(IDC_RANGE_MID, zoom ? "245" : "0"), 2, 1, 1, 1, ui::Align::Centre);
    grid->Add(AddStatic(IDC_RANGE_MAX, zoom ? "500" : "100"), 2, 2, 1, 1, ui::Align::Right);
    grid->AddLayout(ButtonRow(), 3, 0, 1, 3);
    for (int column = 0; column < 3; ++column) {
        grid->SetColumnStretch(column, 1);
    }
}

// This is where value_ takes up the edit box's number. Scrolling and typing change only the
// controls and the preview, so Value() follows them after an exchange and not before.
void RangeDialog::DoDataExchange(ui::DataExchange& dx) {
    dx.Int(IDC_RANGE_EDIT, value_);
    dx.MinMax(IDC_RANGE_EDIT, value_, range_.minimum, range_.maximum);
}

void RangeDialog::OnScroll(int id, int code, int position) {
    if (id != IDC_RANGE_SLIDER) {
        return;
    }
    scrolling_ = true;
    const int value = ScrolledValue(IDC_RANGE_EDIT, code, position, range_, Control<ui::SliderCtrl>(id)->GetPos());
    Control<ui::SliderCtrl>(id)->SetPos(value);
    Preview(value);
    scrolling_ = false;
}

void RangeDialog::OnNotify(int id, int code) {
    if (id != IDC_RANGE_EDIT || code != ui::EN_CHANGE) {
        return;
    }
    int value = 0;
    // Incomplete or out-of-range input is ignored and the last preview stays. When 50 is typed for
    // zoom, the 5 is below the minimum of 10 and does nothing, then 50 takes effect.
    if (EditInt(*this, IDC_RANGE_EDIT, &value) && value >= range_.minimum && value <= range_.maximum) {
        Control<ui::SliderCtrl>(IDC_RANGE_SLIDER)->SetPos(value);
        // During a scroll, Preview itself writes the edit box. A change notice from that write
        // must not start a second preview of the same value.
        if (!scrolling_) {
            Preview(value);
        }
    }
}

void RangeDialog::Preview(int value) {
    // The box is rewritten only when its text differs, so a number being typed is not replaced
    // under the user's cursor. "07" is rewritten as "7", and a notice from that finds equal text
    // and goes no further.
    if (GetDlgItemText(IDC_RANGE_EDIT) != std::to_string(value)) {
        SetDlgItemInt(IDC_RANGE_EDIT, value);
    }
    switch (mode_) {
    case Mode::Zoom:
        view_.SetZoomPercent(value);
        break;
    case Mode::Sharpen:
        ShowPicture(ops::Sharpen(source_, value * 10));
        break;
    case Mode::HistoContrast:
        ShowPicture(ops::HistoContrast(source_, value * 10));
        break;
    }
}

} // namespace kxsnap
