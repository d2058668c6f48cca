/*
 * Drives the audio dialog around one state struct, m_state, and leaves the decisions to the
 * sound_settings rules. OnInitDialog builds the state and copies it to the controls, ReadControls
 * copies the controls back before a test or OK, and ShowState redraws the buttons and the status
 * line from it. A test runs on after StartTest returns: the sound manager gets this dialog's
 * target id, and the WTM_SOUNDTESTPLAY and WTM_SOUNDTESTDONE messages move the phase on. Until the
 * phase is Idle again, OnOK and OnCancel return without closing.
 */
#include "client/settings/gui/DlgSound.h"

#include "client/audio/SoundMgr.h"
#include "ui/ControlNotify.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

using namespace sound_settings;

// Id 0 clears the status line. The two viewer texts carry their English wording here, while other
// ids, such as 213 and 218, come from LoadString alone.
std::string StatusText(int id) {
    switch (id) {
    case 0:
        return {};
    case IDS_VIEWERTEST_PLAYBACK:
        return ui::Strings().GetFormat(id, "Playback ...");
    case IDS_VIEWERTEST_NOFILE:
        return ui::Strings().GetFormat(id, "Error to open test audio file ...");
    default:
        return ui::LoadString(static_cast<uint32_t>(id));
    }
}

// The caller fills the layout first and still has to add the returned box to its own column. Id 0
// will do because the dialog never looks a box up again.
ui::GroupBox* Group(ui::ControlMap& map, const std::string& title, QLayout* layout) {
    ui::GroupBox* group = map.AddGroupBox(0, title);
    ui::SetLayoutOf(group, layout);
    return group;
}

} // namespace

// findExecutable searches the PATH and gives an empty string when nothing matches; passed on as
// mixerProgram, that disables "Properties".
std::string FindMixerProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("pavucontrol")).toStdString();
}

// Only builds the controls; their values arrive in OnInitDialog. The sound manager and the view
// settings are held by reference, so both must outlive the dialog.
CDlgSound::CDlgSound(Services services, QWidget* parent)
    : ui::Dialog(kTemplate, parent), m_soundMgr(services.soundMgr), m_settings(services.settings),
      m_settingsKey(std::move(services.settingsKey)), m_mixerProgram(std::move(services.mixerProgram)),
      m_viewer(services.viewer) {
    SetWindowText("Audio Settings");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);

    auto* playback = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    playback->Add(AddCombo(kPlayback));
    column->Add(Group(*this, "Playback", playback));

    // Four columns: the device list spans them all, the slider takes columns 1 and 2, and "Apply"
    // sits in column 3. Column 2 stretches, so spare width goes to the slider and not to the
    // channel field.
    auto* recording = new ui::GridLayout;
    recording->Add(AddCombo(kRecording), 0, 0, 1, 4);
    recording->Add(AddStatic(0, "Channel"), 1, 0);
    auto* channel = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    channel->Add(AddEdit(kChannel, 3));
    channel->Add(AddSpin(kChannelSpin, 1, 16));
    recording->AddLayout(channel, 1, 1);
    recording->Add(AddStatic(0, "Sensitivity"), 2, 0);
    recording->Add(AddSlider(kSensitivity, 1, 100), 2, 1, 1, 2);
    recording->Add(AddButton(kApply, "Apply"), 2, 3);
    recording->SetColumnStretch(2, 1);
    column->Add(Group(*this, "Recording", recording));

    auto* format = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    format->Add(AddCombo(kCompression));
    column->Add(Group(*this, "Capture format (Compression) ", format));

    auto* live = new ui::GridLayout;
    live->Add(AddCheckBox(kLiveAudio, "Play Live Audio"), 0, 0, 1, 2);
    live->Add(AddStatic(0, "Volume"), 1, 0);
    live->Add(AddSlider(kVolume, 0, 100), 1, 1);
    live->SetColumnStretch(1, 1);
    column->Add(Group(*this, "Live Audio", live));

    // The five seconds promised here match the 5 that StartTest passes to StartSoundTest; change
    // both together.
    ui::Static* help =
        AddStatic(0, "Press \"Test\" button to test the chosen devices. \n Five seconds of sound "
                     "will be recorded and  played back.");
    help->SetWordWrap(true);
    column->Add(help);
    column->Add(AddStatic(kStatus, ""));
    auto* buttons = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    buttons->Add(AddButton(kTest, "Test"));
    buttons->Add(AddButton(kProperties, "Properties"));
    buttons->AddStretch();
    buttons->Add(AddButton(ui::kIdOk, "OK"));
    buttons->Add(AddButton(ui::kIdCancel, "Cancel"));
    column->AddLayout(buttons);
    ui::FixSizeToLayout(this);
}

bool CDlgSound::OnInitDialog() {
    ViewSettingsValues values = m_settings.Get();
    // The lists below must keep the order of these names: a selected row is an index that
    // DevicesForTest and ChoiceOnOk resolve against the device tables.
    m_state = InitSoundDialog(values, m_soundMgr.GetInputDevices(), m_soundMgr.GetOutputDevices(),
                              m_soundMgr.GetInputVolume(0), m_viewer);
    CheckDlgButton(kLiveAudio, m_state.liveAudio ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    Control<ui::SliderCtrl>(kVolume)->SetPos(m_state.liveAudioVolume);
    auto* compression = Control<ui::ComboBox>(kCompression);
    for (const char* name : kCompressionNames) {
        compression->AddString(name);
    }
    compression->SetCurSel(m_state.compressionSelected);
    auto* inputs = Control<ui::ComboBox>(kRecording);
    for (const std::string& name : m_state.inputs) {
        inputs->AddString(name);
    }
    inputs->SetCurSel(m_state.inputSelected);
    auto* outputs = Control<ui::ComboBox>(kPlayback);
    for (const std::string& name : m_state.outputs) {
        outputs->AddString(name);
    }
    outputs->SetCurSel(m_state.outputSelected);
    Control<ui::SpinCtrl>(kChannelSpin)->SetPos(m_state.channelPosition);
    // The edit field only displays the number; ReadControls takes the channel from the spin
    // control.
    SetDlgItemInt(kChannel, m_state.channelPosition);
    Control<ui::SliderCtrl>(kSensitivity)->SetPos(m_state.sensitivity);
    // Shown for what they hold; the capture library sets them, not the operator.
    for (int id : {kChannel, kChannelSpin, kSensitivity, kVolume, kApply, kLiveAudio}) {
        // ReadControls reads these controls even while they are disabled, so a test and OK work
        // with the values set above.
        EnableDlgItem(id, false);
    }
    EnableDlgItem(kProperties, !m_mixerProgram.empty());
    ShowState();
    return true;
}

// Changes in the lists are not tracked as they happen: after the third recording device is picked,
// inputSelected keeps its old value until this sets it to 2. It therefore has to run before
// DevicesForTest and ChoiceOnOk. The test phase, the status and storedCompression are left alone.
void CDlgSound::ReadControls() {
    m_state.inputSelected = Control<ui::ComboBox>(kRecording)->GetCurSel();
    m_state.outputSelected = Control<ui::ComboBox>(kPlayback)->GetCurSel();
    m_state.compressionSelected = Control<ui::ComboBox>(kCompression)->GetCurSel();
    m_state.liveAudio = IsDlgButtonChecked(kLiveAudio) == ui::BST_CHECKED;
    m_state.liveAudioVolume = Control<ui::SliderCtrl>(kVolume)->GetPos();
    m_state.channelPosition = Control<ui::SpinCtrl>(kChannelSpin)->GetPos();
    m_state.sensitivity = Control<ui::SliderCtrl>(kSensitivity)->GetPos();
}

// Call this after each change of the test phase or statusId, since nothing else refreshes the
// buttons and the text.
void CDlgSound::ShowState() {
    EnableDlgItem(kTest, m_state.TestEnabled());
    EnableDlgItem(ui::kIdOk, m_state.CanClose());
    EnableDlgItem(ui::kIdCancel, m_state.CanClose());
    SetDlgItemText(kStatus, StatusText(m_state.statusId));
    if (QWidget* status = GetDlgItem(kStatus)) {
        // repaint draws at once and does not wait for the event loop, so the new text shows even
        // if the thread stays busy afterwards.
        status->repaint();
    }
}

void CDlgSound::StartTest() {
    ReadControls();
    // Greyed before the sound manager is called; ShowState enables it again if the phase is still
    // Idle after the answer.
    EnableDlgItem(kTest, false);
    const TestDevices devices =
        DevicesForTest(m_state, m_soundMgr.GetInputDevices(), m_soundMgr.GetOutputDevices());
    // The viewer only plays a sound on the output device, so its input, channel and sensitivity
    // are not passed.
    const int result = m_viewer ? m_soundMgr.PlayTestSound(GetTargetId(), devices.output)
                                : m_soundMgr.StartSoundTest(GetTargetId(), devices.input, devices.output, 5,
                                                            devices.channel, m_state.sensitivity);
    TestStarted(m_state, result);
    ShowState();
}

bool CDlgSound::OnCommand(int id) {
    switch (id) {
    case kTest:
        // Checked again here so that a command arriving during a test cannot start a second one.
        if (m_state.TestEnabled()) {
            StartTest();
        }
        return true;
    case kProperties:
        if (!m_mixerProgram.empty()) {
            // A fixed argument list, no shell.
            QProcess::startDetached(QString::fromStdString(m_mixerProgram), {});
        }
        return true;
    case kApply:
        return true;
    default:
        return ui::Dialog::OnCommand(id);
    }
}

ui::LRESULT CDlgSound::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == WTM_SOUNDTESTPLAY) {
        TestPlaying(m_state);
        ShowState();
        return 0;
    }
    if (message == WTM_SOUNDTESTDONE) {
        if (!m_viewer) {
            // Position 1 stops channel 0. channelPosition cannot have changed since the start,
            // because ReadControls runs only from StartTest and OnOK, and both are barred during a
            // test. The viewer recorded nothing, so it has no capture to stop.
            m_soundMgr.StopCapture(m_state.channelPosition - 1);
        }
        TestDone(m_state);
        ShowState();
        return 0;
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

void CDlgSound::OnOK() {
    // The disabled button is not enough, as OK can also be reached without it.
    if (!m_state.CanClose()) {
        return;
    }
    ReadControls();
    const SoundChoice choice =
        ChoiceOnOk(m_state, m_soundMgr.GetInputDevices(), m_soundMgr.GetOutputDevices());
    WriteChoice(choice, m_settings, m_settingsKey);
    EndDialog(ui::IDOK);
}

// Nothing needs undoing: edits live in the controls and m_state, and m_settings is written only by
// OnOK.
void CDlgSound::OnCancel() {
    if (!m_state.CanClose()) {
        return;
    }
    EndDialog(ui::kIdCancel);
}
