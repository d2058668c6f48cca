#include "nodara/net/Uninetwork.h"
#include "nodara/stun/STUN.h"
#include "nodara/tests/NetLab.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <map>
#include <sstream>
#include <string>

using namespace nodaralib;
using nodaratest::NetLab;

namespace {

// The "internet": a STUN server on 192.0.2.10:3478 with 192.0.2.11:3479 as its second pair.
const char* const kStund = "start srv stund stund -h 192.0.2.10 -a 192.0.2.11\nwait_udp srv 3479\n";
const char* const kCoturn =
    "start srv coturn turnserver -n -S --no-tls --no-dtls --no-cli --listening-ip=192.0.2.10 "
    "--listening-ip=192.0.2.11 --listening-port=3478 --alt-listening-port=3479\nwait_udp srv 3479\n";

// A client directly on the server's network.
const char* const kDirect = R"(
ns cli srv
link cli c0 192.0.2.2/24 srv s0 192.0.2.10/24
ip -n srv addr add 192.0.2.11/24 dev s0
)";

// A client behind a router (10.0.0.1 inside, 192.0.2.1 outside); the NAT rules come per case.
const char* const kRouted = R"(
ns cli nat srv
link cli c0 10.0.0.2/24 nat n0 10.0.0.1/24
link nat w0 192.0.2.1/24 srv s0 192.0.2.10/24
ip -n srv addr add 192.0.2.11/24 dev s0
ip -n cli route add default via 10.0.0.1
forward nat
)";

// Answers from an address the client never wrote to are dropped before they reach the
// router's connection table, where they would take the client's port and make the router
// draw another one for the next destination (a Linux NAT detail, not the NAT type under test).
const std::string kDropUnsolicited =
    "on nat nft add table ip f\n"
    "on nat nft add chain ip f pre '{ type filter hook prerouting priority -150; }'\n"
    "on nat nft add rule ip f pre iifname w0 ct state new drop\n";

constexpr uint16_t kClientPort = 40000;

SOCKET ClientSocket() {
    const SOCKET s = Uninetwork::createUDPSocket();
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(kClientPort);
    Uninetwork::bindSocket(s, any);
    return s;
}

std::string QueryText() {
    const SOCKET s = ClientSocket();
    const StunResponse r = STUN::Query(s, IP4Address("192.0.2.10"), 3478, 400);
    Uninetwork::SocketClose(s);
    std::ostringstream out;
    out << r.natType << " " << r.publicEndPoint.ToString();
    return out.str();
}

std::string PortQueryText() {
    const SOCKET s = ClientSocket();
    std::map<std::string, IPEndPoint> mapped;
    const int rc = STUN::PortQuery(&mapped, s, IPEndPoint("192.0.2.10", 3478), 900);
    Uninetwork::SocketClose(s);
    std::ostringstream out;
    out << rc;
    for (const auto& [server, seen] : mapped) {
        out << " " << server << "=" << seen.ToString();
    }
    return out.str();
}

class StunNatTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = NetLab::Unavailable("ip nft stund ss");
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
};

} // namespace

// Catches a wrong branch of the RFC 3489 decision tree: each case is a real router set up with
// nftables in front of a real classic STUN server.
TEST_F(StunNatTest, ClassifiesRealNatsAgainstStund) {
    struct Case {
        const char* name;
        const char* network;
        std::string rules;
        std::string expected;
    };
    const std::string nat = "on nat nft add table ip nat\n"
                            "on nat nft add chain ip nat post '{ type nat hook postrouting priority 100; }'\n"
                            "on nat nft add chain ip nat pre '{ type nat hook prerouting priority -100; }'\n";
    const std::vector<Case> cases = {
        {"no NAT", kDirect, "", "255 192.0.2.2:40000"},
        {"inbound dropped", kDirect,
         "on cli nft add table inet f\n"
         "on cli nft add chain inet f in '{ type filter hook input priority 0; policy drop; }'\n"
         "on cli nft add rule inet f in ct state established accept\n",
         "20 192.0.2.2:40000"},
        {"masquerade", kRouted, "on nat nft add rule ip nat post oifname w0 masquerade\n" + kDropUnsolicited,
         "100 192.0.2.1:40000"},
        {"masquerade random-fully", kRouted,
         "on nat nft add rule ip nat post oifname w0 masquerade fully-random\n" + kDropUnsolicited, "50"},
        {"static DNAT of the mapped port", kRouted,
         "on nat nft add rule ip nat post oifname w0 masquerade\n"
         "on nat nft add rule ip nat pre iifname w0 udp dport 40000 dnat to 10.0.0.2:40000\n",
         "200 192.0.2.1:40000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool routed = c.network == kRouted;
        const std::string setup = std::string(c.network) + (routed ? nat : "") + c.rules + kStund;
        const NetLab::Result r = NetLab::Run(setup, "cli", QueryText);
        ASSERT_TRUE(r.ok) << r.output;
        if (c.expected == "50") {
            // The public port is whatever the router drew for the second address.
            EXPECT_EQ(r.output.substr(0, 13), "50 192.0.2.1:") << r.output;
        } else {
            EXPECT_EQ(r.output, c.expected);
        }
    }
}

// Catches a parser that refuses what a current server answers (it adds XOR-MAPPED-ADDRESS and
// other newer attributes to a classic Binding Response).
TEST_F(StunNatTest, CoturnAnswersParse) {
    if (!NetLab::Unavailable("turnserver").empty()) {
        GTEST_SKIP() << "coturn is not installed";
    }
    {
        const NetLab::Result r = NetLab::Run(std::string(kDirect) + kCoturn, "cli", QueryText);
        ASSERT_TRUE(r.ok) << r.output;
        EXPECT_EQ(r.output, "255 192.0.2.2:40000");
    }
    {
        const std::string setup = std::string(kRouted) +
                                  "on nat nft add table ip nat\n"
                                  "on nat nft add chain ip nat post '{ type nat hook postrouting priority 100; }'\n"
                                  "on nat nft add rule ip nat post oifname w0 masquerade\n" +
                                  kDropUnsolicited + kCoturn;
        const NetLab::Result r = NetLab::Run(setup, "cli", QueryText);
        ASSERT_TRUE(r.ok) << r.output;
        EXPECT_EQ(r.output, "100 192.0.2.1:40000");
    }
}

// Catches a port query that misses one of the server's four address and port pairs, or that
// fails when only the first answers.
TEST_F(StunNatTest, PortQueryFillsFourEntriesOrOne) {
    const std::string masquerade = "on nat nft add table ip nat\n"
                                   "on nat nft add chain ip nat post '{ type nat hook postrouting priority 100; }'\n"
                                   "on nat nft add rule ip nat post oifname w0 masquerade\n";
    {
        const NetLab::Result r = NetLab::Run(std::string(kRouted) + masquerade + kStund, "cli", PortQueryText);
        ASSERT_TRUE(r.ok) << r.output;
        EXPECT_EQ(r.output, "0 192.0.2.10:3478=192.0.2.1:40000 192.0.2.10:3479=192.0.2.1:40000 "
                            "192.0.2.11:3478=192.0.2.1:40000 192.0.2.11:3479=192.0.2.1:40000");
    }
    {
        // The server answers only on its first pair.
        const std::string onlyFirst = "on srv nft add table inet f\n"
                                      "on srv nft add chain inet f in '{ type filter hook input priority 0; }'\n"
                                      "on srv nft add rule inet f in ip daddr 192.0.2.11 drop\n"
                                      "on srv nft add rule inet f in udp dport 3479 drop\n";
        const NetLab::Result r =
            NetLab::Run(std::string(kRouted) + masquerade + onlyFirst + kStund, "cli", PortQueryText);
        ASSERT_TRUE(r.ok) << r.output;
        EXPECT_EQ(r.output, "0 192.0.2.10:3478=192.0.2.1:40000");
    }
}
