#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/net/NetInfo.h"
#include "platform/net/SockAddrV4.h"
#include "platform/net/SocketError.h"

namespace {

// Catches a parser that accepts junk as an address (a host name would then never be
// looked up) or rejects a valid one.
TEST(SockAddrV4, ParseDottedTable) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> address;
    } cases[] = {
        {"127.0.0.1", 0x7F000001u},
        {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"192.168.1.20", 0xC0A80114u},
        {"10.0.0.0", 0x0A000000u},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1..2.3", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"01.2.3.4", std::nullopt}, // classic octal form: left to the resolver
        {"1.2.3.1000", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"host.example", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = plat::SockAddrV4::Parse(c.text, 80);
        ASSERT_EQ(parsed.has_value(), c.address.has_value()) << '"' << c.text << '"';
        if (parsed) {
            EXPECT_EQ(parsed->address, *c.address) << c.text;
            EXPECT_EQ(parsed->port, 80);
            EXPECT_EQ(parsed->AddressText(), c.text);
        }
    }
}

// Catches byte-order mistakes between host order and the socket structures.
TEST(SockAddrV4, SockaddrRoundTripAndText) {
    const plat::SockAddrV4 address{0xC0A80114u, 6107};
    const sockaddr_in sa = address.ToSockaddr();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&sa.sin_addr.s_addr);
    EXPECT_EQ(bytes[0], 192);
    EXPECT_EQ(bytes[3], 20);
    const auto* port = reinterpret_cast<const std::uint8_t*>(&sa.sin_port);
    EXPECT_EQ(port[0], 6107 >> 8);
    EXPECT_EQ(port[1], 6107 & 0xFF);
    EXPECT_EQ(plat::SockAddrV4::FromSockaddr(sa), address);
    EXPECT_EQ(plat::SockAddrV4::FromNetworkOrder(address.AddressNetworkOrder(), sa.sin_port), address);
    EXPECT_EQ(address.ToString(), "192.168.1.20:6107");
}

// Catches a resolver that queries dotted addresses, fails on local names or reports a
// failed look-up without a host error number.
TEST(NetInfo, ResolveHost) {
    auto dotted = plat::ResolveHostV4("10.1.2.3", 6107);
    ASSERT_TRUE(dotted);
    EXPECT_EQ(*dotted, (plat::SockAddrV4{0x0A010203u, 6107}));

    // Classic short and octal forms read as the socket library always read them.
    auto octal = plat::ResolveHostV4("010.0.0.1");
    ASSERT_TRUE(octal);
    EXPECT_EQ(octal->address, 0x08000001u);
    auto shortForm = plat::ResolveHostV4("1.2.3");
    ASSERT_TRUE(shortForm);
    EXPECT_EQ(shortForm->address, 0x01020003u);

    auto local = plat::ResolveHostV4("localhost", 80);
    ASSERT_TRUE(local) << plat::WsaGetLastError();
    EXPECT_EQ(local->address, plat::SockAddrV4::kLoopback);
    EXPECT_EQ(local->port, 80);

    EXPECT_FALSE(plat::ResolveHostV4("no-such-host.invalid"));
    const int error = plat::WsaGetLastError();
    EXPECT_TRUE(error == plat::WSAHOST_NOT_FOUND || error == plat::WSATRY_AGAIN || error == plat::WSANO_DATA)
        << error;
    EXPECT_FALSE(plat::ResolveHostV4(""));
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAHOST_NOT_FOUND);
}

// Catches wrong facts about this machine: loopback adapters listed, an empty host
// name, or a wrong source address toward a local peer.
TEST(NetInfo, LocalMachineFacts) {
    EXPECT_FALSE(plat::GetLocalHostName().empty());
    for (const auto& adapter : plat::GetAdapterAddresses()) {
        EXPECT_NE(adapter.address >> 24, 127u) << adapter.name;
        EXPECT_NE(adapter.address, 0u) << adapter.name;
        EXPECT_FALSE(adapter.name.empty());
    }
    const auto toward = plat::LocalAddressToward(plat::SockAddrV4::Loopback(0));
    ASSERT_TRUE(toward);
    EXPECT_EQ(*toward, plat::SockAddrV4::kLoopback);
}

// Catches a gateway parser that takes a non-default or down route, ignores the metric,
// or trips on a malformed table.
TEST(NetInfo, ParseDefaultGatewayTable) {
    const std::string header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // Addresses appear as this (little-endian) machine reads the network-order word:
    // 0102A8C0 is 192.168.2.1.
    const struct {
        std::string table;
        std::optional<std::uint32_t> gateway;
    } cases[] = {
        {header + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", 0xC0A80201u},
        {header + "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", std::nullopt},
        {header + "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n", std::nullopt}, // down
        {header + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n" +
             "wlan0\t00000000\t01010A0A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         0x0A0A0101u},
        {header + "eth0\t00000000\tZZZZ\t0003\t0\t0\t100\t00000000\n", std::nullopt},
        {header + "eth0 00000000\n", std::nullopt},
        {"", std::nullopt},
        {header, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::ParseDefaultGateway(c.table), c.gateway) << c.table;
    }
    // Whatever this machine has, reading the real table must not fail or crash.
    (void)plat::GetDefaultGateway();
}

} // namespace
