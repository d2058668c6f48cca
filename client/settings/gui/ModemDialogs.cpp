/*
 * Tests a port for a modem on a worker thread, and edits the modem settings that use such a port.
 * In the test dialog control passes from OnInitDialog to a delayed timer, then to the worker,
 * which posts its result back to WindowProc; m_testing blocks closing for that whole stretch. The
 * settings dialog fills its controls from the view's settings, reaches the test through the
 * testPort service, and writes everything back in OnOK. RunTestPortDialog runs the test dialog
 * modally and reduces it to whether a modem was found.
 */
#include "client/settings/gui/ModemDialogs.h"

#include "client/core/Settings.h"
#include "client/hostcomm/SerialLine.h"
#include "client/shell/AppGlobals.h"
#include "client/view/ViewGlobals.h"
#include "client/view/ViewSettings.h"
#include "platform/messages/MessageTarget.h"
#include "ui/ControlNotify.h"
#include "ui/ComboBox.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/SpinCtrl.h"
#include "ui/StringTable.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr ui::UINT kMsgTested = 0x8000 + 0x353; // the worker's result (wParam)

// Formats in two passes, the first only measuring. "Access to %s is denied." with COM2 measures
// 25, so 26 characters are allocated for the text and its terminator. The port is the one argument
// passed, so a format from the string table must consume no more than a single string.
std::string FormatPort(uint32_t id, const char* fallback, const std::string& port) {
    const std::string format = ui::Strings().GetFormat(id, fallback);
    const int n = std::snprintf(nullptr, 0, format.c_str(), port.c_str());
    if (n < 0) {
        return fallback;
    }
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), port.c_str());
    // Drops the terminator snprintf wrote, so the string's length matches its visible text.
    text.resize(static_cast<size_t>(n));
    return text;
}

} // namespace

// --- CTestPortDlg ---

CTestPortDlg::CTestPortDlg(std::string port, bool autoDetect, SerialLineFactory lines, QWidget* parent,
                           uint32_t startDelayMs)
    : ui::Dialog(kTemplate, parent), m_port(std::move(port)), m_autoDetect(autoDetect), m_lines(std::move(lines)),
      m_startDelayMs(startDelayMs) {
    SetWindowText("Test Modem Port");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    column->Add(AddStatic(kPort, "Testing Modem on COM2"));
    // This text stays up through the start delay and the test, until WindowProc replaces it with
    // the result.
    ui::Static* result = AddStatic(kResult, "Communicating with modem. Please wait ...");
    result->SetWordWrap(true);
    column->Add(result);
    column->AddLayout(ui::ButtonRow({AddButton(ui::kIdOk, "OK")}));
}

CTestPortDlg::~CTestPortDlg() {
    // Destroying a std::thread that is still joinable terminates the program, so a worker not yet
    // joined by WindowProc is waited for here.
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

std::string CTestPortDlg::ResultText(int result, const std::string& port) {
    switch (result) {
    case CSerialLine::kModemOk:
        return FormatPort(345, "Modem responded OK on %s.", port);
    case CSerialLine::kNoSuchPort:
        return FormatPort(346, "%s not found.", port);
    case CSerialLine::kAccessDenied:
        return FormatPort(347, "Access to %s is denied.", port);
    case CSerialLine::kAnswerWithoutOk:
        return FormatPort(348, "No modem connected to %s.", port);
    // Any code other than the four above is shown as a general communication error.
    default:
        return FormatPort(350, "Error communicating with %s", port);
    }
}

bool CTestPortDlg::OnInitDialog() {
    if (m_autoDetect) {
        SetWindowText(ui::Strings().GetFormat(351, "Auto Detect Modem"));
    }
    SetDlgItemText(kPort, FormatPort(352, "Test Modem on %s", m_port));
    EnableDlgItem(ui::kIdOk, false);
    // Set before the timer starts, so OK and Cancel are refused during the delay as well as during
    // the test itself.
    m_testing = true;
    SetTimer(kTimerStart, m_startDelayMs);
    return true;
}

void CTestPortDlg::OnTimer(ui::UINT timerId) {
    if (timerId != kTimerStart) {
        ui::Dialog::OnTimer(timerId);
        return;
    }
    // One test per dialog run: the timer stops at its first tick, and a tick that still finds an
    // unjoined worker is ignored. Assigning over a joinable thread would also terminate the
    // program.
    KillTimer(kTimerStart);
    if (m_worker.joinable()) {
        return;
    }
    m_modemFound = false;
    // The worker owns its port object and knows the dialog only by its
    // message target: a closed dialog drops the result.
    std::unique_ptr<CSerialLine> line = m_lines ? m_lines() : nullptr;
    const plat::TargetId target = GetTargetId();
    // Everything the thread needs is moved or copied into the lambda, and the dialog itself is not
    // captured. It is mutable because reset() changes the captured pointer.
    m_worker = std::thread([line = std::move(line), port = m_port, target]() mutable {
        // With no factory, or one that returns null, the port is reported as not found.
        const int result = line != nullptr ? line->TestModem(port.c_str()) : CSerialLine::kNoSuchPort;
        line.reset(); // the port is closed before the result shows
        plat::PostMessage(target, kMsgTested, static_cast<plat::WPARAM>(result));
    });
}

ui::LRESULT CTestPortDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message != kMsgTested) {
        return ui::Dialog::WindowProc(message, wParam, lParam);
    }
    // Posting the message is the worker's last step, so this join waits only for the thread to
    // wind down.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_testing = false;
    const int result = static_cast<int>(wParam);
    m_modemFound = result == CSerialLine::kModemOk;
    SetDlgItemText(kResult, ResultText(result, m_port));
    EnableDlgItem(ui::kIdOk, true);
    // Detection goes on to the next port without a click. The caller learns the outcome from
    // ModemFound(), not from the IDOK given here.
    if (m_autoDetect && !m_modemFound) {
        EndDialog(ui::IDOK);
    }
    return 0;
}

void CTestPortDlg::OnCancel() {
    if (!m_testing) {
        EndDialog(ui::kIdCancel);
    }
}

void CTestPortDlg::OnOK() {
    if (!m_testing) {
        EndDialog(ui::IDOK);
    }
}

bool RunTestPortDialog(QWidget* parent, const std::string& port, bool autoDetect, SerialLineFactory lines) {
    CTestPortDlg dialog(port, autoDetect, std::move(lines), parent);
    // The dialog's return code is ignored, since it can be IDOK with or without a modem.
    dialog.DoModal();
    return dialog.ModemFound();
}

// --- CRModemDlg ---

CRModemDlg::CRModemDlg(Services services, QWidget* parent)
    : ui::Dialog(kTemplate, parent), m_services(std::move(services)) {
    SetWindowText("Communication Settings");
    auto* grid = new ui::GridLayout;
    grid->Add(AddStatic(0, "Remote Name"), 0, 0);
    grid->Add(AddEdit(kRemoteName, 99), 0, 1, 1, 3);
    grid->Add(AddStatic(0, "Modem Port"), 1, 0);
    grid->Add(AddCombo(kPort), 1, 1);
    grid->Add(AddButton(kFind, "Find"), 1, 2);
    grid->Add(AddButton(kTest, "Test"), 1, 3);
    grid->Add(AddStatic(0, "Number of Retries"), 2, 0);
    // The limits 0 to 999 here and 5 to 6000 below are repeated in OnInitDialog, so change them
    // together.
    grid->Add(AddSpin(kRetry, 0, 999), 2, 1);
    grid->Add(AddStatic(0, "Redialing pause"), 3, 0);
    grid->Add(AddSpin(kReconnect, 5, 6000), 3, 1);
    grid->Add(AddStatic(0, "sec."), 3, 2);
    grid->Add(AddCheckBox(kHighAudio, "High Audio Host Transmission"), 4, 0, 1, 4);
    grid->SetColumnStretch(1, 1);
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    column->AddLayout(grid);
    column->AddLayout(ui::ButtonRow({AddButton(ui::kIdOk, "OK"), AddButton(ui::kIdCancel, "Cancel")}));
}

bool CRModemDlg::OnInitDialog() {
    const ViewSettingsValues values = m_services.settings.Get();
    SetDlgItemText(kRemoteName, values.RemoteName);
    auto* ports = Control<ui::ComboBox>(kPort);
    std::unique_ptr<CSerialLine> line = m_services.lines ? m_services.lines() : nullptr;
    // Without a line object the list of ports stays empty.
    const int count = line != nullptr ? line->EnumeratePorts() : 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = line->GetPortName(i);
        // The selection uses the position AddString returns instead of assuming it equals i.
        const int item = ports->AddString(name, static_cast<uint64_t>(i));
        if (name == values.ModemPort) {
            ports->SetCurSel(item);
        }
    }
    // With nothing stored, the last port is preselected: of three ports, item 2. A stored port
    // that is not listed gets no selection here, and OnOK then keeps the stored name unless the
    // user picks another.
    if (values.ModemPort.empty() && count > 0) {
        ports->SetCurSel(count - 1);
    }
    // Limited while still unsigned, so that a huge stored value cannot turn negative in the cast:
    // 4294967295 becomes 999. Likewise a pause of 2 becomes 5 and one of 9000 becomes 6000.
    Control<ui::SpinCtrl>(kRetry)->SetPos(static_cast<int>(std::min<uint32_t>(values.Retry, 999)));
    Control<ui::SpinCtrl>(kReconnect)->SetPos(static_cast<int>(std::clamp<uint32_t>(values.ReconnectTime, 5, 6000)));
    CheckDlgButton(kHighAudio, values.HighQualityAudioForHost ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    return true;
}

// An empty string means that no port is selected; Test then does nothing and OnOK leaves the
// stored port alone.
std::string CRModemDlg::SelectedPort() const {
    const auto* ports = Control<ui::ComboBox>(kPort);
    const int item = ports->GetCurSel();
    return item >= 0 ? ports->GetLBText(item) : std::string();
}

bool CRModemDlg::OnCommand(int id) {
    if (id == kTest) {
        const std::string port = SelectedPort();
        if (!port.empty() && m_services.testPort) {
            m_services.testPort(this, port, false);
        }
        return true;
    }
    if (id == kFind) {
        OnFind();
        return true;
    }
    return ui::Dialog::OnCommand(id);
}

void CRModemDlg::OnFind() {
    auto* ports = Control<ui::ComboBox>(kPort);
    // Ports are tried in list order, each in its own modal dialog, up to the first that answers.
    // With a modem on the second of three, the first dialog closes by itself, the second waits for
    // OK and the third port is not tried. If none answers, the selection is unchanged and the
    // message below appears.
    for (int i = 0; i < ports->GetCount(); ++i) {
        if (m_services.testPort && m_services.testPort(this, ports->GetLBText(i), true)) {
            ports->SetCurSel(i);
            return;
        }
    }
    ui::MessageBox(this,
                   ui::Strings().GetFormat(332, "Unable to detect modem.\nPlease check that modem is properly "
                                                "installed\nand no other application is using the modem."),
                   ui::Strings().GetFormat(339, "Auto detect modem"), ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

void CRModemDlg::OnOK() {
    const std::string remoteName = GetDlgItemText(kRemoteName);
    const std::string port = SelectedPort();
    const auto retry = static_cast<uint32_t>(Control<ui::SpinCtrl>(kRetry)->GetPos());
    const auto reconnect = static_cast<uint32_t>(Control<ui::SpinCtrl>(kReconnect)->GetPos());
    const bool highAudio = IsDlgButtonChecked(kHighAudio) == ui::BST_CHECKED;
    // The controls are read beforehand, so the change to the settings is a plain set of
    // assignments. It has to come before Save, which then stores the new values.
    m_services.settings.Modify([&](ViewSettingsValues& v) {
        v.RemoteName = remoteName;
        if (!port.empty()) {
            v.ModemPort = port; // kept when no port was chosen
        }
        v.Retry = retry;
        v.ReconnectTime = reconnect;
        v.HighQualityAudioForHost = highAudio;
    });
    // The view saves its values in one batch; the audio flag is one it only
    // reads, so it is written on its own.
    m_services.settings.Save(m_services.settingsKey);
    RegSetBool(m_services.settingsKey, "HighQualityAudioForHost", highAudio);
    // These globals hold their own copies of the name and retry count, so they are updated along
    // with the settings.
    g_strRemoteName = remoteName;
    g_nRetry = retry;
    EndDialog(ui::IDOK);
}
