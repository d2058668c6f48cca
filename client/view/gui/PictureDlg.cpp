/*
 * Lets the operator tune the picture offset and gain of one camera window with live effect.
 * OnInitDialog remembers the starting values, OnScroll writes each move into the camera state and
 * has it sent, and OnCancel writes the remembered values back. The camera is looked up by window
 * number each time and may be missing, in which case its state is left alone.
 */
#include "client/view/gui/PictureDlg.h"

#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "ui/Button.h"
#include "ui/Layout.h"
#include "ui/SliderCtrl.h"
#include "ui/Static.h"

#include <cstdio>

namespace {

std::string Number(int value) {
    // Room for nine characters and the terminator; the slider limits need at most four, as in
    // "-200". Longer numbers would be cut, not written past the end.
    char text[10];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

} // namespace

CPictureDlg::CPictureDlg(QWidget* parent, int window, Options options)
    : ui::Dialog(kTemplateId, parent), m_nWindow(window), m_options(std::move(options)) {
    SetWindowText("Adjust Picture");
    auto* grid = new ui::GridLayout();
    const auto row = [&](int line, const std::string& caption, int sliderId, int labelId) {
        grid->Add(AddStatic(0, caption), line, 0);
        grid->Add(AddSlider(sliderId, kMinimum, kMaximum), line, 1);
        grid->Add(AddStatic(labelId, "0"), line, 2);
    };
    row(0, "Video Offset", kOffsetSlider, kOffsetLabel);
    row(1, "Video Gain", kGainSlider, kGainLabel);
    row(2, "Gamma", kGammaSlider, kGammaLabel);
    grid->SetColumnStretch(1, 1);
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    column->AddLayout(grid);
    column->AddLayout(ui::ButtonRow({AddButton(1, "OK"), AddButton(2, "Cancel")}));
    Create();
}

void CPictureDlg::WriteLabels(int offset, int gain) {
    SetDlgItemText(kOffsetLabel, Number(offset));
    SetDlgItemText(kGainLabel, Number(gain));
}

bool CPictureDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const auto camera = GetVWnd(m_nWindow);
    // Without a camera the dialog starts from a default state.
    const VWndCameraState state = camera ? camera->GetState() : VWndCameraState{};
    m_nStartOffset = state.nPictureOffset;
    m_nStartGain = state.nPictureGain;
    for (int id : {kOffsetSlider, kGainSlider}) {
        if (auto* slider = dynamic_cast<ui::SliderCtrl*>(GetDlgItem(id))) {
            slider->SetRange(kMinimum, kMaximum);
            slider->SetPos(id == kOffsetSlider ? m_nStartOffset : m_nStartGain);
        }
    }
    WriteLabels(m_nStartOffset, m_nStartGain);
    return true;
}

// Both values are written together, so the one that did not move is read from its slider. If
// offset moves to 50 while gain stands at -20, the state gets 50 and -20. The moved slider's value
// comes from the position argument.
void CPictureDlg::OnScroll(int id, int /*code*/, int position) {
    if (id != kOffsetSlider && id != kGainSlider) {
        return;
    }
    auto* offsetSlider = dynamic_cast<ui::SliderCtrl*>(GetDlgItem(kOffsetSlider));
    auto* gainSlider = dynamic_cast<ui::SliderCtrl*>(GetDlgItem(kGainSlider));
    const int offset = id == kOffsetSlider ? position : (offsetSlider ? offsetSlider->GetPos() : 0);
    const int gain = id == kGainSlider ? position : (gainSlider ? gainSlider->GetPos() : 0);
    if (const auto camera = GetVWnd(m_nWindow)) {
        camera->ModifyState([&](VWndCameraState& s) {
            s.nPictureOffset = offset;
            s.nPictureGain = gain;
        });
    }
    WriteLabels(offset, gain);
    if (m_options.sendSettings) {
        m_options.sendSettings(m_nWindow);
    }
}

// The values were applied with each move, so nothing is left to store.
void CPictureDlg::OnOK() {
    hide();
    if (m_options.close) {
        // Must stay the last step, since the callback may delete this dialog.
        m_options.close();
    }
}

void CPictureDlg::OnCancel() {
    // The old values go back before close is called, so whatever the view sends on closing already
    // carries them.
    if (const auto camera = GetVWnd(m_nWindow)) {
        camera->ModifyState([&](VWndCameraState& s) {
            s.nPictureOffset = m_nStartOffset;
            s.nPictureGain = m_nStartGain;
        });
    }
    hide();
    if (m_options.close) {
        m_options.close();
    }
}
