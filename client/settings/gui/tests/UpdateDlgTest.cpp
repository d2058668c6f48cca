#include "client/audio/SoundDeviceTable.h"
#include "client/core/Settings.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/UpdateSignature.h"
#include "client/hostcomm/tests/UpdateServer.h"
#include "client/settings/gui/UpdateDlg.h"
#include "client/settings/gui/tests/SettingsGuiTestSupport.h"
#include "client/view/ViewSettings.h"
#include "platform/exec/SealedProgram.h"
#include "platform/file/FileSystem.h"
#include "platform/messages/MessageTarget.h"
#include "ui/ListBox.h"
#include "ui/ProgressCtrl.h"

#include <nettle/eddsa.h>

#include <fstream>
#include <sys/wait.h>

namespace {

using hostcomm_test::UpdateServer;

// Stands in for the main frame: hands the update client's notices to the
// dialog while it runs.
class FrameStandIn : public plat::MessageTarget {
public:
    FrameStandIn() { hostcomm::SetMainWndTarget(GetTargetId()); }
    ~FrameStandIn() override { hostcomm::SetMainWndTarget(plat::kNoTarget); }
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (dialog != nullptr && dialog->IsClientRunning()) {
            dialog->OnClientNotify(message, wParam, lParam);
        }
        return 0;
    }
    IUpdateClientDlg* dialog = nullptr;
};

struct Publisher {
    Publisher(uint8_t seed) {
        for (size_t i = 0; i < priv.size(); ++i) {
            priv[i] = static_cast<uint8_t>(seed + i);
        }
        ed25519_sha512_public_key(pub.data(), priv.data());
    }
    std::string PublicHex() const {
        static const char* digits = "0123456789abcdef";
        std::string hex;
        for (uint8_t b : pub) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        return hex;
    }
    std::vector<uint8_t> Sign(const std::string& program) const {
        std::vector<uint8_t> file(program.begin(), program.end());
        uint8_t signature[64];
        ed25519_sha512_sign(pub.data(), priv.data(), file.size(), file.data(), signature);
        file.insert(file.end(), signature, signature + 64);
        file.insert(file.end(), kUpdateSignatureTag.begin(), kUpdateSignatureTag.end());
        return file;
    }
    std::array<uint8_t, 32> priv{};
    std::array<uint8_t, 32> pub{};
};

class UpdateDlgTest : public SettingsGuiTest {
protected:
    void SetUp() override {
        SettingsGuiTest::SetUp();
        settings.Load(key, CSoundDeviceTable(), CSoundDeviceTable());
        // The test's own state folder (tests run side by side share KX_TEST_HOME).
        const std::string base = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "/tmp";
        std::filesystem::create_directories(base);
        files.versionList = base + "/KXVersions.txt";
        files.downloadFolder = base + "/state/Update";
        marker = base + "/installer-ran";
        RegSetString(key, "Update IP Address", "127.0.0.1");
    }
    CKXUpdateDlg::Services Services() {
        return {settings,
                key,
                files,
                host.Port(),
                "KXClient",
                5,
                4,
                3,
                [this](IUpdateClientDlg* d) { frame.dialog = d; },
                [this] { ++closed; },
                [this](std::span<const uint8_t> program) {
                    const pid_t child = plat::StartSealedProgram(program, "Update");
                    int status = 0;
                    return child > 0 && ::waitpid(child, &status, 0) == child;
                }};
    }
    // Connects, then downloads; true once the dialog is back to its start.
    bool Download(CKXUpdateDlg& dialog) {
        dialog.ClickButton(CKXUpdateDlg::kConnect);
        if (!ui::test::ProcessUntil([&] { return dialog.IsDlgItemEnabled(CKXUpdateDlg::kDownload); })) {
            for (const std::string& line : Lines(dialog, CKXUpdateDlg::kStatus)) {
                ADD_FAILURE() << line;
            }
            return false;
        }
        dialog.ClickButton(CKXUpdateDlg::kDownload);
        return ui::test::ProcessUntil([&] { return !dialog.IsClientRunning(); });
    }
    static std::vector<std::string> Lines(CKXUpdateDlg& dialog, int id) {
        std::vector<std::string> lines;
        auto* list = dialog.Control<ui::ListBox>(id);
        for (int i = 0; i < list->GetCount(); ++i) {
            lines.push_back(list->GetText(i));
        }
        return lines;
    }

    testhost::TestHost host;
    FrameStandIn frame;
    CViewSettings settings;
    UpdateFiles files;
    std::string marker;
    int closed = 0;
};

} // namespace

// Catches a list that shows versions not newer than the running one (or none
// at all), Download left disabled, an unsigned, damaged or foreign installer
// started, a signed one not started, and a program not closed after it.
TEST_F(UpdateDlgTest, DownloadsAndStartsOnlyASignedInstaller) {
    const Publisher publisher(1);
    const Publisher stranger(99);
    const std::string script = "#!/bin/sh\necho ran > '" + marker + "'\n";
    std::vector<uint8_t> flipped = publisher.Sign(script);
    flipped[3] ^= 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string key;
        bool started;
    } cases[] = {
        {"signed", publisher.Sign(script), publisher.PublicHex(), true},
        {"flipped byte", flipped, publisher.PublicHex(), false},
        {"other publisher", stranger.Sign(script), publisher.PublicHex(), false},
        {"no key", publisher.Sign(script), "", false},
        {"unsigned", std::vector<uint8_t>(script.begin(), script.end()), publisher.PublicHex(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        std::remove(marker.c_str());
        closed = 0;
        RegSetString(key, "UpdatePublisherKey", c.key);
        UpdateServer server(host, "5.44\r\n Faster playback\r\n 2 cameras more\r\n5.43\r\n Current\r\n", c.file);
        answer = ui::IDYES;
        CKXUpdateDlg dialog(Services());
        dialog.Create();
        EXPECT_EQ(dialog.GetDlgItemText(CKXUpdateDlg::kAccess), "127.0.0.1");
        ASSERT_TRUE(Download(dialog));
        EXPECT_EQ(Lines(dialog, CKXUpdateDlg::kVersions),
                  (std::vector<std::string>{"5.44", " Faster playback", " 2 cameras more"}));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0], "Update files now?");
        EXPECT_EQ(plat::FileExists(marker), c.started);
        EXPECT_EQ(closed, c.started ? 1 : 0);
        if (!c.started) {
            EXPECT_EQ(messages.back(),
                      "The downloaded file is not signed by the configured publisher; it was not started.");
        }
        host.CloseClient();
    }
    EXPECT_EQ(frame.dialog, nullptr);
}

// Catches "No" starting the installer or not naming where it is, and a list
// whose first version is the running one shown as an update.
TEST_F(UpdateDlgTest, NoAndAlreadyInstalled) {
    {
        UpdateServer server(host, "5.44\r\n", std::vector<uint8_t>(10, 1));
        answer = ui::IDNO;
        CKXUpdateDlg dialog(Services());
        dialog.Create();
        ASSERT_TRUE(Download(dialog));
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1], "To install upgrade later, run " + files.DownloadPath());
        EXPECT_FALSE(plat::FileExists(marker));
        host.CloseClient();
    }
    UpdateServer server(host, "5.43\r\n Current\r\n", std::vector<uint8_t>(10, 1));
    CKXUpdateDlg dialog(Services());
    dialog.Create();
    dialog.ClickButton(CKXUpdateDlg::kConnect);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !dialog.IsClientRunning(); }));
    const auto status = Lines(dialog, CKXUpdateDlg::kStatus);
    EXPECT_NE(std::find(status.begin(), status.end(), "The current version is already installed"), status.end());
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CKXUpdateDlg::kDownload));
    EXPECT_TRUE(Lines(dialog, CKXUpdateDlg::kVersions).empty());
    Grab(dialog, "auto-upgrade");
}

// Catches a dialog closed in the middle of a download that leaves its client
// running into a freed dialog (run under the sanitizers).
TEST_F(UpdateDlgTest, ClosingMidDownloadEndsTheClient) {
    UpdateServer server(host, "5.44\r\n", std::vector<uint8_t>(5000, 2));
    host.OnCommand(CMD_BLOCKNUMBER, [](testhost::TestHost&, const testhost::HostFrame&) {}); // the server stalls
    {
        CKXUpdateDlg dialog(Services());
        dialog.Create();
        dialog.ClickButton(CKXUpdateDlg::kConnect);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return dialog.IsDlgItemEnabled(CKXUpdateDlg::kDownload); }));
        dialog.ClickButton(CKXUpdateDlg::kDownload);
        ASSERT_TRUE(host.WaitForFrames(4, 20000));
        dialog.reject();
        EXPECT_FALSE(dialog.IsClientRunning());
    }
    EXPECT_EQ(frame.dialog, nullptr);
    ui::test::ProcessUntil([] { return false; }, 50);
}
