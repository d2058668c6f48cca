#include "nodara/base/config.h"

#include <gtest/gtest.h>

using namespace nodaralib;

// Catches a setting whose default drifted from what peers and the server expect.
TEST(ConfigTest, DefaultsAndAccessors) {
    EXPECT_EQ(config::get_UPNPExpiration_minutes(), 10080);
    EXPECT_EQ(config::get_NATPMPExpiration_minutes(), 10080);
    EXPECT_EQ(config::get_TCP_SYNCH_READ_TIMEOUT(), 12000);
    EXPECT_FALSE(config::get_CLIENT_DEBUG());
    EXPECT_EQ(config::get_TCPOVERUDP_PACKET_SIZE(), 1452);
    EXPECT_EQ(config::get_TCPOVERUDP_SND_WND_SIZE(), 32);

    config::set_TCP_SYNCH_READ_TIMEOUT(500);
    EXPECT_EQ(config::TCP_SYNCH_READ_TIMEOUT, 500);
    config::set_TCP_SYNCH_READ_TIMEOUT(12000);
}
