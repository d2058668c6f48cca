#include "nodara/base/config.h"
#include "nodara/handshake/HandshakeWorker.h"
#include "nodara/handshake/TunnelClient.h"
#include "nodara/tests/HandshakeTestSupport.h"

#include "platform/time/Tick.h"

#include <gtest/gtest.h>

using namespace nodaralib;
using nodaratest::Bytes;
using nodaratest::LogCapture;
using nodaratest::LoopbackHandshakeServer;
using nodaratest::ThreadHost;
using nodaratest::UdpPoint;
using nodaratest::Wire;

namespace {

// Introduction, environment report and the instruction: returns the client's operating port.
uint16_t Instruct(LoopbackHandshakeServer& server, const Bytes& id, const Wire& instruction) {
    if (!server.Accept() || !server.Next()) {
        return 0;
    }
    server.Send(Wire().Byte(1, 4).Add(3, id).Byte(10, 1).Add(14, Bytes(16, 3)));
    auto env = server.Next();
    if (!env || Wire::PortsOf(*env).empty()) {
        return 0;
    }
    server.Send(instruction);
    return Wire::PortsOf(*env)[0];
}

int TcpConnect(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = IPEndPoint("127.0.0.1", port).get_sockaddr_in();
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

Bytes Probe(const Bytes& id, uint32_t p1, uint32_t p2) {
    Bytes out = id;
    for (uint32_t v : {p1, p2}) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    return out;
}

} // namespace

// Catches an inviter that takes a probe of another handshake, answers with the wrong ports, or
// never reports its success.
TEST(HandshakeStrategyTest, UdpInviterIgnoresForeignProbes) {
    ThreadHost host;
    nodaratest::LoopbackPeer(host.peer);
    LoopbackHandshakeServer server;
    UdpPoint peer;
    const Guid id = Guid::NewGuid();
    const Bytes idBytes = nodaratest::GuidBytes(id);
    nodaratest::Result result;
    HandshakeWorker worker(host);
    ASSERT_TRUE(worker.Start(nodaratest::Request(server.Port(), id), result.Done()));
    const uint16_t port = Instruct(server, idBytes, Wire().Byte(1, 4).Add(3, idBytes).Byte(5, OpenInternet)
                                                       .Byte(6, Inviter).Address(7, "127.0.0.1").Ports({peer.Port()})
                                                       .Byte(10, 2));
    ASSERT_NE(port, 0);
    auto opening = peer.Drain(2000);
    ASSERT_EQ(opening.size(), 1u);
    EXPECT_EQ(opening[0], Probe(idBytes, port, peer.Port()));
    auto report = server.Next();
    ASSERT_TRUE(report);
    EXPECT_EQ(Wire::ByteOf(*report, 1), 2);
    EXPECT_EQ(Wire::ByteOf(*report, 10), 3);

    peer.ReplyToLast(Probe(nodaratest::GuidBytes(Guid::NewGuid()), port, 0));
    EXPECT_TRUE(peer.Drain(300).empty());
    EXPECT_FALSE(server.Next(100));

    peer.ReplyToLast(Probe(idBytes, 4321, 0));
    auto answer = peer.Drain(2000);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0], Probe(idBytes, 4321, peer.Port()));
    auto success = server.Next();
    ASSERT_TRUE(success);
    EXPECT_EQ(Wire::ByteOf(*success, 1), 5);
    EXPECT_EQ(Wire::ByteOf(*success, 10), 254);
    EXPECT_EQ(Wire::PortsOf(*success), (std::vector<uint16_t>{4321, peer.Port()}));
    ASSERT_EQ(result.future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto [ok, remote] = result.future.get();
    EXPECT_TRUE(ok);
    EXPECT_EQ(remote.publicEndPoint, IPEndPoint("127.0.0.1", peer.Port()));
    ::close(remote.socketHandle);
}

// Catches a TCP inviter that gives up on a stray connection, or hands out a tunnel whose other
// end never proved it is the peer (probe, then the magic value).
TEST(HandshakeStrategyTest, TcpInviterClosesStraysAndChecksThePeer) {
    ThreadHost host;
    nodaratest::LoopbackPeer(host.peer);
    LoopbackHandshakeServer server;
    const Guid id = Guid::NewGuid();
    const Bytes idBytes = nodaratest::GuidBytes(id);
    nodaratest::Result result;
    HandshakeWorker worker(host);
    ASSERT_TRUE(worker.Start(nodaratest::Request(server.Port(), id, 1), result.Done()));
    const uint16_t port = Instruct(server, idBytes, Wire().Byte(1, 4).Add(3, idBytes).Byte(5, OpenInternet)
                                                       .Byte(6, Inviter).Address(7, "127.0.0.1").Ports({9})
                                                       .Byte(10, 2));
    ASSERT_NE(port, 0);
    ASSERT_TRUE(server.Next());  // step 3: listening

    const int stray = TcpConnect(port);
    ASSERT_GE(stray, 0);
    const Bytes junk(24, 0x55);
    ::send(stray, junk.data(), junk.size(), 0);
    uint8_t b[64];
    pollfd p{stray, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 3000), 0);
    EXPECT_EQ(::recv(stray, b, sizeof(b), 0), 0) << "the stray is closed";
    ::close(stray);

    const int real = TcpConnect(port);
    ASSERT_GE(real, 0);
    const Bytes probe = Probe(idBytes, port, 0);
    ::send(real, probe.data(), probe.size(), 0);
    uint8_t answer[28];
    size_t got = 0;
    while (got < sizeof(answer)) {
        pollfd q{real, POLLIN, 0};
        ASSERT_GT(::poll(&q, 1, 3000), 0);
        const ssize_t n = ::recv(real, answer + got, sizeof(answer) - got, 0);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    EXPECT_TRUE(std::equal(idBytes.begin(), idBytes.end(), answer));
    EXPECT_EQ(answer[16] | (answer[17] << 8), port);
    EXPECT_EQ(std::memcmp(answer + 24, config::HANDSHAKE_MAGIC_VALUE.data(), 4), 0);
    ::send(real, config::HANDSHAKE_MAGIC_VALUE.data(), 4, 0);
    ASSERT_EQ(result.future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto [ok, remote] = result.future.get();
    EXPECT_TRUE(ok);
    const char hello[] = "tunnel";
    ::send(real, hello, sizeof(hello), 0);
    char echo[sizeof(hello)] = {};
    EXPECT_EQ(::recv(remote.socketHandle, echo, sizeof(echo), MSG_WAITALL), static_cast<ssize_t>(sizeof(hello)));
    EXPECT_STREQ(echo, hello);
    ::close(remote.socketHandle);
    ::close(real);
}

// Catches a delayed step that touches a replaced strategy or a destroyed client (ASan), and an
// attempt that ends without a result, when many handshakes get instructions that replace each
// other and the server then goes away.
TEST(HandshakeStrategyTest, ManyHandshakesWithReplacedStrategiesEndCleanly) {
    constexpr int kCount = 20;
    ThreadHost host;
    nodaratest::LoopbackPeer(host.peer);
    UdpPoint sink;
    std::vector<std::unique_ptr<LoopbackHandshakeServer>> servers;
    std::vector<std::unique_ptr<nodaratest::Result>> results;
    std::vector<Bytes> ids;
    {
        HandshakeWorker worker(host);
        for (int i = 0; i < kCount; ++i) {
            servers.push_back(std::make_unique<LoopbackHandshakeServer>());
            results.push_back(std::make_unique<nodaratest::Result>());
            const Guid id = Guid::NewGuid();
            ids.push_back(nodaratest::GuidBytes(id));
            ASSERT_TRUE(worker.Start(nodaratest::Request(servers[i]->Port(), id, i % 2), results[i]->Done()));
        }
        for (int i = 0; i < kCount; ++i) {
            const Bytes& id = ids[i];
            ASSERT_NE(Instruct(*servers[i], id, Wire().Byte(1, 4).Add(3, id).Byte(5, OpenInternet).Byte(6, Passer)
                                                    .Address(7, "127.0.0.1").Ports({sink.Port()}).Byte(10, 2)),
                      0);
            servers[i]->Send(Wire().Byte(1, 4).Add(3, id).Byte(10, 3));
        }
        for (int repeat = 1; repeat <= 3; ++repeat) {
            SleepMs(150);
            for (int i = 0; i < kCount; ++i) {
                const int method = repeat % 2 == 1 ? Relay : EqualPublicIP;
                servers[i]->Send(Wire().Byte(1, 4).Add(3, ids[i]).Byte(5, static_cast<uint8_t>(method)).Byte(6, Passer)
                                     .Address(7, "127.0.0.1").Address(8, "127.0.0.1").Ports({sink.Port()})
                                     .Byte(10, 2).Byte(11, static_cast<uint8_t>(repeat)).Add(13, {1, 0, 0, 0}));
                servers[i]->Send(Wire().Byte(1, 4).Add(3, ids[i]).Byte(10, 3).Byte(11, static_cast<uint8_t>(repeat)));
            }
        }
        SleepMs(300);
        for (int i = 0; i < kCount / 2; ++i) {
            servers[i]->Close();
        }
        for (int i = 0; i < kCount / 2; ++i) {
            ASSERT_EQ(results[i]->future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
            EXPECT_FALSE(results[i]->future.get().first);
        }
        // The other half ends with the worker, their delayed steps still pending.
    }
    sink.Drain();
}

// Catches the worker waiting for a TCP tunnel peer's magic value while it holds the table of
// attempts: with a peer that withholds the value, finding and starting attempts (done on the
// rendezvous receive thread) and serving other attempts must go on, and the withheld tunnel must
// end unsuccessfully once the peer goes.
TEST(HandshakeStrategyTest, MagicWithholdingPeerStallsNobody) {
    // The library's clock stands still: the withheld attempt cannot reach its deadline, so it is
    // still waiting for the magic value whatever the load, and everything below is checked
    // against that wait instead of against the real time it took.
    plat::ScopedTickOverride clock(9'000'000);
    ThreadHost host;
    nodaratest::LoopbackPeer(host.peer);
    LoopbackHandshakeServer server;
    const Guid id = Guid::NewGuid();
    const Bytes idBytes = nodaratest::GuidBytes(id);
    nodaratest::Result result;
    HandshakeWorker worker(host);
    ASSERT_TRUE(worker.Start(nodaratest::Request(server.Port(), id, 1), result.Done()));
    const uint16_t port = Instruct(server, idBytes, Wire().Byte(1, 4).Add(3, idBytes).Byte(5, OpenInternet)
                                                       .Byte(6, Inviter).Address(7, "127.0.0.1").Ports({9})
                                                       .Byte(10, 2));
    ASSERT_NE(port, 0);
    ASSERT_TRUE(server.Next(20000)); // step 3: listening
    const int withholder = TcpConnect(port);
    ASSERT_GE(withholder, 0);
    const Bytes probe = Probe(idBytes, port, 0);
    ::send(withholder, probe.data(), probe.size(), 0);
    uint8_t answer[28];
    size_t got = 0;
    while (got < sizeof(answer)) {
        pollfd q{withholder, POLLIN, 0};
        ASSERT_GT(::poll(&q, 1, 20000), 0);
        const ssize_t n = ::recv(withholder, answer + got, sizeof(answer) - got, 0);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    ASSERT_EQ(std::memcmp(answer + 24, config::HANDSHAKE_MAGIC_VALUE.data(), 4), 0);
    // The client now waits for the magic value, which never comes.

    EXPECT_TRUE(worker.Exists(id));
    LoopbackHandshakeServer other;
    nodaratest::Result otherResult;
    ASSERT_TRUE(worker.Start(nodaratest::Request(other.Port(), Guid::NewGuid(), 1), otherResult.Done()));
    EXPECT_TRUE(other.Accept(20000)) << "the other attempt was not served";
    EXPECT_TRUE(other.Next(20000));
    // A worker that waited for the magic value holding its table would have served the other
    // attempt only after that wait had ended the withheld one.
    EXPECT_EQ(result.future.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the other attempt was served only after the withheld one had ended";

    ::close(withholder);
    ASSERT_EQ(result.future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto [ok, remote] = result.future.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(0, remote.socketHandle);
}
