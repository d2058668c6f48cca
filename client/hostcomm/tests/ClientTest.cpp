#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/HolePunch.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using hostcomm_test::FakeModemSupport;
using hostcomm_test::MainWindowSpy;
using hostcomm_test::RecordingClient;

namespace {

class ClientBase : public ::testing::Test {
protected:
    plat::MessageLoop loop;
    MainWindowSpy spy;
};

} // namespace

// Catches a client that never connected crashing on sends, or posting a
// disconnect for itself more than the once it must.
TEST_F(ClientBase, WithoutEngineSendsAreHarmlessAndDisconnectIsPosted) {
    RecordingClient client;
    const uint8_t body[] = {1, 2};
    client.SendInfoCmd(CInfoCmd(38));
    client.SendCmd(1, body, 2);
    client.SendRaw(body, 2);
    client.Close(nullptr);
    client.Close(nullptr);
    EXPECT_EQ(client.closingCalls.load(), 1);
    EXPECT_EQ(client.GetProtocol(), nullptr);

    client.OnConnectionClosed();
    loop.RunUntil([&] { return !spy.messages.empty(); }, 1000);
    ASSERT_EQ(spy.messages.size(), 1u);
    EXPECT_EQ(spy.messages[0].message, WTM_DISCONNECT);
    EXPECT_EQ(spy.messages[0].wParam, 0u);
    EXPECT_EQ(spy.messages[0].lParam, client.ClientParam());
}

// Catches a TCP start failure that is not reported when quiet, or shows texts
// when quiet. The transport cannot start on a thread without a message loop.
TEST_F(ClientBase, StartFailureStillPostsConnectFailedWhenQuiet) {
    struct Row {
        bool quiet;
        std::vector<std::string> texts;
    };
    for (const Row& row :
         {Row{false, {"Calling to server...", "Cannot establish connection. Try again."}}, Row{true, {}}}) {
        spy.messages.clear();
        RecordingClient client;
        bool started = true;
        std::thread([&] { started = client.Connect("127.0.0.1", 0, 6107, row.quiet); }).join();
        EXPECT_FALSE(started);
        EXPECT_EQ(client.StatusTexts(), row.texts) << row.quiet;
        ASSERT_TRUE(loop.RunUntil([&] { return spy.Has(WTM_CONNECTFAILED); }, 1000));
        EXPECT_EQ(spy.messages[0].lParam, client.ClientParam());

        // What the main view does on that message: the idle engine ends and reports it.
        client.OnConnectionClosed();
        ASSERT_TRUE(loop.RunUntil([&] { return spy.Has(WTM_DISCONNECT); }, 5000));
        EXPECT_TRUE(client.GetProtocol()->IsEnded());
        client.OnConnectionClosed(); // ended: nothing more
        loop.RunFor(20);
        EXPECT_EQ(spy.Codes(), (std::vector<plat::UINT>{WTM_CONNECTFAILED, WTM_DISCONNECT}));
    }
}

// Catches a modem port failure hidden by the quiet flag, or posted as a
// connect failure.
TEST_F(ClientBase, ModemPortFailureShowsTextEvenWhenQuiet) {
    {
        RecordingClient noModemSupport(TRANSPORT_MODEM, "COM1");
        EXPECT_FALSE(noModemSupport.Connect("5551234", 0, 0, true));
        EXPECT_EQ(noModemSupport.StatusTexts(), std::vector<std::string>{"Error opening communication port"});
    }
    FakeModemSupport support(false);
    RecordingClient client(TRANSPORT_MODEM, "COM1");
    EXPECT_FALSE(client.Connect("5551234", 2, 0, true));
    EXPECT_EQ(client.StatusTexts(), std::vector<std::string>{"Error opening communication port"});
    EXPECT_EQ(client.GetProtocol(), nullptr);
    loop.RunFor(20);
    EXPECT_TRUE(spy.messages.empty());
}

// Catches a redial count that does not reach the modem transport, or a
// negative one passed on.
TEST_F(ClientBase, ModemConnectHandsRedialLimitToNewEngine) {
    FakeModemSupport support(true);
    for (int redial : {3, -2}) {
        RecordingClient client(TRANSPORT_MODEM, "COM2");
        ASSERT_TRUE(client.Connect("5551234", redial, 0, false));
        ASSERT_NE(support.last, nullptr);
        EXPECT_EQ(support.last->redialLimit.load(), redial > 0 ? redial : 0);
        EXPECT_TRUE(client.GetProtocol()->IsModem());
    }
}

// Catches a peer-to-peer connect that also opens a TCP engine, or a client
// that does not know it is peer-to-peer.
TEST_F(ClientBase, PeerToPeerConnectStartsHolePunchOnly) {
    struct Manager : CPeerToPeerManager {
        std::unique_ptr<CKXHolePunch> StartHolePunch(CCommClient&, const std::string& id) override {
            peerId = id;
            return std::make_unique<CKXHolePunch>();
        }
        std::string peerId;
    } manager;
    RecordingClient client;
    EXPECT_FALSE(client.IsPeerToPeer());
    EXPECT_TRUE(client.Connect("HOST-42", 0, 6107, false, &manager));
    EXPECT_TRUE(client.IsPeerToPeer());
    EXPECT_EQ(manager.peerId, "HOST-42");
    EXPECT_EQ(client.GetProtocol(), nullptr);
    EXPECT_TRUE(client.StatusTexts().empty());
}
