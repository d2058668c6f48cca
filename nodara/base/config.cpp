/*
 * Defines the process-wide settings with their defaults, and accessors for part of them. The
 * accessors work on the same public static members that code may also use directly, so both ways
 * see the same value. The defaults are constants, in place before any dynamic initialisation runs.
 * Setters store what they are given, so keeping a value in range is up to the caller.
 */
#include "nodara/base/config.h"

namespace nodaralib {

// 10080 minutes are 7 days.
int config::UPNPExpiration_minutes = 10080;
int config::NATPMPExpiration_minutes = 10080;
int config::TCP_SYNCH_READ_TIMEOUT = 12000;
bool config::CLIENT_DEBUG = false;
int config::TCPOVERUDP_PACKET_SIZE = 1452;
int config::TCPOVERUDP_SND_WND_SIZE = 32;
std::array<uint8_t, 16> config::INDEX_SERVICE_KEY = {};
std::array<uint8_t, 16> config::INDEX_SERVICE_IV = {};
std::array<uint8_t, 16> config::HANDSHAKE_EXCHANGE_CONSTANT = {0x5a, 0x17, 0xc3, 0x88, 0x2e, 0x91, 0x4b, 0xf0,
                                                               0x06, 0xd5, 0x7c, 0x39, 0xa2, 0x6e, 0x13, 0xbf};
// Reducing by 251 leaves 0 to 250; a byte of 255 becomes 4.
int config::HANDSHAKE_BYTE_MODULUS = 251;
// Reducing by 127 leaves 0 to 126, so 250 becomes 123.
int config::HANDSHAKE_SMALL_MODULUS = 127;
std::array<uint8_t, 4> config::HANDSHAKE_MAGIC_VALUE = {0x4e, 0x48, 0x53, 0x4b};

int config::get_UPNPExpiration_minutes() {
    return UPNPExpiration_minutes;
}
void config::set_UPNPExpiration_minutes(int value) {
    UPNPExpiration_minutes = value;
}
int config::get_NATPMPExpiration_minutes() {
    return NATPMPExpiration_minutes;
}
void config::set_NATPMPExpiration_minutes(int value) {
    NATPMPExpiration_minutes = value;
}
int config::get_TCP_SYNCH_READ_TIMEOUT() {
    return TCP_SYNCH_READ_TIMEOUT;
}
void config::set_TCP_SYNCH_READ_TIMEOUT(int value) {
    TCP_SYNCH_READ_TIMEOUT = value;
}
bool config::get_CLIENT_DEBUG() {
    return CLIENT_DEBUG;
}
void config::set_CLIENT_DEBUG(bool value) {
    CLIENT_DEBUG = value;
}
int config::get_TCPOVERUDP_PACKET_SIZE() {
    return TCPOVERUDP_PACKET_SIZE;
}
void config::set_TCPOVERUDP_PACKET_SIZE(int value) {
    TCPOVERUDP_PACKET_SIZE = value;
}
int config::get_TCPOVERUDP_SND_WND_SIZE() {
    return TCPOVERUDP_SND_WND_SIZE;
}
void config::set_TCPOVERUDP_SND_WND_SIZE(int value) {
    TCPOVERUDP_SND_WND_SIZE = value;
}
// Returns a copy: changing it does not change the setting, which takes set_INDEX_SERVICE_KEY.
std::array<uint8_t, 16> config::get_INDEX_SERVICE_KEY() {
    return INDEX_SERVICE_KEY;
}
void config::set_INDEX_SERVICE_KEY(const std::array<uint8_t, 16>& value) {
    INDEX_SERVICE_KEY = value;
}
std::array<uint8_t, 16> config::get_INDEX_SERVICE_IV() {
    return INDEX_SERVICE_IV;
}
void config::set_INDEX_SERVICE_IV(const std::array<uint8_t, 16>& value) {
    INDEX_SERVICE_IV = value;
}

} // namespace nodaralib
