#include "nodara/base/config.h"
#include "nodara/handshake/HandshakeClient.h"
#include "nodara/handshake/HandshakeWorker.h"
#include "nodara/handshake/TunnelClient.h"
#include "nodara/tests/HandshakeTestSupport.h"

#include "platform/time/Tick.h"

#include <gtest/gtest.h>

#include <climits>
#include <future>
#include <set>

using namespace nodaralib;
using nodaratest::Bytes;
using nodaratest::LogCapture;
using nodaratest::LoopbackHandshakeServer;
using nodaratest::ManualHost;
using nodaratest::Wire;
using nodaratest::UdpPoint;
using nodaratest::Result;
using nodaratest::Request;
using nodaratest::LoopbackPeer;
using nodaratest::WaitFor;


// Catches a wrong acceptance rule, a lost overtaking step 3, wrong probe times, a failure
// reported late, twice or not at all, an instruction of a higher repeat not replacing the
// strategy, relay hellos that go on after a registration, and a completion that never comes.
TEST(HandshakeClientTest, ServerDrivenAttemptFromIntroductionToTunnel) {
    plat::ScopedTickOverride clock(1'000'000);
    LogCapture log;
    ManualHost host;
    LoopbackPeer(host.peer);
    LoopbackHandshakeServer server;
    UdpPoint probeTarget;
    UdpPoint relay;
    const Guid id = Guid::NewGuid();
    const Bytes idBytes = nodaratest::GuidBytes(id);
    Result result;
    HandshakeWorker worker(host);
    ASSERT_TRUE(worker.Start(Request(server.Port(), id), result.Done()));
    EXPECT_TRUE(worker.Exists(id));
    ASSERT_TRUE(server.Accept());

    auto intro = server.Next();
    ASSERT_TRUE(intro);
    EXPECT_EQ(Wire::ByteOf(*intro, 1), 1);
    EXPECT_EQ((*intro)[3], idBytes);
    EXPECT_EQ(Wire::ByteOf(*intro, 12), 2);
    EXPECT_EQ((*intro)[14].size(), 16u);
    EXPECT_TRUE(intro->count(2));

    const Wire step1 = Wire().Byte(1, 4).Add(3, idBytes).Byte(10, 1).Add(14, Bytes(16, 7));
    server.Send(step1);
    auto env = server.Next();
    ASSERT_TRUE(env);
    EXPECT_EQ(Wire::ByteOf(*env, 1), 2);
    EXPECT_EQ(Wire::ByteOf(*env, 10), 1);
    EXPECT_EQ(Wire::ByteOf(*env, 11), 0);
    const auto envPorts = Wire::PortsOf(*env);
    ASSERT_EQ(envPorts.size(), 6u);
    EXPECT_GE(envPorts[0], 15000);
    EXPECT_EQ(std::set<uint16_t>(envPorts.begin() + 1, envPorts.end()), std::set<uint16_t>{0});

    server.Send(step1);
    EXPECT_TRUE(WaitFor([&] { return log.Has("Message ignored! STEP:1,REPEAT:0"); }));

    // Step 3 overtakes its instruction: it is handled right after it.
    server.Send(Wire().Byte(1, 4).Add(3, idBytes).Byte(10, 3));
    SleepMs(50);
    EXPECT_TRUE(probeTarget.Drain().empty());
    server.Send(Wire().Byte(1, 4).Add(3, idBytes).Byte(5, OpenInternet).Byte(6, Passer).Address(7, "127.0.0.1")
                    .Ports({probeTarget.Port()}).Byte(10, 2));
    auto first = probeTarget.Drain(20000);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].size(), 24u);
    EXPECT_TRUE(std::equal(idBytes.begin(), idBytes.end(), first[0].begin()));
    EXPECT_EQ(first[0][16] | (first[0][17] << 8), probeTarget.Port());

    // Delayed probes at 500, 1500 and 3000 ms; the deadline ends the attempt at 5000 ms.
    ASSERT_TRUE(WaitFor([&] { return host.PendingDue().size() == 1; }));
    const uint64_t start = 1'000'000;
    std::vector<uint64_t> probeTimes;
    for (uint64_t t : {499, 500, 1499, 1500, 2999, 3000, 4999}) {
        clock.Set(start + t);
        host.RunDue();
        // The worker sends the probe after RunDue returns: room for a slow (checked) build.
        if (!probeTarget.Drain(250).empty()) {
            probeTimes.push_back(t);
        }
    }
    EXPECT_EQ(probeTimes, (std::vector<uint64_t>{500, 1500, 3000}));
    EXPECT_FALSE(server.Next(100)) << "no failure before the deadline";
    clock.Set(start + 5001);
    auto failure = server.Next(20000);
    ASSERT_TRUE(failure);
    EXPECT_EQ(Wire::ByteOf(*failure, 1), 3);
    EXPECT_EQ(Wire::ByteOf(*failure, 10), 254);
    host.RunDue();
    EXPECT_FALSE(server.Next(100)) << "one failure report only";

    // The next method (repeat 1) replaces the strategy: a relay hello goes out.
    const Wire relayInstruction = Wire().Byte(1, 4).Add(3, idBytes).Byte(5, Relay).Byte(6, Inviter)
                                      .Address(7, "127.0.0.1").Ports({relay.Port()}).Byte(10, 2).Byte(11, 1)
                                      .Add(13, {77, 0, 0, 0});
    server.Send(relayInstruction);
    auto hello = relay.Drain(20000);
    ASSERT_EQ(hello.size(), 1u);
    Bytes expectedHello = {77, 0, 0, 0};
    expectedHello.insert(expectedHello.end(), idBytes.begin(), idBytes.end());
    EXPECT_EQ(hello[0], expectedHello);
    server.Send(relayInstruction);
    EXPECT_TRUE(WaitFor([&] { return log.Has("Message ignored! STEP:2,REPEAT:1"); }));
    clock.Set(start + 5001 + 400);
    host.RunDue();
    EXPECT_EQ(relay.Drain(20000).size(), 1u) << "hellos every 400 ms while unanswered";
    EXPECT_TRUE(probeTarget.Drain().empty()) << "the replaced strategy sends nothing more";

    // Status 1: registered; hellos stop and the end message completes the tunnel.
    Bytes answer = idBytes;
    answer.insert(answer.end(), {1, 0, 0, 0, 0x39, 0x30, 0, 0});
    relay.ReplyToLast(answer);
    ASSERT_TRUE(WaitFor([&] { return log.Has("Response from relay received"); }));
    clock.Set(start + 5001 + 800);
    host.RunDue();
    EXPECT_TRUE(relay.Drain(100).empty());

    server.Send(Wire().Byte(1, 5).Add(3, idBytes).Ports({1, 2}).Byte(10, 254).Byte(11, 1));
    auto success = server.Next(20000);
    ASSERT_TRUE(success);
    EXPECT_EQ(Wire::ByteOf(*success, 1), 5);
    EXPECT_EQ(Wire::PortsOf(*success), (std::vector<uint16_t>{12345, relay.Port()}));
    clock.Set(start + 5001 + 900);
    host.RunDue();
    ASSERT_EQ(result.future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto [ok, remote] = result.future.get();
    EXPECT_TRUE(ok);
    EXPECT_GT(remote.socketHandle, 0);
    EXPECT_EQ(remote.publicEndPoint, IPEndPoint("127.0.0.1", relay.Port()));
    EXPECT_EQ(remote.triedMethods, (std::vector<uint32_t>{OpenInternet, Relay}));
    EXPECT_NE(remote.sessionKey, (std::array<uint8_t, 32>{}));
    EXPECT_TRUE(server.ClosedWithin(2000));
    ::close(remote.socketHandle);
}

// Catches a result that never comes when the handshake server cannot be reached.
TEST(HandshakeClientTest, UnreachableServerDeliversUnsuccessfulResult) {
    ManualHost host;
    LoopbackPeer(host.peer);
    uint16_t closedPort = 0;
    {
        LoopbackHandshakeServer gone;
        closedPort = gone.Port();
    }
    Result result;
    HandshakeWorker worker(host);
    ASSERT_TRUE(worker.Start(Request(closedPort, Guid::NewGuid()), result.Done()));
    ASSERT_EQ(result.future.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    auto [ok, remote] = result.future.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(remote.socketHandle, 0);
}

// Catches a wrong pick of observed ports or a wrong predicted port.
TEST(HandshakeClientTest, NatQueryTable) {
    struct Case {
        std::set<uint16_t> observed;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {{40000, 40002, 40010}, {777, 0, 40010, 40002, 40000, 40018}},
        {{5000, 5001}, {777, 0, 0, 5001, 5000, 0}},
        {{}, {777, 0, 0, 0, 0, 0}},
        {{1, 2, 3, 4, 9}, {777, 4, 3, 2, 1, 14}},
        {{100, 65000}, {777, 0, 0, 65000, 100, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HandshakeClient::NatQueryResult(777, c.observed), c.expected);
    }
}

// Catches an overflow of the absolute value of INT32_MIN or a port outside 15000..64999.
TEST(HandshakeClientTest, GoodBindPortStaysInRange) {
    const int32_t parts[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX};
    for (int32_t a : parts) {
        for (int32_t b : parts) {
            for (uint64_t now : {0ull, 2999ull, 123456789ull, ~0ull}) {
                const int port = HandshakeClient::GoodBindPort(a, now, b);
                EXPECT_GE(port, 15000);
                EXPECT_LE(port, 64999);
            }
        }
    }
    EXPECT_EQ(HandshakeClient::GoodBindPort(INT32_MIN, 0, INT32_MIN), static_cast<int>((2LL * 2147483648LL) % 50000) + 15000);
}

// Catches a tunnel check that passes a peer with another magic value, hangs on a silent one,
// or fails a good one; and a key that does not depend on both exchange parts.
TEST(HandshakeClientTest, MagicExchangeAndSessionKey) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    auto other = std::async(std::launch::async, [&] { return HandshakeClient::ExchangeMagicValue(pair[1]); });
    EXPECT_TRUE(HandshakeClient::ExchangeMagicValue(pair[0]));
    EXPECT_TRUE(other.get());
    ::close(pair[1]);
    EXPECT_FALSE(HandshakeClient::ExchangeMagicValue(pair[0], 20, 50)) << "a closed peer fails at once";
    ::close(pair[0]);

    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const uint8_t wrong[4] = {1, 2, 3, 4};
    ASSERT_EQ(::send(pair[1], wrong, 4, 0), 4);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(HandshakeClient::ExchangeMagicValue(pair[0], 20, 25));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(19 * 25));
    ::close(pair[0]);
    ::close(pair[1]);

    const Guid id = Guid::NewGuid();
    std::array<uint8_t, 16> a{};
    std::array<uint8_t, 16> r{};
    a[3] = 9;
    const auto k1 = HandshakeClient::SessionKey(id, a, r);
    r[12] = 1;
    const auto k2 = HandshakeClient::SessionKey(id, a, r);
    EXPECT_NE(k1, k2);
    EXPECT_EQ(k1[6], 9);
    EXPECT_EQ(k1[7], (9 + nodaratest::GuidBytes(id)[12]) % config::HANDSHAKE_BYTE_MODULUS);
    const auto own = HandshakeClient::OwnExchangePart(std::array<uint8_t, 16>{255, 0, 0, 0, 0, 0, 0, 0, 255});
    EXPECT_LT(own[0], config::HANDSHAKE_SMALL_MODULUS);
    EXPECT_LT(own[8], config::HANDSHAKE_SMALL_MODULUS);
}

namespace {

class BareStrategy : public TunnelClient {
public:
    using TunnelClient::TunnelClient;
};

} // namespace

// Catches a delayed failure reported at once, an immediate one not reported, or a send lock
// left held by a probe on no socket.
TEST(HandshakeClientTest, DelayedFailureOnlyMovesTheDeadline) {
    plat::ScopedTickOverride clock(2'000'000);
    ManualHost host;
    auto client = std::make_shared<HandshakeClient>(host, std::make_shared<HandshakeCompletions>(),
                                                    Request(1, Guid::NewGuid()), nullptr);
    std::lock_guard<std::recursive_mutex> lock(client->Lock());
    HandshakeMessage instruction;
    instruction.side = Passer;
    BareStrategy strategy(*client, instruction, client->CurrentRepeat());
    const uint64_t now = MonotonicMilisec();
    strategy.deadline = now + 5000;
    strategy.doFailure(300);
    EXPECT_EQ(strategy.deadline, now + 300);
    EXPECT_FALSE(strategy.expired);
    EXPECT_NE(client->CurrentStep(), 254);
    strategy.doFailure(0);
    EXPECT_TRUE(strategy.expired);
    EXPECT_EQ(client->CurrentStep(), 254);

    const uint8_t probe[24] = {};
    EXPECT_EQ(strategy.sendProbePacketTo(0, probe, 24, 255, IPEndPoint("127.0.0.1", 9)), -1);
    EXPECT_TRUE(strategy.sendLock.TryAcquire());
    strategy.sendLock.Release();
}
