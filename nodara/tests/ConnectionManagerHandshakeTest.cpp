// The connection manager with its own handshake client (no test starter) on the emulated
// checkpoint, which names a handshake server that does not answer.

#include "nodara/tests/ManagerHarness.h"

#include <gtest/gtest.h>

using namespace nodaralib;
using nodaratest::Client;
using nodaratest::Rendezvous;

// Catches a manager that does not start its own handshake client for an approved connection,
// or one whose failed handshake never reaches the application as HANDSHAKE_UNSUCCESSFUL.
TEST(ConnectionManagerHandshakeTest, ApprovedConnectRunsTheLibraryHandshake) {
    Rendezvous server;
    ASSERT_TRUE(server.peer.Started());
    Client a{server.EndPoint()};
    Client b{server.EndPoint()};
    a.Open(ConnectionType::UDP);
    ASSERT_TRUE(a.WaitOpened());
    b.Open(ConnectionType::TCP);
    ASSERT_TRUE(b.WaitOpened());
    server.peer.Settle();
    server.Set("connectmode approve");
    a.manager->Connect(b.manager->localPeer, ConnectionType::TCP, IPEndPoint::ANY, nullptr);
    EXPECT_NE("", server.peer.Expect("acceptresponse 1").text);
    ASSERT_TRUE(a.record.WaitFor([&] { return !a.record.connectFailures.empty(); }, 15000));
    EXPECT_EQ(PeerConnectFailureReason::HANDSHAKE_UNSUCCESSFUL, a.record.connectFailures.front());
    EXPECT_TRUE(a.record.tunnels.empty());
}
