// Opening, keeping and losing the checkpoint session, against the emulated checkpoint
// (tools/checkpoint/rendezvous_server.py) on loopback, with the library's clock moved by hand.

#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/DispatcherMessageWrapper.h"
#include "nodara/tests/DispatcherTestSupport.h"
#include "nodara/tests/ManagerHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace nodaralib;
using nodaratest::Client;
using nodaratest::Rendezvous;
using nodaratest::StepClock;

namespace {

class ManagerSessionTest : public ::testing::Test {
protected:
    plat::ScopedTickOverride clock_{5'000'000};
    Rendezvous server_;
};

} // namespace

// Catches a session that does not open over either transport, or a password proof the server
// cannot verify (wrong key padding, vector or hex form).
TEST_F(ManagerSessionTest, OpensOverTcpAndUdpWithAVerifiedProof) {
    for (ConnectionType type : {ConnectionType::TCP, ConnectionType::UDP}) {
        SCOPED_TRACE(type == ConnectionType::TCP ? "TCP" : "UDP");
        Client client(server_.EndPoint());
        const auto started = std::chrono::steady_clock::now();
        client.Open(type);
        EXPECT_NE("", server_.peer.Expect(type == ConnectionType::TCP ? "word dddddddd" : "word cccccccc").text);
        const auto login = nodaratest::ScriptPeer::Words(server_.peer.Expect("login").text);
        ASSERT_EQ(3u, login.size());
        EXPECT_EQ("ok", login[2]);
        ASSERT_TRUE(client.WaitOpened());
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        std::printf("session open over %s: %lld us\n", type == ConnectionType::TCP ? "TCP" : "UDP",
                    static_cast<long long>(took.count()));
        EXPECT_EQ(ConnectionManagerStatus::Connected, client.manager->GetStatus());
        EXPECT_FALSE(client.manager->localPeer.id == Guid::Empty);
        // A second Open while connected is a misuse, with the text callers show.
        try {
            client.Open(type);
            ADD_FAILURE() << "no exception";
        } catch (const nodara_exception& e) {
            EXPECT_EQ(nodara_exception::SessionAlreadyOpening, e.code);
            EXPECT_NE(std::string(e.what()).find("You can not start 'open session' operation if session is already "
                                                  "establised or if already in session opening procedure!"),
                      std::string::npos);
        }
    }
}

// Catches an empty password still producing a proof (attribute 3), and a wrong password passing.
TEST_F(ManagerSessionTest, ProofIsAbsentWithoutPasswordAndWrongWithAnotherOne) {
    const struct {
        const char* password;
        const char* verdict;
    } cases[] = {{"", "none"}, {"not-the-one", "bad"}, {"s3cret", "ok"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        Client client(server_.EndPoint());
        client.Open(ConnectionType::TCP, c.password);
        const auto words = nodaratest::ScriptPeer::Words(server_.peer.Expect("login").text);
        ASSERT_EQ(3u, words.size());
        EXPECT_EQ(c.verdict, words[2]);
    }
}

// Catches the UDP port list being read case-sensitively, the first answering port not winning,
// and a TCP reply that is not exactly a token being taken as one.
TEST_F(ManagerSessionTest, UdpPortsFromCapitalTagsFirstAckedEchoWinsAndBadTcpReplyFallsBack) {
    server_.Set("echo-ignore " + std::to_string(server_.udp1));
    server_.Set("tcpreply extra");
    Client client(server_.EndPoint());
    client.Open(ConnectionType::TCP);
    EXPECT_NE("", server_.peer.Expect("word dddddddd").text);
    EXPECT_NE("", server_.peer.Expect("word cccccccc").text);
    ASSERT_TRUE(client.WaitOpened());
    EXPECT_EQ(server_.udp2, client.manager->CurrentCheckpoint().GetPort());
}

// Catches refusals reported with the wrong reason (or as success), and no reason at all when the
// server never answers the authentication.
TEST_F(ManagerSessionTest, RefusalsAndSilenceFailTheOpeningWithTheirReasons) {
    const struct {
        const char* command;
        SessionFailReason reason;
    } cases[] = {{"auth -5", SessionFailReason::API_VERSION_UNSUPPORTED},
                 {"auth 0 go-away", SessionFailReason::AUTHENTFICATION_FAILURE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        server_.Set(c.command);
        Client client(server_.EndPoint());
        client.Open(ConnectionType::UDP);
        ASSERT_TRUE(client.record.WaitFor([&] { return !client.record.opened.empty(); }));
        EXPECT_EQ(std::make_pair(false, c.reason), client.record.opened.back());
        EXPECT_EQ(std::vector<SessionFailReason>{c.reason}, client.record.openFailures);
        EXPECT_EQ(ConnectionManagerStatus::Down, client.manager->GetStatus());
    }
    server_.Set("auth 1");
    server_.Set("auth-silent on");
    Client client(server_.EndPoint());
    client.Open(ConnectionType::UDP);
    server_.peer.Expect("login");
    StepClock(clock_, 16000, 100);
    ASSERT_TRUE(client.record.WaitFor([&] { return !client.record.opened.empty(); }));
    EXPECT_EQ(std::make_pair(false, SessionFailReason::TIMEOUT_EXPIRED), client.record.opened.back());
}

// Catches the opening reading a checkpoint's reply without a size or time bound: a server that
// streams must end the opening once a frame's worth has come (not run the program out of memory),
// and one that trickles a byte at a time must end it when the read time-out has passed in all
// (not a read time-out per byte, which never comes).
TEST(ManagerOpeningTest, StreamingOrTricklingCheckpointFailsTheOpening) {
    const struct {
        const char* mode;
        std::vector<std::string> arguments;
        uint64_t clockStepMs;
    } cases[] = {{"stream", {"stream"}, 0}, {"trickle", {"trickle", "50"}, 13000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        plat::ScopedTickOverride clock(5'000'000);
        std::vector<std::string> command = {"python3", KX_HOSTILE_CHECKPOINT_SCRIPT};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        nodaratest::ScriptPeer server(command, [] { return uint64_t{0}; });
        const auto words = nodaratest::ScriptPeer::Words(server.Expect("port").text);
        ASSERT_EQ(2u, words.size());
        Client client(IPEndPoint("127.0.0.1", static_cast<uint16_t>(std::stoi(words[1]))));
        // The opening waits on the calling thread; the clock is moved from here meanwhile.
        std::thread opener([&] { client.Open(ConnectionType::UDP); });
        EXPECT_EQ("word CCCCCCCC", server.Expect("word").text);
        if (c.clockStepMs != 0) {
            // The reply's deadline was set before the request word went out.
            clock.Advance(c.clockStepMs);
        }
        const bool ended = client.record.WaitFor([&] { return !client.record.opened.empty(); });
        opener.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(std::make_pair(false, SessionFailReason::SERVER_UNREACHABLE), client.record.opened.back());
        EXPECT_EQ(ConnectionManagerStatus::Down, client.manager->GetStatus());
        const auto closed = nodaratest::ScriptPeer::Words(server.Expect("closed").text);
        ASSERT_EQ(2u, closed.size());
        EXPECT_LT(std::stoull(closed[1]), 64ull << 20) << "bytes the server got rid of";
    }
}

// Catches a redirect being ignored: the second authentication must go to the named checkpoint.
TEST_F(ManagerSessionTest, RedirectDuringAuthenticationAuthenticatesAtTheNamedCheckpoint) {
    server_.Set("auth-redirect " + std::to_string(server_.udp2) + " 77");
    Client client(server_.EndPoint());
    client.Open(ConnectionType::UDP);
    ASSERT_TRUE(client.WaitOpened());
    EXPECT_EQ(server_.udp2, client.manager->CurrentCheckpoint().GetPort());
    // The first login was answered with the redirect, the second at the named port.
    EXPECT_NE("", server_.peer.Expect("login 0").text);
    EXPECT_NE("", server_.peer.Expect("login 0 ok").text);
}

// Catches a missing keep-alive after 20 s of silence over UDP, and one sent too early.
TEST_F(ManagerSessionTest, UdpKeepAliveAfterTwentySecondsIdle) {
    Client client(server_.EndPoint());
    client.Open(ConnectionType::UDP);
    ASSERT_TRUE(client.WaitOpened());
    server_.peer.Settle();
    server_.peer.Take("");
    StepClock(clock_, 19000, 100);
    server_.peer.Settle();
    EXPECT_TRUE(server_.peer.Take("keepalive").empty());
    // Moved on well past 20 s: on a busy machine the session may have stamped its
    // last traffic a few clock steps late.
    StepClock(clock_, 2000, 100);
    EXPECT_NE("", server_.peer.Expect("keepalive", 3000).text);
}

// Catches CheckPointDown handled wrong: with an end point the session re-authenticates there at
// once; without one it goes Down and a lost TCP connection waits 6000 ms (not 50) to recover.
TEST_F(ManagerSessionTest, CheckPointDownAndLostTcpRecovery) {
    {
        Client client(server_.EndPoint());
        client.Open(ConnectionType::UDP);
        ASSERT_TRUE(client.WaitOpened());
        server_.peer.Expect("client 0");
        server_.peer.Command("down 0 " + std::to_string(server_.udp2) + " 5");
        EXPECT_NE("", server_.peer.Expect("login 1 ok").text);
        ASSERT_TRUE(client.record.WaitFor([&] { return client.record.opened.size() >= 1; }));
        EXPECT_TRUE(client.record.WaitFor([&] {
            return client.record.sessionDowns == 1 && client.record.statuses.back() == ConnectionManagerStatus::Connected;
        }));
        EXPECT_EQ(server_.udp2, client.manager->CurrentCheckpoint().GetPort());
    }
    Client client(server_.EndPoint());
    client.Open(ConnectionType::TCP);
    ASSERT_TRUE(client.WaitOpened());
    server_.peer.Settle();
    const auto slot = nodaratest::ScriptPeer::Words(server_.peer.Take("client").back().text).at(1);
    // A plain loss recovers after 50 ms.
    server_.peer.Command("closetcp " + slot);
    EXPECT_TRUE(client.record.WaitFor([&] { return client.record.sessionDowns == 1; }));
    StepClock(clock_, 100, 10);
    const auto word = server_.peer.Expect("word", 5000).text;
    EXPECT_NE("", word);
    EXPECT_NE("word cccccccc", word);
    const auto slot2 = nodaratest::ScriptPeer::Words(server_.peer.Expect("client").text).at(1);
    ASSERT_TRUE(client.record.WaitFor(
        [&] { return client.record.statuses.back() == ConnectionManagerStatus::Connected; }));
    // After "going down" without a successor, 6000 ms.
    server_.peer.Command("down " + slot2);
    EXPECT_TRUE(client.record.WaitFor([&] { return client.record.sessionDowns == 2; }));
    server_.peer.Command("closetcp " + slot2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    StepClock(clock_, 3000, 50);
    server_.peer.Settle();
    EXPECT_TRUE(server_.peer.Take("word").empty());
    StepClock(clock_, 3200, 50);
    EXPECT_NE("", server_.peer.Expect("word", 5000).text);
}

// Catches Close on a never-opened manager changing the status or failing.
TEST(ManagerLifecycle, CloseWithoutOpenLeavesStatusNone) {
    ConnectionManager manager(IPEndPoint("127.0.0.1", 9));
    manager.Close();
    EXPECT_EQ(ConnectionManagerStatus::None, manager.GetStatus());
    EXPECT_THROW(manager.SendInstantMessage(Guid::Empty, Guid::Empty, "x", 1, nullptr), nodara_exception);
    manager.Dispose();
    EXPECT_THROW(manager.GetStatus(), nodara_exception);
}
