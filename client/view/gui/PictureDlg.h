#pragma once

#include "client/view/ViewDialogs.h"
#include "ui/Dialog.h"

#include <functional>

// "Adjust Picture": the brightness offset and gain of one camera window,
// each -200..200. Every slider move changes the window's values and sends
// its camera settings at once (when it has a session); OK keeps them, Cancel
// puts back the values of the moment the dialog opened. Either way the view
// is asked to close the dialog (and sends the settings again). Modeless;
// user-interface thread.
class CPictureDlg : public ui::Dialog, public IPictureDialog {
public:
    static constexpr uint32_t kTemplateId = 140;
    static constexpr int kOffsetSlider = 1094;
    static constexpr int kOffsetLabel = 1095;
    static constexpr int kGainSlider = 1096;
    static constexpr int kGammaSlider = 1097;
    static constexpr int kGainLabel = 1098;
    static constexpr int kGammaLabel = 1099;
    static constexpr int kMinimum = -200;
    static constexpr int kMaximum = 200;

    struct Options {
        // Sends the window's camera settings to its host; false when it has no session.
        std::function<bool(int window)> sendSettings;
        // Asks the view to close (and delete) the dialog.
        std::function<void()> close;
    };

    CPictureDlg(QWidget* parent, int window, Options options);

    int Window() const { return m_nWindow; }
    int StartOffset() const { return m_nStartOffset; }
    int StartGain() const { return m_nStartGain; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnScroll(int id, int code, int position) override;

private:
    void WriteLabels(int offset, int gain);

    const int m_nWindow;
    Options m_options;
    int m_nStartOffset = 0;
    int m_nStartGain = 0;
};
