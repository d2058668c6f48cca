#include "nodara/base/config.h"
#include "nodara/handshake/HandshakeMessage.h"
#include "nodara/handshake/HandshakeWorker.h"
#include "nodara/manager/ConnectionManager.h"
#include "nodara/net/Uninetwork.h"
#include "nodara/tests/GatewayDouble.h"
#include "nodara/tests/HandshakeTestSupport.h"
#include "nodara/tests/ScriptPeer.h"
#include "nodara/upnp/UPnPNAT.h"

#include "platform/time/Tick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace nodaralib;
using nodaratest::Bytes;
using nodaratest::LoopbackHandshakeServer;
using nodaratest::ManualHost;
using nodaratest::UdpPoint;
using nodaratest::Wire;

namespace {

// Delayed calls run by hand, a recorded gateway and a core for emulated tunnels.
class StrategyHost : public ManualHost {
public:
    PortControlGateway* PortControl() override { return &gateway; }
    TCPUDPEmulation::TCPUDPEmulationsCore* EmulationsCore() override { return &core; }
    nodaratest::RecordingGateway gateway;
    TCPUDPEmulation::TCPUDPEmulationsCore core;
};

// The port-control flags are process-wide; each test sets its own and leaves them off.
struct PortControlFlags {
    PortControlFlags(bool upnp, bool natPmp) {
        ConnectionManager::_CanUseUPNP = upnp;
        ConnectionManager::_CanUseNATPNP = natPmp;
    }
    ~PortControlFlags() {
        ConnectionManager::_CanUseUPNP = false;
        ConnectionManager::_CanUseNATPNP = false;
    }
};

// One handshake client on loopback, led by the test as its server up to the instruction.
struct Attempt {
    explicit Attempt(int type) : worker(host) {
        nodaratest::LoopbackPeer(host.peer);
        started = worker.Start(nodaratest::Request(server.Port(), id, type), result.Done());
    }
    // Introduction, environment report, then the instruction; the client's operating port.
    uint16_t Instruct(int method, int side, const std::vector<uint16_t>& ports) {
        if (!started || !server.Accept() || !server.Next()) {
            return 0;
        }
        server.Send(Wire().Byte(1, 4).Add(3, idBytes).Byte(10, 1).Add(14, Bytes(16, 3)));
        const auto env = server.Next();
        if (!env || Wire::PortsOf(*env).empty()) {
            return 0;
        }
        server.Send(Wire()
                        .Byte(1, 4)
                        .Add(3, idBytes)
                        .Byte(5, static_cast<uint8_t>(method))
                        .Byte(6, static_cast<uint8_t>(side))
                        .Address(7, "127.0.0.1")
                        .Ports(ports)
                        .Byte(10, 2));
        return Wire::PortsOf(*env)[0];
    }
    void Step(int step, const std::vector<uint16_t>& ports) {
        server.Send(Wire()
                        .Byte(1, 4)
                        .Add(3, idBytes)
                        .Address(7, "127.0.0.1")
                        .Ports(ports)
                        .Byte(10, static_cast<uint8_t>(step)));
    }

    StrategyHost host;
    LoopbackHandshakeServer server;
    const Guid id = Guid::NewGuid();
    const Bytes idBytes = nodaratest::GuidBytes(id);
    nodaratest::Result result;
    HandshakeWorker worker;
    bool started = false;
};

// Introduction, environment report, then the instruction, with the test as the handshake
// server; the client's operating port (0 when it did not get that far).
uint16_t Instruct(LoopbackHandshakeServer& server, const Bytes& idBytes, int method, int side,
                  const std::vector<uint16_t>& ports) {
    if (!server.Accept() || !server.Next()) {
        return 0;
    }
    server.Send(Wire().Byte(1, 4).Add(3, idBytes).Byte(10, 1).Add(14, Bytes(16, 3)));
    const auto env = server.Next();
    if (!env || Wire::PortsOf(*env).empty()) {
        return 0;
    }
    server.Send(Wire()
                    .Byte(1, 4)
                    .Add(3, idBytes)
                    .Byte(5, static_cast<uint8_t>(method))
                    .Byte(6, static_cast<uint8_t>(side))
                    .Address(7, "127.0.0.1")
                    .Ports(ports)
                    .Byte(10, 2));
    return Wire::PortsOf(*env)[0];
}

// UPnP mappings asked of a control URL through the library's own SOAP client.
class SoapGateway : public nodaratest::RecordingGateway {
public:
    explicit SoapGateway(uint16_t port) {
        nat_.found = 1;
        nat_.urlBase = "http://127.0.0.1:" + std::to_string(port);
        nat_.controlUrl = "/ctl/IPConn";
        nat_.serviceType = "urn:schemas-upnp-org:service:WANIPConnection:1";
    }
    void AddLeasedMapping(int port, const std::string& description, const std::string& protocol,
                          const IPEndPoint& internal, int lease) override {
        nat_.AddPortMapping(port, description, protocol, "", &internal, lease);
    }

private:
    UPnPNAT nat_;
};

class SoapGatewayHost : public ManualHost {
public:
    explicit SoapGatewayHost(uint16_t port) : gateway(port) {}
    PortControlGateway* PortControl() override { return &gateway; }
    SoapGateway gateway;
};

// "type/step" of every message the server receives within waitMs.
std::vector<std::string> Reports(LoopbackHandshakeServer& server, int waitMs) {
    std::vector<std::string> out;
    while (auto m = server.Next(waitMs)) {
        out.push_back(std::to_string(Wire::ByteOf(*m, 1)) + "/" + std::to_string(Wire::ByteOf(*m, 10)));
        waitMs = 100;
    }
    return out;
}

} // namespace

// Catches a port-mapping inviter that reports a failure twice, reports a mapping it did not get,
// asks for a permanent mapping, or leaves its mapping on the router when the method fails.
TEST(TraversalStrategyTest, PortMappingInviterReportsOnceAndRemovesItsMapping) {
    struct Case {
        const char* name;
        bool upnp;
        bool natPmp;
        bool refuse;
        // Reports before the deadline, then after it.
        std::vector<std::string> early;
        std::vector<std::string> late;
        size_t requests;
    };
    const std::string lease = std::to_string(config::UPNPExpiration_minutes * 60);
    const Case cases[] = {
        {"no port control", false, false, false, {"3/254"}, {}, 0},
        {"refused everywhere", true, true, true, {"3/254"}, {}, 7},
        {"mapped, no passer", true, false, false, {"2/3"}, {"3/254"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::ScopedTickOverride clock(5'000'000);
        PortControlFlags flags(c.upnp, c.natPmp);
        UdpPoint passer;
        Attempt a(0);
        a.host.gateway.refusals = c.refuse ? 6 : 0;
        const uint16_t port = a.Instruct(UPNP, Inviter, {passer.Port()});
        ASSERT_NE(port, 0);
        EXPECT_EQ(Reports(a.server, 1000), c.early);
        clock.Advance(7001);
        EXPECT_EQ(Reports(a.server, c.late.empty() ? 300 : 2000), c.late);
        const auto requests = a.host.gateway.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        if (c.requests == 2) {
            const std::string mapping =
                std::to_string(port) + " UDP 127.0.0.1:" + std::to_string(port) + " " + lease;
            EXPECT_EQ(requests[0].rfind("upnp " + mapping + " NODARA ", 0), 0u) << requests[0];
            EXPECT_EQ(requests[1], "upnp delete " + std::to_string(port) + " UDP");
            // The passer was probed from the mapped port.
            const auto probes = passer.Drain(500);
            ASSERT_FALSE(probes.empty());
            EXPECT_EQ(probes[0][16] | (probes[0][17] << 8), port);
        }
    }
}

// Catches a TCP passer whose refused connect is reported at the 7000 ms deadline rather than
// 1200 ms after the failed probe, not at all, or ever later because the still-writable socket
// keeps moving the failure away.
TEST(TraversalStrategyTest, PortMappingTcpPasserFailsAfterItsProbeFailed) {
    plat::ScopedTickOverride clock(6'000'000);
    PortControlFlags flags(false, false);
    Attempt a(1);
    ASSERT_NE(a.Instruct(UPNP, Passer, {}), 0);
    // Nothing listens on port 9 of the loopback: the connect is refused at once.
    a.Step(3, {9});
    SleepMs(300);
    clock.Advance(600);
    SleepMs(100);
    clock.Advance(599);
    EXPECT_TRUE(Reports(a.server, 300).empty());
    clock.Advance(2);
    EXPECT_EQ(Reports(a.server, 2000), (std::vector<std::string>{"3/254"}));
    EXPECT_TRUE(a.host.gateway.Requests().empty()) << "a passer maps nothing";
}

// Catches an inviter whose drill ramp does not end in one failure report shortly after the
// time-to-live 17 burst, or that reports before the failure delay has passed.
TEST(TraversalStrategyTest, CyclicShotInviterFailsShortlyAfterItsLastBurst) {
    plat::ScopedTickOverride clock(7'000'000);
    UdpPoint passer;
    Attempt a(0);
    ASSERT_NE(a.Instruct(CyclicShot, Inviter, {}), 0);
    // The inviter reports its ports at once; without STUN servers only the local one is known.
    const auto ports = a.server.Next();
    ASSERT_TRUE(ports);
    EXPECT_EQ(Wire::ByteOf(*ports, 10), 3);
    ASSERT_EQ(Wire::PortsOf(*ports).size(), 6u);
    std::vector<size_t> drills;
    for (int step = 4; step <= 10; step += 2) {
        a.Step(step, {passer.Port(), 0, 0, 0, 0, 0});
        drills.push_back(passer.Drain(1000).size());
        if (step < 10) {
            const auto report = a.server.Next();
            ASSERT_TRUE(report);
            EXPECT_EQ(Wire::ByteOf(*report, 10), step + 1);
        }
    }
    EXPECT_EQ(drills, (std::vector<size_t>{1, 1, 1, 1}));
    // The failure is scheduled on the worker just after the last burst leaves it; let
    // the worker get there before the clock moves, or the wait starts from the moved clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    clock.Advance(249);
    EXPECT_TRUE(Reports(a.server, 300).empty());
    clock.Advance(2);
    EXPECT_EQ(Reports(a.server, 2000), (std::vector<std::string>{"3/254"}));
}

// Catches a cyclic shot replaced while its emulated TCP tunnel is still starting whose waiting
// step later touches the freed strategy, or whose emulation and sockets stay behind.
TEST(TraversalStrategyTest, CyclicShotReplacedWhileItsTunnelStartsLeavesNothingBehind) {
    plat::ScopedTickOverride clock(8'000'000);
    nodaratest::LogCapture log;
    const size_t socketsBefore = Uninetwork::LiveSockets().size();
    {
        UdpPoint passer;
        Attempt a(1);
        ASSERT_NE(a.Instruct(CyclicShot, Inviter, {}), 0);
        ASSERT_TRUE(a.server.Next());
        a.Step(4, {passer.Port(), 0, 0, 0, 0, 0});
        ASSERT_EQ(passer.Drain(20000).size(), 1u);
        // The passer's shot gets through: the inviter reports the tunnel and starts the emulation.
        Bytes shot = a.idBytes;
        for (uint8_t b : {0xD2, 0x04, 0, 0, 0, 0, 0, 0}) {
            shot.push_back(b);
        }
        passer.ReplyToLast(shot);
        std::vector<std::string> reports;
        while (auto m = a.server.Next(20000)) {
            reports.push_back(std::to_string(Wire::ByteOf(*m, 1)) + "/" + std::to_string(Wire::ByteOf(*m, 10)));
            if (reports.back() == "5/254") {
                break;
            }
        }
        EXPECT_EQ(reports, (std::vector<std::string>{"2/5", "5/254"}));
        // The tunnel is reported before the emulation starts: the step comes a little later.
        ASSERT_TRUE(nodaratest::WaitFor([&] { return !a.host.PendingDue().empty(); }, 20000));
        ASSERT_EQ(a.host.PendingDue().size(), 1u) << "the emulation is awaited in a delayed step";
        // The server moves on to another method before the step runs.
        a.server.Send(Wire().Byte(1, 4).Add(3, a.idBytes).Byte(5, OpenInternet).Byte(6, Passer)
                          .Address(7, "127.0.0.1").Ports({9}).Byte(10, 2).Byte(11, 1));
        ASSERT_TRUE(nodaratest::WaitFor([&] { return log.Has("Cyclic shot client disposed"); }, 20000));
        clock.Advance(1000);
        a.host.RunDue();
        EXPECT_FALSE(log.Has("TCP tunnel is UDP emulated!"));
        EXPECT_EQ(a.host.core.Count(), 0u);
    }
    EXPECT_EQ(Uninetwork::LiveSockets().size(), socketsBefore);
}

// Catches the port-mapping request running on the handshake worker that serves every attempt:
// while a gateway that never answers (or drops every connection) holds the request for seconds,
// another peer's attempt must be served at once, and the inviter must end without reporting a
// port.
TEST(TraversalStrategyTest, SlowGatewayHoldsUpNoOtherHandshake) {
    for (const char* mode : {"silent", "drop"}) {
        SCOPED_TRACE(mode);
        nodaratest::ScriptPeer gateway({"python3", KX_HOSTILE_GATEWAY_SCRIPT, mode}, [] { return uint64_t{0}; });
        const auto words = nodaratest::ScriptPeer::Words(gateway.Expect("port").text);
        ASSERT_EQ(2u, words.size());
        PortControlFlags flags(true, false);
        SoapGatewayHost host(static_cast<uint16_t>(std::stoi(words[1])));
        nodaratest::LoopbackPeer(host.peer);
        // The results outlive the worker that delivers them.
        nodaratest::Result result;
        nodaratest::Result otherResult;
        HandshakeWorker worker(host);

        LoopbackHandshakeServer server;
        const Guid id = Guid::NewGuid();
        ASSERT_TRUE(worker.Start(nodaratest::Request(server.Port(), id, 0), result.Done()));
        UdpPoint passer;
        ASSERT_NE(Instruct(server, nodaratest::GuidBytes(id), UPNP, Inviter, {passer.Port()}), 0);
        ASSERT_NE("", gateway.Expect("conn", 5000).text) << "the mapping request never reached the gateway";

        LoopbackHandshakeServer other;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(worker.Start(nodaratest::Request(other.Port(), Guid::NewGuid(), 0), otherResult.Done()));
        EXPECT_TRUE(other.Accept(1000)) << "the other attempt waited for the gateway";
        EXPECT_TRUE(other.Next(1000)) << "no introduction from the other attempt";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));

        // The gateway's time runs out: a failure, no port.
        EXPECT_EQ(Reports(server, 20000), std::vector<std::string>{"3/254"});
    }
}
