#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using hostcomm_test::FakeModemSupport;
using hostcomm_test::Hex;
using hostcomm_test::MainWindowSpy;
using hostcomm_test::RecordingClient;

namespace {

class ModemEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.Connect("5551234", 0, 0, false));
        media = support.last;
        ASSERT_NE(media, nullptr);
    }

    plat::MessageLoop loop;
    MainWindowSpy spy;
    FakeModemSupport support;
    RecordingClient client{TRANSPORT_MODEM, "COM1"};
    hostcomm_test::FakeModemMedia* media = nullptr;
};

} // namespace

// Catches modem packets sent without the pad rule, raw data sent on a modem
// line, and commands queued closer together than the line allows.
TEST_F(ModemEngine, PadsCommandsDropsRawAndSpacesQueueCalls) {
    std::vector<uint8_t> body(12, 0x41); // L = 13
    body[0] = CMD_BOOST;
    const auto start = std::chrono::steady_clock::now();
    client.SendCmd(1, body.data(), static_cast<uint32_t>(body.size()));
    client.SendInfoCmd(CInfoCmd(CMD_TESTCONNECTION));
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(spent, std::chrono::milliseconds(200));
    client.SendRaw(body.data(), 4);

    ASSERT_TRUE(loop.RunUntil([&] { return media->Sent().size() >= 2; }, 5000));
    loop.RunFor(50);
    const auto sent = media->Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Hex(sent[0]), "0E 00 00 00 01 " + Hex(body) + " 00");
    EXPECT_EQ(Hex(sent[1]), "03 00 00 00 01 26 00");
    EXPECT_EQ(client.GetProtocol()->GetSendQueueSize(), 0u);
}

// Catches a keep-alive on a modem line, and a modem close that does not stop
// the dial, end the worker, or reports the TCP kind.
TEST_F(ModemEngine, IdleLineGetsNoKeepAliveAndCloseReportsKindOne) {
    loop.RunFor(5500);
    EXPECT_TRUE(media->Sent().empty());
    EXPECT_EQ(client.GetProtocol()->GetSendQueueSize(), 0u);

    client.Close(client.GetProtocol());
    ASSERT_TRUE(loop.RunUntil([&] { return spy.Has(WTM_DISCONNECT); }, 5000));
    EXPECT_TRUE(media->dialStopped.load());
    EXPECT_TRUE(client.GetProtocol()->GetLineCloseEvent().IsSet());
    EXPECT_EQ(spy.messages[0].wParam, 1u);
    EXPECT_EQ(spy.messages[0].lParam, client.ClientParam());
}
