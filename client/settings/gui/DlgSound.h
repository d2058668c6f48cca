#pragma once

#include "client/settings/SoundSettingsRules.h"
#include "ui/Dialog.h"

#include <string>

class CSoundMgr;

// "Audio Settings": the recording and playback devices, the capture format,
// live audio, and a test of the chosen devices through the sound manager.
// While a test runs the dialog cannot be closed (OK, Cancel, Escape, the
// window's close); it is the test's notify window.
class CDlgSound : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 2033;
    static constexpr int kPlayback = 2028;
    static constexpr int kRecording = 2035;
    static constexpr int kChannel = 1328;
    static constexpr int kChannelSpin = 1327;
    static constexpr int kSensitivity = 1423;
    static constexpr int kApply = 1424;
    static constexpr int kCompression = 2036;
    static constexpr int kLiveAudio = 1075;
    static constexpr int kVolume = 1076;
    static constexpr int kStatus = 1268;
    static constexpr int kTest = 2029;
    static constexpr int kProperties = 2022;

    struct Services {
        CSoundMgr& soundMgr;
        CViewSettings& settings;
        std::string settingsKey;
        // KXViewer's variant: the test plays the stored test sound.
        bool viewer = false;
        // The mixer program "Properties" starts; empty: the button is disabled.
        std::string mixerProgram;
    };

    explicit CDlgSound(Services services, QWidget* parent = nullptr);

    const sound_settings::SoundDialog& State() const { return m_state; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(int id) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    void ReadControls();
    void ShowState();
    void StartTest();

    CSoundMgr& m_soundMgr;
    CViewSettings& m_settings;
    std::string m_settingsKey;
    std::string m_mixerProgram;
    sound_settings::SoundDialog m_state;
    bool m_viewer;
};

// The mixer program on this machine ("pavucontrol"), empty when none is installed.
std::string FindMixerProgram();
