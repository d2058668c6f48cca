#include "nodara/handshake/HandshakeWorker.h"
#include "nodara/tests/HandshakeTestSupport.h"
#include "nodara/tests/NatLabPeer.h"
#include "nodara/tests/NetLab.h"
#include "nodara/tests/TunnelTransfer.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

using namespace nodaralib;
using nodaratest::NetLab;
using nodaratest::ServerEvents;

namespace {

// The internet core "srv" runs the emulated handshake server (192.0.2.10:7000) and relay
// (:7100). "pub" has a public address; "a" and "b" sit behind one masquerading router "nat"
// (public 198.51.100.2) on two private networks that reach each other through it.
std::string Lab(const std::string& serverArgs) {
    return std::string(R"(
ns srv pub nat a b
link srv s1 192.0.2.10/24 pub p0 192.0.2.20/24
link srv s2 198.51.100.1/24 nat w0 198.51.100.2/24
link nat n1 10.0.1.1/24 a a0 10.0.1.2/24
link nat n2 10.0.2.1/24 b b0 10.0.2.2/24
ip -n pub route add default via 192.0.2.10
ip -n nat route add default via 198.51.100.1
ip -n a route add default via 10.0.1.1
ip -n b route add default via 10.0.2.1
forward srv
forward nat
on nat nft add table ip nat
on nat nft add chain ip nat post '{ type nat hook postrouting priority 100; }'
on nat nft add rule ip nat post oifname w0 masquerade
start srv hs python3 -u )") + KX_HANDSHAKE_SERVER_SCRIPT +
           " --listen 192.0.2.10:7000 --relay 192.0.2.10:7100 " + serverArgs + "\nwait_tcp srv 7000\n";
}

struct Side {
    const char* ns;
    const char* local;
    const char* pub;
};
const Side kA{"a", "10.0.1.2", "198.51.100.2"};
const Side kB{"b", "10.0.2.2", "198.51.100.2"};
const Side kPub{"pub", "192.0.2.20", "192.0.2.20"};

constexpr size_t kMiB = 1 << 20;

struct Outcome {
    bool ok = false;
    Peer remote;
    long long ms = 0;
};

// One peer's whole attempt, run on a thread that has entered the peer's namespace (the
// handshake worker and the delay thread are created there and inherit it).
Outcome RunPeer(const Side& side, int role, const Guid& handshakeId, int type) {
    if (!nodaratest::EnterNamespace(side.ns)) {
        return {};
    }
    nodaratest::ThreadHost host;
    host.peer.id = Guid::NewGuid();
    host.peer.localEndPoint = IPEndPoint(side.local, 0);
    host.peer.publicEndPoint = IPEndPoint(side.pub, 0);
    const HandshakeRequest request = nodaratest::LabRequest(handshakeId, 99, type, role);
    std::promise<Outcome> promise;
    auto future = promise.get_future();
    const auto begin = std::chrono::steady_clock::now();
    HandshakeWorker worker(host);
    worker.Start(request, [&](bool ok, Peer remote) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
        promise.set_value({ok, std::move(remote), ms.count()});
    });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        return {};
    }
    return future.get();
}

// Both peers' results and the bytes each received, as one line of text.
std::string Tunnel(const Side& requester, const Side& accepter, int type) {
    const Guid id = Guid::NewGuid();
    auto other = std::async(std::launch::async, [&] { return RunPeer(accepter, 2, id, type); });
    Outcome mine = RunPeer(requester, 1, id, type);
    Outcome theirs = other.get();
    std::ostringstream text;
    text << "results " << mine.ok << theirs.ok;
    if (!mine.ok || !theirs.ok) {
        for (const Outcome* o : {&mine, &theirs}) {
            if (o->remote.socketHandle > 0) {
                ::close(o->remote.socketHandle);
            }
        }
        return text.str();
    }
    const auto outA = nodaratest::Payload(kMiB, 1);
    const auto outB = nodaratest::Payload(kMiB, 2);
    auto exchange = [type](const Outcome& o, const std::vector<uint8_t>& out) {
        return type == 1 ? nodaratest::TcpExchange(o.remote.socketHandle, out, kMiB, 20000)
                         : nodaratest::UdpExchange(o.remote.socketHandle, o.remote.publicEndPoint, out, kMiB, 20000);
    };
    auto inB = std::async(std::launch::async, [&] { return exchange(theirs, outB); });
    const auto inA = exchange(mine, outA);
    const auto gotB = inB.get();
    text << " bytes " << (inA == outB) << (gotB == outA) << " ms " << mine.ms << "/" << theirs.ms;
    ::close(mine.remote.socketHandle);
    ::close(theirs.remote.socketHandle);
    return text.str();
}

class HandshakeNatTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = NetLab::Unavailable("ip nft ss python3");
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
};

} // namespace

// Catches a method that does not give both peers one working socket: each method, over UDP
// and TCP, must carry 1 MiB each way byte-exact, and the server must see the messages in order.
TEST_F(HandshakeNatTest, EachMethodCarriesAMebibyteEachWay) {
    struct Case {
        const char* name;
        int method;
        int type;
        const Side* requester;
        const Side* accepter;
        const char* events;
    };
    const Case cases[] = {
        {"open internet, UDP", 1, 0, &kA, &kPub, "intro;intro;env(6);env(6);instruct;instruct;report;success;"},
        {"open internet, TCP", 1, 1, &kA, &kPub, "intro;intro;env(6);env(6);instruct;instruct;report;success;"},
        {"equal public address, UDP", 2, 0, &kA, &kB, "intro;intro;env(6);env(6);instruct;instruct;report;success;"},
        {"equal public address, TCP", 2, 1, &kA, &kB, "intro;intro;env(6);env(6);instruct;instruct;report;success;"},
        {"relay, UDP", 5, 0, &kA, &kPub, "intro;intro;env(6);env(6);instruct;instruct;success;"},
        {"relay, TCP", 5, 1, &kA, &kPub, "intro;intro;env(6);env(6);instruct;instruct;"},
    };
    for (const Case& c : cases) {
        const NetLab::Result r = NetLab::Run(Lab("--methods " + std::to_string(c.method)), c.requester->ns, [&] {
            const std::string line = Tunnel(*c.requester, *c.accepter, c.type);
            SleepMs(200);
            return line + " | " + ServerEvents(true);
        });
        ASSERT_TRUE(r.ok) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find("results 11 bytes 11"), std::string::npos) << c.name << ": " << r.output;
        const std::string events = r.output.substr(r.output.find(" | ") + 3);
        // Later reports and the second success may come on either side; the order up to the
        // first success is fixed.
        EXPECT_EQ(events.rfind(c.events, 0), 0u) << c.name << ": " << events;
        std::cout << "[ time to tunnel ] " << c.name << ": " << r.output.substr(0, r.output.find(" | ")) << "\n";
    }
}

// Catches a tunnel handed out although the other end did not answer with the magic value, and a
// failed method that is not followed by the server's next one.
TEST_F(HandshakeNatTest, FailuresEndInTheRightResult) {
    // The relay changes the first bytes it passes on: both magic exchanges fail.
    NetLab::Result r = NetLab::Run(Lab("--methods 5 --relay-corrupt"), "a", [] {
        return Tunnel(kA, kPub, 1);
    });
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.output, "results 00");

    // The public peer cannot connect to a private address of another network: the method
    // fails, and the relay, which the server tries next with repeat 1, succeeds.
    r = NetLab::Run(Lab("--methods 2,5 --inviter-role 1"), "a", [] {
        const std::string line = Tunnel(kA, kPub, 1);
        SleepMs(200);
        return line + " | " + ServerEvents(true);
    });
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_NE(r.output.find("results 11 bytes 11"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("failure;"), std::string::npos) << r.output;
}
