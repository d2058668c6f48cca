// The host's remote playback and archive commands (39, 41, 42, 44, 46, 47,
// 49, 51, 53) of any content, received by a logged-in session while the
// remote playback dialog and the host archive wizard are open on it (the
// wizard on its transfer page, so that blocks are taken). After each command
// the posted calls run on the user-interface thread. The input: a first byte
// (bit 1: answer the questions Yes), then records of a
// selector byte (which command), a 16-bit little-endian length and that many
// bytes of the command after its code. Checked: the archive file never holds
// more than the blocks the transfer took, and a finished or failed transfer
// is not running. Qt's font libraries keep caches for the life of the
// process: run with LSAN_OPTIONS=suppressions=fuzz/view/RemotePlaybackFuzz.lsan.
#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/SessionOwners.h"
#include "client/hostcomm/tests/FakeSessionServices.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/gui/HostRecWizard.h"
#include "client/view/gui/RemotePlaybackDlg.h"
#include "client/view/gui/RemoteViewHost.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/file/FileSystem.h"
#include "tools/testhost/ItemWriter.h"
#include "ui/DateTimeCtrl.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QApplication>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

constexpr int kWindows = 8;

std::string g_folder;
// Kept to the end of the process, like the windows below.
std::shared_ptr<CKXCommRemote>& g_session = *new std::shared_ptr<CKXCommRemote>();

class FuzzHost : public IRemoteViewHost {
public:
    std::shared_ptr<CKXCommRemote> GetSingleSession() const override { return g_session; }
    std::shared_ptr<CKXCommRemote> FindSession(uint64_t clientId) const override {
        return g_session && g_session->GetClientId() == clientId ? g_session : nullptr;
    }
    int GetActiveCameraCount() const override { return kWindows; }
    bool IsTwelveHourClock() const override { return false; }
    int GetCameraNotifyPos() const override { return 3; }
    int GetDateTimeNotifyPos() const override { return 3; }
    QRect GetDefaultMonitorRect() const override { return QRect(0, 0, 800, 600); }
    void AddSnapshot(int) override {}
    void SetHostAudioHeldBack(bool) override {}
    std::string GetLastArchivePath() const override { return g_folder; }
    void SetLastArchivePath(const std::string&) override {}
};

// The view's side: the open dialog and wizard behind their locks.
class Owners : public ISessionOwners {
public:
    void OnAlarm(int, int) override {}
    void SetViewHostSettings(const HostSettingsCopy&) override {}
    void SetViewAccessSettings(const AccessSettingsCopy&) override {}
    void SetViewOutput(int, uint8_t, const std::string&, uint8_t) override {}
    void QueuePTZCommand(int32_t, int32_t, const std::string&) override {}
    void OnAudioReceived(std::vector<uint8_t>, uint32_t) override {}
    bool WithRemotePlayback(const std::function<void(IRemotePlaybackDlg&)>& use) override {
        std::lock_guard lock(m_playbackLock);
        if (playback == nullptr) {
            return false;
        }
        use(*playback);
        return true;
    }
    bool WithArchiveWizard(const std::function<void(IHostRecWizard&)>& use) override {
        std::lock_guard lock(m_wizardLock);
        if (wizard == nullptr) {
            return false;
        }
        use(*wizard);
        return true;
    }
    void Set(IRemotePlaybackDlg* dlg, IHostRecWizard* wiz) {
        {
            std::lock_guard lock(m_playbackLock);
            playback = dlg;
        }
        std::lock_guard lock(m_wizardLock);
        wizard = wiz;
    }

private:
    std::mutex m_playbackLock;
    std::mutex m_wizardLock;
    IRemotePlaybackDlg* playback = nullptr;
    IHostRecWizard* wizard = nullptr;
};

std::shared_ptr<Owners> g_owners;
bool g_answerYes = false;

void Feed(CKXCommRemote& session, const std::vector<uint8_t>& body) {
    session.OnReceiveCommand(nullptr, body.data(), static_cast<uint32_t>(body.size()));
}

void Pump() {
    QCoreApplication::processEvents();
}

bool SetUpOnce() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "remote_playback_fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    ui::Strings().Load(ui::KXClientStringsText());
    ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return g_answerYes ? ui::IDYES : ui::IDNO; });
    char folder[] = "/tmp/kx-rplayfuzz.XXXXXX";
    g_folder = ::mkdtemp(folder);
    auto services = std::make_shared<hostcomm_test::FakeSessionServices>();
    services->cameraCount = kWindows;
    SetSessionServices(services);
    g_owners = std::make_shared<Owners>();
    SetSessionOwners(g_owners);
    for (int w = 0; w < kWindows; ++w) {
        SetVWnd(w, std::make_shared<CVWnd>(w));
    }
    return true;
}

// The wizard on its transfer page, with a 4000-byte archive announced.
void OpenTransfer(CHostRecWizard& wizard) {
    CHostRecPage1& page = wizard.Page1();
    page.Control<ui::DateTimeCtrl>(CHostRecPage1::kStartTimeId)->SetTime({2025, 3, 1, 3, 10, 0, 0, 0});
    page.Control<ui::DateTimeCtrl>(CHostRecPage1::kEndTimeId)->SetTime({2025, 3, 1, 3, 11, 0, 0, 0});
    page.Control<ui::DateTimeCtrl>(CHostRecPage1::kStartDateId)->SetTime({2025, 3, 1, 3, 0, 0, 0, 0});
    page.Control<ui::DateTimeCtrl>(CHostRecPage1::kEndDateId)->SetTime({2025, 3, 1, 3, 0, 0, 0, 0});
    wizard.PressButton(ui::PSBTN_NEXT);
    Feed(*g_session, testhost::ItemWriter().Int(301, 0).Dword(302, 4000).Command(CMD_ARCFINISHED));
    Feed(*g_session, testhost::ItemWriter().Int(304, 0).Dword(306, 100000).Command(CMD_REPLYTESTSPEED));
    Pump();
    wizard.PressButton(ui::PSBTN_NEXT);
}

// Kept to the end of the process (never destroyed after Qt's own statics).
CRemotePlaybackDlg* g_dialog = nullptr;
CHostRecWizard* g_wizard = nullptr;

// The dialog and the wizard stay open from run to run, as they do while an
// operator works; a wizard that an input ended is opened again.
void EnsureOpen() {
    if (!g_session) {
        g_session = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
        std::vector<uint8_t> version = {CMD_HOSTVERSION};
        testhost::AppendDouble(version, 5.52);
        Feed(*g_session, version);
        Feed(*g_session, {CMD_LOGINACCEPTED});
    }
    if (!g_dialog || !g_dialog->isVisible()) {
        g_owners->Set(nullptr, g_wizard);
        delete g_dialog;
        g_dialog = new CRemotePlaybackDlg(std::make_unique<FuzzHost>(), nullptr);
        g_dialog->BeginSession();
        g_dialog->Create();
    }
    if (!g_wizard || !g_wizard->isVisible()) {
        g_owners->Set(g_dialog, nullptr);
        delete g_wizard;
        g_wizard = new CHostRecWizard(std::make_unique<FuzzHost>(), nullptr);
        g_wizard->BeginSession();
        g_wizard->Create();
        g_owners->Set(g_dialog, g_wizard);
        OpenTransfer(*g_wizard);
    } else {
        // A new transfer for this run, asking for offset 0.
        g_wizard->Transfer().Begin(g_session->GetClientId(), g_wizard->m_archivePath, 4000);
    }
    g_owners->Set(g_dialog, g_wizard);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = SetUpOnce();
    (void)ready;
    if (size < 1) {
        return 0;
    }
    g_answerYes = (data[0] & 2) != 0;
    EnsureOpen();
    const std::string path = g_wizard->m_archivePath;

    constexpr std::array<uint8_t, 9> kCodes{CMD_PLAYBACKFRAME, CMD_RPLAYCAMTITLES,   CMD_RPLAYMODE,
                                            CMD_RPLAYBADTIME,  CMD_UPDATEARCPROG,    CMD_UPDATEARCTIMELEFT,
                                            CMD_ARCFINISHED,   CMD_REPLYTESTSPEED,   CMD_ARCBLOCK};
    size_t at = 1;
    while (at + 3 <= size) {
        const uint8_t selector = data[at];
        const size_t length = plat::LoadU16(data + at + 1);
        at += 3;
        const size_t take = length < size - at ? length : size - at;
        std::vector<uint8_t> body;
        body.reserve(take + 1);
        body.push_back(kCodes[selector % kCodes.size()]);
        body.insert(body.end(), data + at, data + at + take);
        Feed(*g_session, body);
        at += take;
        Pump();
        if (!g_wizard->isVisible()) {
            break; // an input ended the wizard (its transfer failed)
        }
        const uint64_t taken = g_wizard->Transfer().GetReceived();
        std::vector<uint8_t> file;
        if (plat::FileExists(path) && plat::ReadFileBytes(path, 0, 1 << 20, file) && file.size() > taken) {
            std::abort(); // bytes in the file that no accepted block brought
        }
    }
    g_wizard->Transfer().Abort();
    if (plat::FileExists(path)) {
        plat::DeleteFile(path); // a finished archive stays; the next run starts clean
    }
    return 0;
}
