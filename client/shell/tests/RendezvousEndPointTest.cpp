#include "client/shell/RendezvousEndPoint.h"

#include <gtest/gtest.h>

// Catches end points read wrongly (address byte order, the default port when
// none is given), values out of range or host names taken (a name lookup at
// start-up), and trailing junk accepted.
TEST(RendezvousEndPoint, ParsesAddressBytesAndPort) {
    const struct {
        const char* text;
        bool ok;
        uint32_t address;
        uint16_t port;
    } cases[] = {
        {"127.0.0.1:10380", true, 0x7F000001u, 10380},
        {"10.20.30.40:6107", true, 0x0A141E28u, 6107},
        {"192.168.1.9", true, 0xC0A80109u, 10380},
        {"256.1.1.1:10380", false, 0, 0},
        {"1.2.3:10380", false, 0, 0},
        {"1.2.3.4:70000", false, 0, 0},
        {"1.2.3.4:0", false, 0, 0},
        {"1.2.3.4:10380x", false, 0, 0},
        {"rendezvous.example:10380", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto endPoint = ParseRendezvousEndPoint(c.text);
        ASSERT_EQ(endPoint.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(endPoint->GetAddress(), nodaralib::IP4Address(c.address)) << c.text;
            EXPECT_EQ(endPoint->GetPort(), c.port) << c.text;
        }
    }
}
