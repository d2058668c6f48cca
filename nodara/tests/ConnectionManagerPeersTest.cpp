// Two managers on one emulated checkpoint (tools/checkpoint/rendezvous_server.py): queries,
// instant messages and connections, with the library's clock moved by hand.

#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/DispatcherMessageWrapper.h"
#include "nodara/tests/DispatcherTestSupport.h"
#include "nodara/tests/ManagerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using namespace nodaralib;
using nodaratest::Client;
using nodaratest::FakeHandshake;
using nodaratest::Rendezvous;
using nodaratest::ScriptPeer;
using nodaratest::StepClock;

namespace {

class ManagerPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.peer.Started());
        a_.Open(ConnectionType::UDP);
        ASSERT_TRUE(a_.WaitOpened());
        b_.Open(ConnectionType::TCP);
        ASSERT_TRUE(b_.WaitOpened());
        server_.peer.Settle();
        server_.peer.Take("");
    }

    plat::ScopedTickOverride clock_{7'000'000};
    Rendezvous server_;
    Client a_{server_.EndPoint(), std::make_unique<FakeHandshake>(true)};
    Client b_{server_.EndPoint(), std::make_unique<FakeHandshake>(true)};
};

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

} // namespace

// Catches wrong fragment numbering or counts on the wire, and a received message that differs
// from the one sent (lost, doubled or misplaced fragments), in order and reversed, both ways.
TEST_F(ManagerPeersTest, InstantMessagesArriveEqualWhateverTheirSizeAndOrder) {
    const struct {
        size_t size;
        std::vector<std::string> values;
        bool reversed;
    } cases[] = {{0, {"im 00010001 0"}, false},
                 {2600, {"im 00020001 1300", "im 00020002 1300"}, false},
                 {2601, {"im 00030001 1300", "im 00030002 1300", "im 00030003 1"}, false},
                 {2601, {"im 00030001 1300", "im 00030002 1300", "im 00030003 1"}, true}};
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const auto data = Pattern(c.size);
        if (c.reversed) {
            server_.Set("imhold " + std::to_string(c.values.size()));
        }
        // A over UDP to B over TCP.
        a_.manager->SendInstantMessage(b_.manager->localPeer, data.data(), static_cast<int>(data.size()), 52, nullptr);
        ++expected;
        ASSERT_TRUE(b_.record.WaitFor([&] { return static_cast<int>(b_.record.ims.size()) == expected; }));
        // The UDP queue may send the fragments in any order.
        server_.peer.Settle();
        std::vector<std::string> seen;
        for (const auto& line : server_.peer.Take("im ")) {
            seen.push_back(line.text);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(c.values, seen);
        EXPECT_EQ(52, b_.record.ims.back().kind);
        EXPECT_EQ(data, b_.record.ims.back().data);
    }
    // And back, TCP to UDP.
    const auto data = Pattern(5000);
    b_.manager->SendInstantMessage(a_.manager->localPeer, data.data(), static_cast<int>(data.size()), 53, nullptr);
    ASSERT_TRUE(a_.record.WaitFor([&] { return a_.record.ims.size() == 1; }));
    EXPECT_EQ(data, a_.record.ims.back().data);
}

// Catches forged fragments (another count, a repeated number, numbers outside the count) changing
// the joined message or completing it early.
TEST_F(ManagerPeersTest, ForgedFragmentsChangeNothing) {
    for (const char* slot : {"0", "1"}) {
        SCOPED_TRACE(slot);
        Client& c = std::string(slot) == "0" ? a_ : b_;
        server_.peer.Command(std::string("forge ") + slot);
        ASSERT_TRUE(c.record.WaitFor([&] { return c.record.ims.size() == 1; }));
        std::vector<uint8_t> expected(1300, 'a');
        expected.insert(expected.end(), 5, 'b');
        EXPECT_EQ(expected, c.record.ims.back().data);
    }
}

// Catches one sender's never-finished fragmented messages (each announcing 65535 fragments) taking
// the room of real ones: a real fragmented message sent after the flood must still arrive.
TEST_F(ManagerPeersTest, FloodOfUnfinishedFragmentsLeavesRoomForRealMessages) {
    // Over TCP (the second client), so that every forged fragment arrives.
    server_.Set("imflood 1 100");
    std::vector<uint8_t> data(2601);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    a_.manager->SendInstantMessage(b_.manager->localPeer, data.data(), static_cast<int>(data.size()), 53, nullptr);
    ASSERT_TRUE(b_.record.WaitFor([&] { return b_.record.ims.size() == 1; }));
    EXPECT_EQ(data, b_.record.ims.back().data);
}

// Catches the page limit not being clamped, completion at the wrong count, and a query that
// got part of its results never ending (or ending without them).
TEST_F(ManagerPeersTest, QueryPagingAndExpiry) {
    const struct {
        int pageLimit;
        const char* sentLimit;
        const char* reply;
        int count;
        bool success;
        int total;
        uint64_t stepMs;
    } cases[] = {
        {0, "pageLimit=\"64\"", "queryreply 100 10 64", 64, true, 100, 0},
        {1000, "pageLimit=\"256\"", "queryreply 3 2 3", 3, true, 3, 0},
        {10, "pageLimit=\"10\"", "queryreply 30 3 6", 6, false, 30, 16600},
        {10, "pageLimit=\"10\"", "queryreply 0 1 0", 0, false, 0, 16600},
    };
    int ended = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        server_.Set(c.reply);
        a_.manager->Query("kind: 'host'", nullptr, 0, c.pageLimit);
        const auto query = server_.peer.Expect("query").text;
        EXPECT_NE(std::string::npos, query.find(c.sentLimit)) << query;
        EXPECT_NE(std::string::npos, query.find("ApplicationUID=\"66666666-7777-8888-9999-aaaaaaaaaaaa\"")) << query;
        server_.peer.Settle();
        if (c.stepMs != 0) {
            StepClock(clock_, 16000, 100);
            server_.peer.Settle(50);
            EXPECT_EQ(ended, static_cast<int>(a_.record.queries.size())) << "ended before 16500 ms";
            StepClock(clock_, c.stepMs - 16000, 100);
        }
        ++ended;
        ASSERT_TRUE(a_.record.WaitFor([&] { return static_cast<int>(a_.record.queries.size()) == ended; }));
        const auto& q = a_.record.queries.back();
        EXPECT_EQ(c.count, q.count);
        EXPECT_EQ(c.success, q.success);
        EXPECT_EQ(c.total, q.total);
    }
}

// Catches refusal codes mapped to the wrong reason or reported to only one of event and delegate.
TEST_F(ManagerPeersTest, RefusedConnectReachesEventAndDelegate) {
    const struct {
        int code;
        PeerConnectFailureReason reason;
    } cases[] = {{-4, PeerConnectFailureReason::REFUSED_BY_PEER},
                 {-2, PeerConnectFailureReason::PEER_NOT_FOUND},
                 {-6, PeerConnectFailureReason::OPERATION_FORBIDEN_ON_NETWORK},
                 {-9, PeerConnectFailureReason::UNKNOWN}};
    // The delegate runs after the event: both are waited for.
    std::vector<PeerConnectFailureReason> delegated;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        server_.Set("connectmode refuse " + std::to_string(c.code));
        auto* whenDone = new FunctionDelegate<Peer*, Guid*, Guid*, Guid*, bool, PeerConnectFailureReason>(
            [&](Peer* p, Guid*, Guid*, Guid*, bool ok, PeerConnectFailureReason reason) {
                EXPECT_EQ(nullptr, p);
                EXPECT_FALSE(ok);
                a_.record.Add([&] { delegated.push_back(reason); });
            },
            true);
        const size_t before = a_.record.connectFailures.size();
        a_.manager->Connect(b_.manager->localPeer, ConnectionType::TCP, IPEndPoint::ANY, whenDone);
        ASSERT_TRUE(a_.record.WaitFor(
            [&] { return a_.record.connectFailures.size() == before + 1 && delegated.size() == before + 1; }));
        std::lock_guard<std::mutex> lock(a_.record.mutex);
        EXPECT_EQ(c.reason, a_.record.connectFailures.back());
        EXPECT_EQ(c.reason, delegated.back());
    }
}

// Catches an approved connection not handing the handshake's socket to both sides, and a
// connect that is never answered not expiring at 16500 ms.
TEST_F(ManagerPeersTest, ApprovedConnectDeliversTheTunnelSocketAndSilentOneExpires) {
    server_.Set("connectmode approve");
    a_.manager->Connect(b_.manager->localPeer, ConnectionType::TCP, IPEndPoint::ANY, nullptr);
    EXPECT_NE("", server_.peer.Expect("acceptresponse 1").text);
    ASSERT_TRUE(a_.record.WaitFor([&] { return a_.record.tunnels.size() == 1; }));
    ASSERT_TRUE(b_.record.WaitFor([&] { return b_.record.incomingTunnels.size() == 1; }));
    for (int fd : {a_.record.tunnels[0], b_.record.incomingTunnels[0]}) {
        EXPECT_GT(fd, 0);
        EXPECT_EQ(1, ::write(fd, "x", 1));
        ::close(fd);
    }
    // A connect the server acknowledges but never answers ends at 16500 ms.
    server_.Set("connectmode silent");
    a_.manager->Connect(b_.manager->localPeer, ConnectionType::TCP, IPEndPoint::ANY, nullptr);
    server_.peer.Expect("connect");
    StepClock(clock_, 16000, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> lock(a_.record.mutex);
        EXPECT_TRUE(a_.record.connectFailures.empty());
    }
    StepClock(clock_, 600, 50);
    ASSERT_TRUE(a_.record.WaitFor([&] { return !a_.record.connectFailures.empty(); }));
    EXPECT_EQ(PeerConnectFailureReason::TIMEOUT_EXPIRED, a_.record.connectFailures.front());
}

// Catches a PeerAcceptRequest for another peer id being answered (or starting a handshake).
TEST_F(ManagerPeersTest, AcceptRequestForAnotherPeerIsIgnored) {
    server_.peer.Command("foreignaccept 1");
    server_.peer.Command("foreignaccept 0");
    server_.peer.Settle(400);
    EXPECT_TRUE(server_.peer.Take("acceptresponse").empty());
    EXPECT_TRUE(server_.peer.Take("got 128").empty());
}
