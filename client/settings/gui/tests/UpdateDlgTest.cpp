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
#include <nettle/sha2.h>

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

// Writes signed update files from their documented layout: installer,
// manifest, u32 manifest length, signature of the manifest, "KXUPSIG2".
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
    static void Le(std::vector<uint8_t>& out, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    static std::vector<uint8_t> Manifest(const std::string& program, const std::string& product,
                                         std::array<uint16_t, 4> version) {
        const std::string domain = "KX-UPDATE-MANIFEST-1";
        std::vector<uint8_t> manifest(domain.begin(), domain.end());
        Le(manifest, product.size(), 2);
        manifest.insert(manifest.end(), product.begin(), product.end());
        for (uint16_t part : version) {
            Le(manifest, part, 2);
        }
        Le(manifest, program.size(), 8);
        uint8_t digest[SHA256_DIGEST_SIZE];
        sha256_ctx ctx;
        sha256_init(&ctx);
        sha256_update(&ctx, program.size(), reinterpret_cast<const uint8_t*>(program.data()));
        sha256_digest(&ctx, sizeof digest, digest);
        manifest.insert(manifest.end(), digest, digest + sizeof digest);
        return manifest;
    }
    static std::vector<uint8_t> Pack(const std::string& program, const std::vector<uint8_t>& manifest,
                                     const uint8_t* signature) {
        std::vector<uint8_t> file(program.begin(), program.end());
        file.insert(file.end(), manifest.begin(), manifest.end());
        Le(file, manifest.size(), 4);
        file.insert(file.end(), signature, signature + 64);
        const std::string tag = "KXUPSIG2";
        file.insert(file.end(), tag.begin(), tag.end());
        return file;
    }
    std::vector<uint8_t> Sign(const std::string& program, std::array<uint16_t, 4> version = {5, 4, 4, 0},
                              const std::string& product = "KXClient") const {
        const std::vector<uint8_t> manifest = Manifest(program, product, version);
        uint8_t signature[64];
        ed25519_sha512_sign(pub.data(), priv.data(), manifest.size(), manifest.data(), signature);
        return Pack(program, manifest, signature);
    }
    // The first form: a signature of the installer's bytes alone.
    std::vector<uint8_t> SignBytesOnly(const std::string& program) const {
        std::vector<uint8_t> file(program.begin(), program.end());
        uint8_t signature[64];
        ed25519_sha512_sign(pub.data(), priv.data(), file.size(), file.data(), signature);
        file.insert(file.end(), signature, signature + 64);
        const std::string tag = "KXUPSIG1";
        file.insert(file.end(), tag.begin(), tag.end());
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
// at all), Download left disabled, an installer started that is unsigned,
// damaged, another publisher's, signed under a key of small order, signed in
// the old bytes-only form, for another program, or not newer than the running
// version (an older signed installer passed off as the update), a signed one
// not started, and a program not closed after it.
TEST_F(UpdateDlgTest, DownloadsAndStartsOnlyASignedNewerInstaller) {
    const Publisher publisher(1);
    const Publisher stranger(99);
    const std::string script = "#!/bin/sh\necho ran > '" + marker + "'\n";
    std::vector<uint8_t> flipped = publisher.Sign(script);
    flipped[3] ^= 1;
    const uint8_t forged[64] = {1}; // R = the neutral point, S = 0
    const std::string unsigned_ = "The downloaded file is not signed by the configured publisher; it was not started.";
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string key;
        std::string refusal; // empty: started
    } cases[] = {
        {"signed, newer", publisher.Sign(script), publisher.PublicHex(), ""},
        {"signed, newer revision", publisher.Sign(script, {5, 4, 3, 1}), publisher.PublicHex(), ""},
        {"flipped byte", flipped, publisher.PublicHex(), unsigned_},
        {"other publisher", stranger.Sign(script), publisher.PublicHex(), unsigned_},
        {"no key", publisher.Sign(script), "", unsigned_},
        {"unsigned", std::vector<uint8_t>(script.begin(), script.end()), publisher.PublicHex(), unsigned_},
        {"bytes-only signature", publisher.SignBytesOnly(script), publisher.PublicHex(), unsigned_},
        {"small-order key", Publisher::Pack(script, Publisher::Manifest(script, "KXClient", {9, 9, 9, 9}), forged),
         "01" + std::string(62, '0'), unsigned_},
        {"older signed installer", publisher.Sign(script, {5, 4, 2, 9}), publisher.PublicHex(),
         "The downloaded file holds version 5.4.2.9, which is not newer than the running one; it was not started."},
        {"the running version", publisher.Sign(script, {5, 4, 3, 0}), publisher.PublicHex(),
         "The downloaded file holds version 5.4.3.0, which is not newer than the running one; it was not started."},
        {"other program", publisher.Sign(script, {6, 0, 0, 0}, "KXViewer"), publisher.PublicHex(),
         "The downloaded file is an update of another program (KXViewer); it was not started."},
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
        const bool started = c.refusal.empty();
        // The operator is asked only about a file that passed the check.
        EXPECT_EQ(messages, std::vector<std::string>{started ? "Update files now?" : c.refusal});
        EXPECT_EQ(plat::FileExists(marker), started);
        EXPECT_EQ(closed, started ? 1 : 0);
        const auto status = Lines(dialog, CKXUpdateDlg::kStatus);
        if (started) {
            EXPECT_NE(std::find_if(status.begin(), status.end(),
                                   [](const std::string& line) {
                                       return line.rfind("Signed update: KXClient version 5.4.", 0) == 0;
                                   }),
                      status.end());
        } else {
            EXPECT_FALSE(plat::FileExists(files.DownloadPath())); // nothing left to run by hand
        }
        host.CloseClient();
    }
    EXPECT_EQ(frame.dialog, nullptr);
}

// Catches "No" starting the installer or not naming where it is, a file named
// to be run by hand before it passed the check, and a list whose first
// version is the running one shown as an update.
TEST_F(UpdateDlgTest, NoAndAlreadyInstalled) {
    const Publisher publisher(1);
    RegSetString(key, "UpdatePublisherKey", publisher.PublicHex());
    struct Case {
        std::vector<uint8_t> file;
        std::vector<std::string> messages;
    } cases[] = {
        {publisher.Sign("#!/bin/sh\nexit 0\n"), {"Update files now?", "To install upgrade later, run " + files.DownloadPath()}},
        {std::vector<uint8_t>(10, 1),
         {"The downloaded file is not signed by the configured publisher; it was not started."}},
    };
    for (const Case& c : cases) {
        messages.clear();
        UpdateServer server(host, "5.44\r\n", c.file);
        answer = ui::IDNO;
        CKXUpdateDlg dialog(Services());
        dialog.Create();
        ASSERT_TRUE(Download(dialog));
        EXPECT_EQ(messages, c.messages);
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

// Catches a version line of many digits read through a signed overflow
// (undefined; the asan preset stops on it), or read otherwise than the
// version check reads it (2^32 + 5 wraps to 5 there).
TEST_F(UpdateDlgTest, LongVersionNumbersAreListed) {
    UpdateServer server(host, "4294967301.44\r\n Wrapped\r\n5.43\r\n", std::vector<uint8_t>(10, 1));
    CKXUpdateDlg dialog(Services());
    dialog.Create();
    dialog.ClickButton(CKXUpdateDlg::kConnect);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return dialog.IsDlgItemEnabled(CKXUpdateDlg::kDownload); }));
    EXPECT_EQ(Lines(dialog, CKXUpdateDlg::kVersions),
              (std::vector<std::string>{"4294967301.44", " Wrapped"}));
    dialog.ClickButton(CKXUpdateDlg::kDisconnect);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !dialog.IsClientRunning(); }));
    host.CloseClient();
}

// Catches the dialog left in its connecting state after "Failed to connect."
// (Connect and Close disabled until Disconnect).
TEST_F(UpdateDlgTest, AFailedConnectReturnsToTheStart) {
    CKXUpdateDlg::Services services = Services();
    {
        testhost::TestHost gone; // a loopback port that nobody listens on any more
        services.serverPort = gone.Port();
    }
    CKXUpdateDlg dialog(std::move(services));
    dialog.Create();
    dialog.ClickButton(CKXUpdateDlg::kConnect);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !dialog.IsClientRunning(); }));
    const auto status = Lines(dialog, CKXUpdateDlg::kStatus);
    EXPECT_NE(std::find(status.begin(), status.end(), "Failed to connect."), status.end());
    EXPECT_TRUE(dialog.IsDlgItemEnabled(CKXUpdateDlg::kConnect));
    EXPECT_TRUE(dialog.IsDlgItemEnabled(ui::kIdCancel));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CKXUpdateDlg::kDisconnect));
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
