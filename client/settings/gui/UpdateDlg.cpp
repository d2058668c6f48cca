/*
 * Runs an update session from connecting to starting the installer. OnConnect creates the client
 * in m_client, which reports through DialogSink; WindowProc turns the posted messages into list
 * lines, progress and lamps on the dialog's thread, while connection notices enter by
 * OnClientNotify. A newer version in the list enables Download. Once the line has ended after a
 * complete download, OnClientNotify destroys the client and calls RunInstaller, which checks the
 * file, asks the operator and starts it. A non-null m_client marks a session in progress, and
 * closing the dialog lets it go through ReleaseClient.
 */
#include "client/settings/gui/UpdateDlg.h"

#include "client/core/FileVersion.h"
#include "client/core/ModulePath.h"
#include "client/core/Settings.h"
#include "client/hostcomm/ClientReaper.h"
#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/UpdateSignature.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/view/ViewSettings.h"
#include "platform/crypto/Ed25519.h"
#include "platform/exec/SealedProgram.h"
#include "platform/file/FileSystem.h"
#include "platform/messages/MessageTarget.h"
#include "platform/sync/ThisThread.h"
#include "ui/Layout.h"
#include "ui/ListBox.h"
#include "ui/MessageBox.h"
#include "ui/ProgressCtrl.h"
#include "ui/Static.h"

#include <QCoreApplication>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace {

// DialogSink posts these and WindowProc handles them, so both must agree on the payload: the
// status line carries an owned std::string in lParam, range and progress a number in wParam, the
// indicators 1 or 0 in wParam, and the version list nothing.
constexpr ui::UINT kMsgStatusLine = 0x8000 + 0x4B0;
constexpr ui::UINT kMsgVersionList = 0x8000 + 0x4B1;
constexpr ui::UINT kMsgProgressRange = 0x8000 + 0x4B2;
constexpr ui::UINT kMsgProgress = 0x8000 + 0x4B3;
constexpr ui::UINT kMsgIndicatorA = 0x8000 + 0x4B4;
constexpr ui::UINT kMsgIndicatorB = 0x8000 + 0x4B5;

// Value names under the settings key. The first three are read in OnInitDialog and written in
// OnConnect, so renaming one loses what operators have stored; the publisher key is only read
// here.
constexpr const char* kSettingConnection = "Update Connection";
constexpr const char* kSettingAddress = "Update IP Address";
constexpr const char* kSettingPhone = "Update Phone";
constexpr const char* kSettingPublisherKey = "UpdatePublisherKey";
constexpr uint64_t kMaxInstallerBytes = CUpdateSoftware::kMaxFileBytes;

// The client's reports, posted to the dialog's thread by its target id.
class DialogSink final : public IUpdateSink {
public:
    explicit DialogSink(plat::TargetId target) : m_target(target) {}
    void AddStatusLine(const std::string& text) override {
        // The text travels as a heap copy that belongs to the message, because the caller's string
        // may be gone before the dialog's thread handles it.
        plat::PostOwned(m_target, kMsgStatusLine, std::make_unique<std::string>(text));
    }
    void OnVersionList() override { plat::PostMessage(m_target, kMsgVersionList); }
    void SetProgressRange(uint32_t upper) override { plat::PostMessage(m_target, kMsgProgressRange, upper); }
    void SetProgress(uint32_t position) override { plat::PostMessage(m_target, kMsgProgress, position); }
    void SetIndicatorA(bool on) override { plat::PostMessage(m_target, kMsgIndicatorA, on ? 1 : 0); }
    void SetIndicatorB(bool on) override { plat::PostMessage(m_target, kMsgIndicatorB, on ? 1 : 0); }

private:
    plat::TargetId m_target;
};

void ShowIndicator(ui::Static* indicator, bool on) {
    // The two states as small lamps: green on, grey off.
    indicator->setFixedSize(16, 16);
    indicator->setStyleSheet(on ? QStringLiteral("background:#20c020;border:1px solid #404040;")
                                : QStringLiteral("background:#909090;border:1px solid #404040;"));
    // The state is also kept as a property, so it can be read back without parsing the style
    // sheet.
    indicator->setProperty("on", on);
}

// Digits of a version line as the version check reads them: the sums wrap
// like the check's 32-bit numbers (defined, unlike a signed overflow), so a
// line of many digits gets the same answer in both.
bool NotNewer(const std::string& line, uint16_t major, uint16_t minor, uint16_t build) {
    // The number before the dot becomes the major version; all digits after it, whatever stands
    // between them, are joined into one number and compared with minor * 10 + build. For a running
    // 2.1 build 5 that is 15: "2.15" gives 15 and is not newer, "2.1.6" gives 16 and is.
    uint32_t m = 0;
    size_t i = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
        m = m * 10 + static_cast<uint32_t>(line[i] - '0');
        ++i;
    }
    if (i < line.size() && line[i] == '.') {
        ++i;
    }
    uint32_t n = 0;
    for (; i < line.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(line[i]))) {
            n = n * 10 + static_cast<uint32_t>(line[i] - '0');
        }
    }
    const auto listedMajor = static_cast<int32_t>(m);
    const auto listedMinor = static_cast<int32_t>(n);
    const int32_t running = minor * 10 + build;
    return listedMajor < major || (listedMajor == major && listedMinor <= running);
}

} // namespace

CKXUpdateDlg::CKXUpdateDlg(Services services, QWidget* parent)
    : ui::Dialog(kTemplate, parent), m_services(std::move(services)) {
    SetWindowText("Auto Upgrade");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);

    auto* connection = new ui::GridLayout;
    connection->Add(AddRadio(kModem, "Modem", true), 0, 0);
    connection->Add(AddRadio(kInternet, "Internet", false), 0, 1);
    connection->Add(AddStatic(0, "Access Number"), 1, 0);
    connection->Add(AddEdit(kAccess, 99), 1, 1, 1, 2);
    connection->SetColumnStretch(2, 1);
    ui::GroupBox* type = AddGroupBox(0, "Connection Type");
    ui::SetLayoutOf(type, connection);
    column->Add(type);

    auto* versions = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    versions->Add(AddListBox(kVersions));
    ui::GroupBox* versionGroup = AddGroupBox(0, "Version information");
    ui::SetLayoutOf(versionGroup, versions);
    column->Add(versionGroup, 1);

    auto* status = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    status->Add(AddListBox(kStatus));
    auto* lamps = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    lamps->Add(AddStatic(kIndicatorA, ""));
    lamps->Add(AddStatic(kIndicatorB, ""));
    lamps->AddStretch(1);
    status->AddLayout(lamps);
    ui::GroupBox* statusGroup = AddGroupBox(0, "Connection Status");
    ui::SetLayoutOf(statusGroup, status);
    column->Add(statusGroup, 1);

    auto* progress = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    progress->Add(AddProgress(kProgress));
    ui::GroupBox* progressGroup = AddGroupBox(0, "Download Progress");
    ui::SetLayoutOf(progressGroup, progress);
    column->Add(progressGroup);

    column->AddLayout(ui::ButtonRow({AddButton(kConnect, "Connect"), AddButton(kDownload, "Download"),
                                     AddButton(kDisconnect, "Disconnect"), AddButton(ui::kIdCancel, "Close")}));
    // Registration comes last: a routed notice may touch the lamps and buttons, which must exist
    // by then.
    if (m_services.registerDialog) {
        m_services.registerDialog(this);
    }
}

CKXUpdateDlg::~CKXUpdateDlg() {
    // The loop is not served here, so that no message is dispatched into a dialog already being
    // destroyed. A client still running goes to the reaper without a wait.
    ReleaseClient(false);
    if (m_services.registerDialog) {
        m_services.registerDialog(nullptr);
    }
}

bool CKXUpdateDlg::OnInitDialog() {
    m_internet = RegGetBool(m_services.settingsKey, kSettingConnection, true);
    // The address the operator used last, else the first update server the
    // view's settings name; nothing is contacted before Connect.
    m_address = RegGetString(m_services.settingsKey, kSettingAddress, "");
    if (m_address.empty()) {
        const ViewSettingsValues v = m_services.settings.Get();
        for (const std::string* server : {&v.PrimaryUpdateServer, &v.SecondaryUpdateServer, &v.ThirdUpdateServer}) {
            if (!server->empty() && *server != "0.0.0.0") {
                m_address = *server;
                break;
            }
        }
    }
    m_phone = RegGetString(m_services.settingsKey, kSettingPhone, "");
    CheckRadioButton(kModem, kInternet, m_internet ? kInternet : kModem);
    SetDlgItemText(kAccess, m_internet ? m_address : m_phone);
    SetButtons(Buttons::Start);
    SetIndicatorA(false);
    SetIndicatorB(false);
    return true;
}

// Start allows Connect, Close and the choice of line; Connecting allows only Disconnect;
// NewerVersion allows Disconnect and Download. Locking the radio buttons during a session keeps
// m_internet in step with the transport the client was created for.
void CKXUpdateDlg::SetButtons(Buttons state) {
    const bool start = state == Buttons::Start;
    EnableDlgItem(kConnect, start);
    EnableDlgItem(kDownload, state == Buttons::NewerVersion);
    EnableDlgItem(kDisconnect, !start);
    EnableDlgItem(ui::kIdCancel, start);
    EnableDlgItem(kModem, start);
    EnableDlgItem(kInternet, start);
}

bool CKXUpdateDlg::OnCommand(int id) {
    switch (id) {
    case kConnect:
        OnConnect();
        return true;
    case kDownload:
        if (m_client) {
            // Disabled before the request, so a second click cannot ask for the file again.
            EnableDlgItem(kDownload, false);
            m_client->RequestFile();
        }
        return true;
    case kDisconnect:
        if (m_client) {
            // This only asks for the end of the line. The client stays until its WTM_DISCONNECT
            // reaches OnClientNotify, which also resets the buttons.
            m_client->OnConnectionClosed();
        }
        return true;
    case kModem:
        OnModeChanged(false);
        return true;
    case kInternet:
        OnModeChanged(true);
        return true;
    default:
        return ui::Dialog::OnCommand(id);
    }
}

// Both kinds of line share one edit field. Its text is stored under the old mode before m_internet
// changes; the other way round, a phone number would be saved as the address.
void CKXUpdateDlg::OnModeChanged(bool internet) {
    if (internet == m_internet) {
        return;
    }
    (m_internet ? m_address : m_phone) = GetDlgItemText(kAccess);
    m_internet = internet;
    SetDlgItemText(kAccess, m_internet ? m_address : m_phone);
}

void CKXUpdateDlg::OnConnect() {
    if (m_client) {
        return;
    }
    Control<ui::ProgressCtrl>(kProgress)->SetPos(0);
    Control<ui::ListBox>(kVersions)->ResetContent();
    SetButtons(Buttons::Connecting);
    const std::string access = GetDlgItemText(kAccess);
    (m_internet ? m_address : m_phone) = access;
    // Saved before the attempt, so the entries are there next time even if this connection fails.
    RegSetBool(m_services.settingsKey, kSettingConnection, m_internet);
    RegSetString(m_services.settingsKey, kSettingAddress, m_address);
    RegSetString(m_services.settingsKey, kSettingPhone, m_phone);
    const ViewSettingsValues v = m_services.settings.Get();
    // The sink holds a target id and no dialog pointer, since a client handed to the reaper can
    // outlive this dialog.
    auto sink = std::make_shared<DialogSink>(GetTargetId());
    m_client = std::make_unique<CUpdateSoftware>(m_internet ? TRANSPORT_TCPIP : TRANSPORT_MODEM,
                                                 m_internet ? "" : v.ModemPort.c_str(), sink, m_services.files,
                                                 m_services.serverPort);
    m_client->SetRequestedFileName(m_services.programName);
    // The view's Retry setting applies to modem calls only; an Internet connection is started with
    // 0.
    m_client->Start(access, m_internet ? 0 : static_cast<int>(v.Retry));
}

ui::LRESULT CKXUpdateDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    switch (message) {
    case kMsgStatusLine: {
        // Takes back the string that DialogSink posted, so it is freed on every way out of this
        // case.
        std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
        AddStatusLine(*text);
        return 0;
    }
    case kMsgVersionList:
        OnVersionList();
        return 0;
    case kMsgProgressRange:
        Control<ui::ProgressCtrl>(kProgress)->SetRange(0, static_cast<int>(wParam));
        return 0;
    case kMsgProgress:
        Control<ui::ProgressCtrl>(kProgress)->SetPos(static_cast<int>(wParam));
        return 0;
    case kMsgIndicatorA:
        SetIndicatorA(wParam != 0);
        return 0;
    case kMsgIndicatorB:
        SetIndicatorB(wParam != 0);
        return 0;
    default:
        return ui::Dialog::WindowProc(message, wParam, lParam);
    }
}

void CKXUpdateDlg::AddStatusLine(const std::string& text) {
    auto* list = Control<ui::ListBox>(kStatus);
    list->AddString(text);
    // From the ninth line on the newest one is selected: with 9 lines that is index 8.
    if (list->GetCount() > 8) {
        list->SetCurSel(list->GetCount() - 1);
    }
}

void CKXUpdateDlg::OnVersionList() {
    auto* list = Control<ui::ListBox>(kVersions);
    list->ResetContent();
    // With nothing newer the session is closed at once, but the buttons stay as they are until the
    // client's WTM_DISCONNECT arrives.
    if (!IsNewerVersionListed(m_services.files.versionList, m_services.major, m_services.minor, m_services.build)) {
        AddStatusLine("The current version is already installed");
        if (m_client) {
            m_client->OnConnectionClosed();
        }
        return;
    }
    SetButtons(Buttons::NewerVersion);
    std::ifstream in(m_services.files.versionList);
    std::string line;
    while (std::getline(in, line)) {
        line.push_back('\n'); // the line as read with its end, whose last character is dropped
        // The first version that is not newer ends the display, which relies on the list running
        // from newest to oldest. Lines that do not start with a digit are never compared; they are
        // shown as text along with the versions around them.
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) &&
            NotNewer(line, m_services.major, m_services.minor, m_services.build)) {
            break;
        }
        line.pop_back();
        if (!line.empty()) {
            line.pop_back();
        }
        list->AddString(line);
    }
}

void CKXUpdateDlg::SetIndicatorA(bool on) {
    ShowIndicator(Control<ui::Static>(kIndicatorA), on);
}

void CKXUpdateDlg::SetIndicatorB(bool on) {
    ShowIndicator(Control<ui::Static>(kIndicatorB), on);
}

void CKXUpdateDlg::OnClientNotify(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == WTM_DISCONNECT) {
        // ClientParam ties a notice to its client. One left over from an earlier session does not
        // match and must not destroy the current client.
        if (!m_client || static_cast<plat::LPARAM>(m_client->ClientParam()) != lParam) {
            return;
        }
        // Read before the reset, as the answer goes with the client.
        const bool downloaded = m_client->IsDownloaded();
        m_client.reset(); // its worker has ended: it posted this
        SetButtons(Buttons::Start);
        if (downloaded) {
            RunInstaller();
        }
    } else if (message == WTM_CONNECTFAILED) {
        // No line stands: the client goes and the dialog is back at its start.
        if (m_client && static_cast<plat::LPARAM>(m_client->ClientParam()) == lParam) {
            ReleaseClient(false);
            SetButtons(Buttons::Start);
        }
    } else if (message == WTM_UPDATESTATE) {
        // Bit 0x100 selects the lamp, and each lamp has its own state bit: 0x1100 turns A on,
        // 0x100 turns A off, 0x10 turns B on and 0 turns B off.
        if ((wParam & 0x100) != 0) {
            SetIndicatorA((wParam & 0x1000) != 0);
        } else {
            SetIndicatorB((wParam & 0x10) != 0);
        }
    }
}

void CKXUpdateDlg::RunInstaller() {
    SetIndicatorA(false);
    SetIndicatorB(false);
    const std::string path = m_services.files.DownloadPath();
    // What runs is what was checked: the bytes are read once, checked before
    // the operator is asked anything, and started from memory.
    std::vector<uint8_t> file;
    const std::optional<plat::Ed25519PublicKey> key =
        plat::ParseEd25519PublicKey(RegGetString(m_services.settingsKey, kSettingPublisherKey, ""));
    CheckedUpdate update;
    // A key that is missing or does not parse, or a file that cannot be read within the size
    // limit, skips the check and leaves update as constructed. The refusal below therefore depends
    // on a fresh CheckedUpdate not being Verified.
    if (key && plat::ReadFileBytes(path, plat::File::modeRead, kMaxInstallerBytes + 4096, file)) {
        update = CheckUpdateFile(file, *key, m_services.programName,
                                 {m_services.major, m_services.minor, m_services.build, m_services.revision});
    }
    if (update.result != UpdateCheck::Verified) {
        // Nothing that failed the check stays where it could be run by hand.
        plat::DeleteFile(path);
        std::string text;
        switch (update.result) {
        case UpdateCheck::OtherProduct:
            text = "The downloaded file is an update of another program (" + update.product +
                   "); it was not started.";
            break;
        case UpdateCheck::NotNewer:
            text = "The downloaded file holds version " + update.version.Text() +
                   ", which is not newer than the running one; it was not started.";
            break;
        default:
            text = "The downloaded file is not signed by the configured publisher; it was not started.";
            break;
        }
        AddStatusLine(text);
        ui::MessageBox(this, text, "Update", ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    AddStatusLine("Signed update: " + update.product + " version " + update.version.Text());
    // Declining keeps the checked file on disk and the dialog open, and tells the operator where
    // the file is.
    if (ui::MessageBox(this, "Update files now?", "Update", ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) {
        char text[512];
        std::snprintf(text, sizeof text, "To install upgrade later, run %s", path.c_str());
        ui::MessageBox(this, text, "Update", ui::MB_OK | ui::MB_ICONINFORMATION);
        return;
    }
    // A startInstaller given in the services replaces the platform's starter; for the latter, only
    // a result above 0 counts as started.
    const bool started = m_services.startInstaller
                             ? m_services.startInstaller(update.installer)
                             : plat::StartSealedProgram(update.installer, "Update") > 0;
    if (!started) {
        ui::MessageBox(this, "The update could not be started.", "Update", ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    // The dialog ends before the program is told to close, and only after a successful start; a
    // failed one leaves it open. The result is kIdCancel, the same as for Close.
    EndDialog(ui::kIdCancel);
    if (m_services.closeApplication) {
        m_services.closeApplication();
    }
}

void CKXUpdateDlg::OnCancel() {
    ReleaseClient(true);
    EndDialog(ui::kIdCancel);
}

// The way to close through IUpdateClientDlg. The wait with a served loop has to happen here,
// because the destructor does not serve it.
void CKXUpdateDlg::DestroyWindow() {
    ReleaseClient(true);
    close();
}

void CKXUpdateDlg::ReleaseClient(bool serveLoop) {
    if (!m_client) {
        return;
    }
    m_client->OnConnectionClosed();
    // The line's end may need this thread's loop (the socket's notices come
    // here): it is served meanwhile, and the client's own WTM_DISCONNECT may
    // take it away during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
    // Each pass handles events for up to 10 ms and sleeps 1 ms, until the engine has ended, the
    // client is gone or kCloseWaitMs (5000 ms) has passed. The engine is fetched anew each time,
    // as an event may have destroyed the client that owned it.
    while (serveLoop && m_client && std::chrono::steady_clock::now() < deadline) {
        CCommProtocol* engine = m_client->GetProtocol();
        if (engine == nullptr || engine->IsEnded()) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        plat::Sleep(1);
    }
    if (!m_client) {
        return;
    }
    CCommProtocol* engine = m_client->GetProtocol();
    if (engine == nullptr || engine->IsEnded()) {
        m_client.reset();
    } else {
        // Still running: never freed under its worker.
        hostcomm::ReapClient(std::move(m_client));
    }
}

int RunUpdateDialog(QWidget* parent, CViewSettings& settings, const std::string& settingsKey,
                    std::function<void(IUpdateClientDlg*)> registerDialog, std::function<void()> closeApplication) {
    uint16_t major = 0, minor = 0, build = 0, revision = 0;
    GetFileVersion(major, minor, build, revision);
    // The values are positional and must follow the member order of Services: the {} leaves
    // startInstaller empty, so the platform's starter is used, and revision stands last, apart
    // from the other version numbers.
    CKXUpdateDlg::Services services{settings,
                                    settingsKey,
                                    DefaultUpdateFiles(),
                                    CUpdateSoftware::kUpdatePort,
                                    GetFileNameFromPath(GetModuleName()),
                                    major,
                                    minor,
                                    build,
                                    std::move(registerDialog),
                                    std::move(closeApplication),
                                    {},
                                    revision};
    CKXUpdateDlg dialog(std::move(services), parent);
    return dialog.DoModal();
}
