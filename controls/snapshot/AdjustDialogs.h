#pragma once

#include "controls/snapshot/EditorRules.h"
#include "ui/Dialog.h"

#include <QImage>

#include <string>

namespace kxsnap {

class EditorView;

// Control ids of the adjustment dialogs.
inline constexpr int IDC_BRIGHTNESS_EDIT = 1400;
inline constexpr int IDC_BRIGHTNESS_SLIDER = 1408;
inline constexpr int IDC_CONTRAST_EDIT = 1412;
inline constexpr int IDC_CONTRAST_SLIDER = 1410;
inline constexpr int IDC_GAMMA_EDIT = 1414;
inline constexpr int IDC_GAMMA_SLIDER = 1415;
inline constexpr int IDC_SATURATION_SLIDER = 1406;
inline constexpr int IDC_SATURATION_EDIT = 1401;
inline constexpr int IDC_HUE_SLIDER = 1404;
inline constexpr int IDC_HUE_EDIT = 1402;
inline constexpr int IDC_COLORRES_LIST = 1416;
inline constexpr int IDC_RANGE_LABEL = 1417;
inline constexpr int IDC_RANGE_EDIT = 1421;
inline constexpr int IDC_RANGE_SLIDER = 1418;
inline constexpr int IDC_RANGE_MIN = 1409;
inline constexpr int IDC_RANGE_MID = 1419;
inline constexpr int IDC_RANGE_MAX = 1413;

// The brightness, contrast and gamma the editor keeps between previews
// (gamma 100 = 1.00); back to 100, 0, 0 after a commit or a cancel.
struct BcgValues {
    int gamma = 100;
    int contrast = 0;
    int brightness = 0;
    void Reset() { *this = BcgValues{}; }
};

// What the adjustment dialogs share: a tool window placed with its
// bottom-right corner on its owner's, the editor's view to preview on and
// the picture the dialog started from (each preview starts from it again).
// Apply keeps the preview (the editor commits it), Cancel has the editor
// restore its backup.
class AdjustDialog : public ui::Dialog {
public:
    AdjustDialog(uint32_t templateId, EditorView& view, QImage source, QWidget* owner);

protected:
    bool OnInitDialog() override;
    // Builds the controls into the dialog's layout.
    virtual void BuildControls() = 0;
    // The value a scroll of a slider leads to, from the number in its edit
    // box (when that is an integer within range) or else fallback.
    int ScrolledValue(int editId, int code, int position, const SliderRange& range, int fallback);
    void ShowPicture(const QImage& picture);
    // The Apply and Cancel row.
    QLayout* ButtonRow();

    EditorView& view_;
    QImage source_;
    bool scrolling_ = false;
};

// Brightness, contrast and gamma: each scroll previews all three stored values.
class BrightnessContrastGammaDialog : public AdjustDialog {
public:
    BrightnessContrastGammaDialog(EditorView& view, QImage source, BcgValues& values, QWidget* owner);

protected:
    void BuildControls() override;
    void OnScroll(int id, int code, int position) override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void Preview();
    BcgValues& values_;
    int brightness_ = 0;
    int contrast_ = 0;
    std::string gammaText_ = "1.00";
};

// Saturation and hue: only the slider moved last is previewed.
class SaturationHueDialog : public AdjustDialog {
public:
    SaturationHueDialog(EditorView& view, QImage source, QWidget* owner);

protected:
    void BuildControls() override;
    void OnScroll(int id, int code, int position) override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    int saturation_ = 0;
    int hue_ = 0;
};

// Colour resolution: 8, 16 or 24 bits, previewed on choosing.
class ColorResolutionDialog : public AdjustDialog {
public:
    ColorResolutionDialog(EditorView& view, QImage source, QWidget* owner);

protected:
    void BuildControls() override;
    void OnNotify(int id, int code) override;
};

// One value: zoom, sharpen or histogram contrast.
class RangeDialog : public AdjustDialog {
public:
    enum class Mode { Zoom = 1, Sharpen = 2, HistoContrast = 3 };
    RangeDialog(Mode mode, EditorView& view, QImage source, QWidget* owner);
    int Value() const { return value_; }

protected:
    void BuildControls() override;
    void OnScroll(int id, int code, int position) override;
    void OnNotify(int id, int code) override;
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void Preview(int value);
    Mode mode_;
    SliderRange range_;
    int value_ = 0;
};

} // namespace kxsnap
