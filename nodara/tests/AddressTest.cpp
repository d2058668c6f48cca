/*
 * Pins down how IPv4 addresses and address-with-port pairs convert between text, number, raw bytes
 * and sockaddr_in, and how they compare. Each test builds its own values and shares no state, so
 * the order of running does not matter. Most checks go out through one form and back through
 * another, so an error in one direction shows up. Null or empty input is expected to give the ANY
 * value, while a host name that cannot be resolved must throw.
 */
#include "nodara/base/nodara_exception.h"
#include "nodara/types/IP4Address.h"
#include "nodara/types/IPEndPoint.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace nodaralib;

// Catches a wrong byte order between the number, the text and the 4-byte form.
TEST(IP4AddressTest, TextValueAndBytes) {
    const IP4Address a("192.168.1.10");
    EXPECT_EQ(a.Get(), 0xC0A8010Au);
    EXPECT_EQ(a.ToString(), "192.168.1.10");
    uint8_t bytes[6] = {};
    // Writing at offset 1 puts the address in bytes[1] to bytes[4], so an implementation that
    // ignores the offset fails the comparison.
    a.ToByteArray(bytes, 1);
    EXPECT_EQ(std::vector<uint8_t>(bytes + 1, bytes + 5), (std::vector<uint8_t>{0xC0, 0xA8, 0x01, 0x0A}));
    EXPECT_EQ(IP4Address::ParseFromBytes(bytes, 1), a);
    EXPECT_EQ(IP4Address::ParseFromBytes(nullptr, 0), IP4Address::ANY);
    // The cast names the const char* constructor; a null text gives address 0 instead of an
    // exception.
    EXPECT_EQ(IP4Address(static_cast<const char*>(nullptr)).Get(), 0u);

    sockaddr_in sa{};
    a.As_sockaddr_in(&sa, 8000);
    EXPECT_EQ(sa.sin_family, AF_INET);
    EXPECT_EQ(ntohs(sa.sin_port), 8000);
    EXPECT_EQ(ntohl(sa.sin_addr.s_addr), 0xC0A8010Au);

    EXPECT_LT(IP4Address("10.0.0.1"), IP4Address("10.0.0.2"));
    EXPECT_LT(IP4Address("9.255.255.255"), IP4Address("10.0.0.0"));
}

// Catches the dotted-form check accepting out-of-range or negative numbers.
TEST(IP4AddressTest, DottedFormCheck) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // A port suffix is tolerated, and "localhost" is refused here although the constructor
    // resolves it: this check looks at the form only. 99999999999 does not fit 32 bits, so it also
    // tests overflow while reading digits.
    const Case cases[] = {
        {"1.2.3.4", true},    {"1.2.3.4:80", true},         {"255.255.255.255", true}, {"0.0.0.0", true},
        {"256.1.1.1", false}, {"-1.2.3.4", false},          {"1.2.3", false},          {"a.b.c.d", false},
        {"", false},          {"1.2.3.99999999999", false}, {"localhost", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IP4Address::IsIP4AddressFormat(c.text), c.accepted) << c.text;
    }
    EXPECT_FALSE(IP4Address::IsIP4AddressFormat(nullptr));
}

// Catches host names not being resolved, or an unresolvable one not refused with 2000.
TEST(IP4AddressTest, HostNamesResolveOrThrow) {
    EXPECT_EQ(IP4Address("localhost").ToString(), "127.0.0.1");
    try {
        // The top-level domain "invalid" is reserved and has no hosts, so the lookup is bound to
        // fail.
        IP4Address bad("no-such-host.invalid");
        FAIL() << "resolved to " << bad.ToString();
    } catch (const nodara_exception& e) {
        EXPECT_EQ(e.code, 2000);
    }
}

// Catches the port written in network order (it travels least significant byte first).
TEST(IPEndPointTest, TextAndSixByteForm) {
    const IPEndPoint ep("192.168.1.10:8000");
    EXPECT_EQ(ep.GetAddress().Get(), 0xC0A8010Au);
    EXPECT_EQ(ep.GetPort(), 8000);
    EXPECT_EQ(ep.ToString(), "192.168.1.10:8000");
    std::array<uint8_t, 6> bytes{};
    ep.ToByteArray(bytes.data(), 0);
    // 8000 is 0x1F40, so the port travels as 0x40, 0x1F, after an address that keeps its most
    // significant byte first.
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{0xC0, 0xA8, 0x01, 0x0A, 0x40, 0x1F}));
    EXPECT_EQ(IPEndPoint::ParseFromBytes(bytes.data(), 0), ep);
    EXPECT_EQ(*IPEndPoint::new_ParseFromBytes(bytes.data(), 0), ep);
    EXPECT_EQ(IPEndPoint::ParseFromBytes(nullptr, 0), IPEndPoint::ANY);

    EXPECT_EQ(IPEndPoint(""), IPEndPoint::ANY);
    EXPECT_EQ(IPEndPoint(static_cast<const char*>(nullptr)), IPEndPoint::ANY);
    EXPECT_EQ(IPEndPoint().ToString(), "0.0.0.0:0");
    EXPECT_EQ(IPEndPoint("localhost:80").ToString(), "127.0.0.1:80");
}

// Catches ordering by port before address, and lossy sockaddr_in conversions.
TEST(IPEndPointTest, OrderingAndSockaddr) {
    EXPECT_LT(IPEndPoint("10.0.0.1:1"), IPEndPoint("10.0.0.2:0"));
    EXPECT_LT(IPEndPoint("10.0.0.1:1"), IPEndPoint("10.0.0.1:2"));
    EXPECT_FALSE(IPEndPoint("10.0.0.1:1").Equals(nullptr));
    const IPEndPoint a("10.0.0.1:1");
    const IPEndPoint b = a;
    EXPECT_TRUE(a.Equals(&b));

    // 65535 is the largest port and would turn negative in a signed 16-bit step.
    const IPEndPoint ep("172.16.5.4:65535");
    const sockaddr_in sa = ep.get_sockaddr_in();
    EXPECT_EQ(ntohs(sa.sin_port), 65535);
    EXPECT_EQ(IPEndPoint(sa), ep);
    IPEndPoint assigned;
    assigned = sa;
    EXPECT_EQ(assigned, ep);

    IPEndPoint set;
    set.SetAddressFromBytes(nullptr, 0);
    EXPECT_EQ(set, IPEndPoint::ANY);
    set.Set("1.2.3.4", 5);
    // Only the port changes from 5 to 6; the address stays.
    set.SetPortA(6);
    EXPECT_EQ(set.ToString(), "1.2.3.4:6");
}
