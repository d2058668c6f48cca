#include "nodara/handshake/HandshakeWorker.h"
#include "nodara/manager/ConnectionManager.h"
#include "nodara/tests/HandshakeTestSupport.h"
#include "nodara/tests/MiniupnpdLab.h"
#include "nodara/tests/NatLabPeer.h"
#include "nodara/tests/NetLab.h"
#include "nodara/tests/TunnelTransfer.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <sstream>

using namespace nodaralib;
using nodaratest::NetLab;
using nodaratest::ServerEvents;

namespace {

// Two peers behind two routers that keep the local port when they translate ("a" behind "na",
// 203.0.113.2; "b" behind "nb", 198.51.100.2). Both routers drop what arrives from outside
// without a mapping. The core "srv" between them holds the handshake server (192.0.2.10:7000),
// the relay (:7100) and a classic STUN server (192.0.2.10 and .11, port 3478/3479).
std::string CyclicLab(const std::string& natRule, const std::string& serverArgs) {
    std::string lab = R"(
ns srv na nb a b
ip -n srv addr add 192.0.2.10/32 dev lo
ip -n srv addr add 192.0.2.11/32 dev lo
link srv s1 203.0.113.1/24 na w0 203.0.113.2/24
link srv s2 198.51.100.1/24 nb w0 198.51.100.2/24
link na n0 10.0.1.1/24 a a0 10.0.1.2/24
link nb n0 10.0.2.1/24 b b0 10.0.2.2/24
ip -n na route add default via 203.0.113.1
ip -n nb route add default via 198.51.100.1
ip -n a route add default via 10.0.1.1
ip -n b route add default via 10.0.2.1
forward srv
forward na
forward nb
)";
    for (const char* router : {"na", "nb"}) {
        const std::string on = std::string("on ") + router + " nft ";
        lab += on + "add table ip nat\n" + on +
               "add chain ip nat post '{ type nat hook postrouting priority 100; }'\n" + on +
               "add rule ip nat post oifname w0 " + natRule + "\n" + on + "add table ip f\n" + on +
               "add chain ip f pre '{ type filter hook prerouting priority -150; }'\n" + on +
               "add rule ip f pre iifname w0 ct state new drop\n";
    }
    return lab + "start srv stund stund -h 192.0.2.10 -a 192.0.2.11\nwait_udp srv 3479\n" +
           "start srv hs python3 -u " + KX_HANDSHAKE_SERVER_SCRIPT +
           " --listen 192.0.2.10:7000 --relay 192.0.2.10:7100 --inviter-role 1 " + serverArgs +
           "\nwait_tcp srv 7000\n";
}

// "inv" behind a router "gw" (public 11.0.0.1) that runs miniupnpd with UPnP and NAT-PMP and
// masquerades; "pas" has a public address. The handshake server sits on "srv".
std::string UpnpLab(const std::string& serverArgs) {
    return std::string(R"(
ns srv gw inv pas
ip -n srv addr add 192.0.2.10/32 dev lo
link srv s1 11.0.0.2/24 gw w0 11.0.0.1/24
link srv s2 12.0.0.1/24 pas p0 12.0.0.2/24
link gw n0 10.0.0.1/24 inv c0 10.0.0.2/24
ip -n gw route add default via 11.0.0.2
ip -n inv route add default via 10.0.0.1
ip -n pas route add default via 12.0.0.1
forward srv
)") + nodaratest::MiniupnpdRouter("oifname w0 masquerade;") +
           "start srv hs python3 -u " + KX_HANDSHAKE_SERVER_SCRIPT +
           " --listen 192.0.2.10:7000 --inviter-role 1 " + serverArgs + "\nwait_tcp srv 7000\n";
}

struct Side {
    const char* ns;
    const char* local;
    const char* pub;
    // Looks for a UPnP gateway before the attempt and offers it to the port-mapping method.
    bool portControl = false;
};

// A peer's host as the connection manager would be: delayed calls on a thread, STUN servers,
// the emulated-tunnel core and the gateway's port control.
class LabHost : public nodaratest::ThreadHost {
public:
    TCPUDPEmulation::TCPUDPEmulationsCore* EmulationsCore() override { return &core; }
    PortControlGateway* PortControl() override { return gateway.get(); }

    std::unique_ptr<PortControlGateway> gateway;
    TCPUDPEmulation::TCPUDPEmulationsCore core;
};

constexpr size_t kMiB = 1 << 20;

struct PeerRun {
    bool ok = false;
    long long ms = 0;
    std::vector<uint8_t> received;
};

// One peer's whole attempt and, once it has a tunnel, the exchange over it; run on a thread
// that has entered the peer's namespace (the threads it starts inherit it). The host, and with
// it an emulated tunnel, lives until the exchange is over.
PeerRun RunPeer(const Side& side, int role, const Guid& handshakeId, int type,
                const std::vector<uint8_t>& out) {
    if (!nodaratest::EnterNamespace(side.ns)) {
        return {};
    }
    LabHost host;
    host.peer.id = Guid::NewGuid();
    host.peer.localEndPoint = IPEndPoint(side.local, 0);
    host.peer.publicEndPoint = IPEndPoint(side.pub, 0);
    host.stun = {IPEndPoint("192.0.2.10", 3478)};
    if (side.portControl) {
        host.gateway = MakePortControlGateway();
        ConnectionManager::_CanUseUPNP = host.gateway->Search(IP4Address(side.local));
    }
    const HandshakeRequest request = nodaratest::LabRequest(handshakeId, 7, type, role);
    std::promise<std::pair<bool, Peer>> promise;
    auto future = promise.get_future();
    const auto begin = std::chrono::steady_clock::now();
    HandshakeWorker worker(host);
    worker.Start(request, [&](bool ok, Peer remote) { promise.set_value({ok, std::move(remote)}); });
    if (future.wait_for(std::chrono::seconds(40)) != std::future_status::ready) {
        return {};
    }
    const auto [ok, remote] = future.get();
    PeerRun run;
    run.ok = ok;
    run.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
                 .count();
    if (ok) {
        run.received =
            type == 1 ? nodaratest::TcpExchange(remote.socketHandle, out, kMiB, 30000)
                      : nodaratest::UdpExchange(remote.socketHandle, remote.publicEndPoint, out, kMiB, 30000);
    }
    if (remote.socketHandle > 0) {
        ::close(remote.socketHandle);
    }
    return run;
}

// Both peers' results and whether each received the other's mebibyte, as one line of text.
std::string Tunnel(const Side& requester, const Side& accepter, int type) {
    const Guid id = Guid::NewGuid();
    const auto outA = nodaratest::Payload(kMiB, 1);
    const auto outB = nodaratest::Payload(kMiB, 2);
    auto other = std::async(std::launch::async, [&] { return RunPeer(accepter, 2, id, type, outB); });
    const PeerRun mine = RunPeer(requester, 1, id, type, outA);
    const PeerRun theirs = other.get();
    ConnectionManager::_CanUseUPNP = false;
    std::ostringstream text;
    text << "results " << mine.ok << theirs.ok;
    if (mine.ok && theirs.ok) {
        text << " bytes " << (mine.received == outB) << (theirs.received == outA) << " ms " << mine.ms << "/"
             << theirs.ms;
    }
    return text.str();
}

// The tunnel's line and the server's events, once they show what `complete` waits for: the
// server may log its last events after both peers are done, later still on a busy machine
// (at most 10 s; then the events as they are).
std::string TunnelAndEvents(const Side& requester, const Side& accepter, int type,
                            const std::function<bool(const std::string&)>& complete) {
    const std::string line = Tunnel(requester, accepter, type);
    std::string events = ServerEvents();
    for (int i = 0; i < 500 && !complete(events); ++i) {
        SleepMs(20);
        events = ServerEvents();
    }
    return line + " | " + events;
}

const Side kA{"a", "10.0.1.2", "203.0.113.2"};
const Side kB{"b", "10.0.2.2", "198.51.100.2"};
const Side kInv{"inv", "10.0.0.2", "11.0.0.1", true};
const Side kPas{"pas", "12.0.0.2", "12.0.0.2"};

class TraversalNatTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = NetLab::Unavailable("ip nft ss python3 stund miniupnpd");
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
};

} // namespace

// Catches a cyclic shot or port mapping that leaves either peer without a working socket: over
// UDP and TCP (the cyclic shot's through the TCP-over-UDP emulation) each tunnel must carry
// 1 MiB each way byte-exact.
TEST_F(TraversalNatTest, CyclicShotAndPortMappingCarryAMebibyteEachWay) {
    struct Case {
        const char* name;
        std::string lab;
        const Side* requester;
        const Side* accepter;
        int type;
        const char* events;
    };
    const std::string cyclic = CyclicLab("masquerade", "--methods 4");
    const std::string upnp = UpnpLab("--methods 3");
    const Case cases[] = {
        {"cyclic shot, UDP", cyclic, &kA, &kB, 0,
         "intro;intro;env;env;instruct;instruct;report;report;report;"},
        {"cyclic shot, TCP", cyclic, &kA, &kB, 1,
         "intro;intro;env;env;instruct;instruct;report;report;report;"},
        {"port mapping, UDP", upnp, &kInv, &kPas, 0, "intro;intro;env;env;instruct;instruct;report;success;"},
        {"port mapping, TCP", upnp, &kInv, &kPas, 1, "intro;intro;env;env;instruct;instruct;report;success;"},
    };
    for (const Case& c : cases) {
        const auto complete = [&](const std::string& events) {
            return events.rfind(c.events, 0) == 0 && events.find("success;") != std::string::npos;
        };
        const NetLab::Result r = NetLab::Run(c.lab, c.requester->ns, [&] {
            return TunnelAndEvents(*c.requester, *c.accepter, c.type, complete);
        });
        ASSERT_TRUE(r.ok) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find("results 11 bytes 11"), std::string::npos) << c.name << ": " << r.output;
        const std::string events = r.output.substr(r.output.find(" | ") + 3);
        EXPECT_EQ(events.rfind(c.events, 0), 0u) << c.name << ": " << events;
        EXPECT_NE(events.find("success;"), std::string::npos) << c.name << ": " << events;
        std::cout << "[ time to tunnel ] " << c.name << ": " << r.output.substr(0, r.output.find(" | "))
                  << "\n";
    }
}

// Catches a cyclic shot that hangs on (or reports success) where no port can be predicted: two
// routers that draw every mapping's port at random. It must fail well inside its 14000 ms, and
// the server's next method (the relay) must then give both peers their tunnel.
TEST_F(TraversalNatTest, CyclicShotBetweenRandomPortRoutersFailsAndTheRelayFollows) {
    const auto complete = [](const std::string& events) {
        return events.find("failure;instruct;instruct;") != std::string::npos;
    };
    const NetLab::Result r = NetLab::Run(CyclicLab("masquerade fully-random", "--methods 4,5"), "a",
                                         [&] { return TunnelAndEvents(kA, kB, 0, complete); });
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_NE(r.output.find("results 11 bytes 11"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("failure;instruct;instruct;"), std::string::npos) << r.output;
    const size_t ms = r.output.find(" ms ");
    ASSERT_NE(ms, std::string::npos) << r.output;
    EXPECT_LT(std::stoi(r.output.substr(ms + 4)), 14000) << r.output;
    std::cout << "[ time to tunnel ] cyclic shot failed, then relay, UDP: "
              << r.output.substr(0, r.output.find(" | ")) << "\n";
}
