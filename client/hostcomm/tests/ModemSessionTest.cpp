#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/ModemProtocol.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/SessionTestSupport.h"
#include "client/hostcomm/tests/TestSupport.h"
#include "client/hostcomm/tests/UpdateServer.h"
#include "client/hostcomm/UpdateSoftware.h"
#include "platform/file/FileSystem.h"
#include "platform/serial/SerialPort.h"
#include "tools/softmodem/SoftModem.h"

#include <gtest/gtest.h>

#include <filesystem>

using hostcomm_test::Hex;
using hostcomm_test::RecordingClient;
using hostcomm_test::SessionFixture;
using testhost::HostSession;
using testhost::SeenLogin;

namespace {

ModemTimings LineTimings() {
    ModemTimings t;
    t.dialPollMs = 20;
    t.redialPauseMs = 20;
    t.lineWatchMs = 5;
    t.closeSettleMs = 0;
    return t;
}

// A host on loopback reached through the software modem on a pseudo terminal,
// which the client opens as COM1 with the system's serial ports.
class ModemSession : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        modem = std::make_unique<softmodem::SoftModem>(
            softmodem::SoftModem::Options{"127.0.0.1", host.Port(), {"BUSY", "CONNECT 33600/ARQ"}});
        ASSERT_TRUE(modem->Start());
        support = std::make_unique<CLineModemSupport>(
            plat::MakeTerminalSerialBackend({modem->DevicePath()}), LineTimings());
        CModemSupport::Install(support.get());
    }
    void TearDown() override {
        session.reset();
        client.reset();
        SessionFixture::TearDown();
        CModemSupport::Install(nullptr);
        modem.reset();
    }

    std::unique_ptr<softmodem::SoftModem> modem;
    std::unique_ptr<CLineModemSupport> support;
    std::unique_ptr<RecordingClient> client;
};

} // namespace

// Catches a line that does not redial after busy, frames that do not cross a
// real terminal byte for byte in both directions (a host frame of L = 13
// arrives padded), and a second client let onto a port that is in use.
TEST_F(ModemSession, FramesCrossTheSoftwareModem) {
    client = std::make_unique<RecordingClient>(TRANSPORT_MODEM, "COM1");
    ASSERT_TRUE(client->Connect("5551234", 1, 0, false));
    ASSERT_TRUE(loop.RunUntil([&] { return client->connected.load(); }, 20000));
    EXPECT_EQ(modem->Commands(), (std::vector<std::string>{"ATDT5551234", "ATDT5551234"}));
    const std::vector<std::string> texts = client->StatusTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Wait for redial. Attempt 1."), texts.end());
    EXPECT_EQ(texts.back(), "CONNECT 33600");
    ASSERT_TRUE(host.WaitForClient(20000));

    RecordingClient second(TRANSPORT_MODEM, "COM1");
    EXPECT_FALSE(second.Connect("5551234", 0, 0, true));

    std::vector<uint8_t> body(12, 0x43);
    body[0] = CMD_BOOST;
    client->SendCmd(1, body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_TRUE(host.WaitForFrames(1, 20000));
    EXPECT_EQ(host.ReceivedFrames()[0].length, 14u);
    EXPECT_EQ(Hex(host.ReceivedFrames()[0].body), Hex(body) + " 00");

    std::vector<uint8_t> data(11, 0x44); // code + 11 bytes: L = 13 on the host's side
    ASSERT_TRUE(host.SendCommand(CMD_BOOST, data));
    ASSERT_TRUE(loop.RunUntil([&] { return !client->Packets().empty(); }, 20000));
    std::vector<uint8_t> expected(data.size() + 2, 0x44);
    expected.front() = CMD_BOOST;
    expected.back() = 0;
    EXPECT_EQ(Hex(client->Packets()[0].bytes), Hex(expected));
}

// Catches a session that cannot log in over a modem line: the host's
// version, the login and its answer all cross the software modem.
TEST_F(ModemSession, SessionLogsInOverTheModem) {
    HostSession hostSide(host, {.version = 5.52, .user = "operator", .password = "pa55word"});
    session = std::make_shared<CKXCommRemote>(TRANSPORT_MODEM, "COM1");
    SessionEntryOptions options;
    options.hostName = "Dial-up";
    session->SetEntryOptions(options);
    session->Start("5551234", 0, "operator", "pa55word", 0, kMjpg, 5000, 10, 1, false, 0);
    ASSERT_TRUE(loop.RunUntil([&] { return host.ConnectionCount() > 0; }, 20000));
    ASSERT_TRUE(host.WaitForClient(20000));
    ASSERT_TRUE(hostSide.SendHostVersion());
    SeenLogin login;
    ASSERT_TRUE(loop.RunUntil([&] { return hostSide.GetLogin(login); }, 20000));
    EXPECT_EQ(login.user, "operator");
    EXPECT_EQ(login.password, "pa55word");
    EXPECT_TRUE(loop.RunUntil([&] { return mainWindow.HasText("Host Software Ver. 5.52"); }, 20000));
}

namespace {

class CountingSink : public IUpdateSink {
public:
    void AddStatusLine(const std::string&) override {}
    void OnVersionList() override { ++versionLists; }
    void SetProgressRange(uint32_t) override {}
    void SetProgress(uint32_t) override {}
    void SetIndicatorA(bool) override {}
    void SetIndicatorB(bool) override {}
    std::atomic<int> versionLists{0};
};

} // namespace

// Catches an update that only works over TCP: the list and a file of several
// blocks (one of them padded on the line) cross the modem byte for byte.
TEST_F(ModemSession, UpdateDownloadsOverTheModem) {
    std::vector<uint8_t> file(1000);
    for (size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    hostcomm_test::UpdateServer server(host, "5.44\r\n", file);
    // The test's own state folder (tests run side by side share KX_TEST_HOME).
        const std::string base = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "/tmp";
        std::filesystem::create_directories(base);
    const UpdateFiles files{base + "/KXVersions.txt", base + "/state/Update"};
    auto sink = std::make_shared<CountingSink>();
    CUpdateSoftware client(TRANSPORT_MODEM, "COM1", sink, files);
    client.SetRequestedFileName("KXClient");
    ASSERT_TRUE(client.Start("5551234", 1));
    ASSERT_TRUE(loop.RunUntil([&] { return sink->versionLists.load() > 0; }, 20000));
    client.RequestFile();
    ASSERT_TRUE(loop.RunUntil([&] { return client.IsDownloaded(); }, 20000));
    std::vector<uint8_t> got;
    ASSERT_TRUE(plat::ReadFileBytes(files.DownloadPath(), plat::File::modeRead, 1 << 20, got));
    EXPECT_EQ(got, file);
    EXPECT_EQ(server.Requested(), (std::vector<uint32_t>{1, 2, 3}));
}
