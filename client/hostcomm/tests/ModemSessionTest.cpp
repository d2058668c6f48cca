#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/ModemProtocol.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/SessionTestSupport.h"
#include "client/hostcomm/tests/TestSupport.h"
#include "platform/serial/SerialPort.h"
#include "tools/softmodem/SoftModem.h"

#include <gtest/gtest.h>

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
