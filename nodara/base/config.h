#pragma once

#include <array>
#include <cstdint>

namespace nodaralib {

// Process-wide settings of the library.
class config {
public:
    // Lease of UPnP port mappings, and the age beyond which the manager removes them.
    static int UPNPExpiration_minutes;
    // Lease of NAT-PMP port mappings.
    static int NATPMPExpiration_minutes;
    // Receive time-out of the synchronous TCP exchanges with the rendezvous server.
    static int TCP_SYNCH_READ_TIMEOUT;
    static bool CLIENT_DEBUG;
    static int TCPOVERUDP_PACKET_SIZE;
    static int TCPOVERUDP_SND_WND_SIZE;
    // AES-128 key and vector of the index service's obfuscation; the deployment's index server
    // defines them, so there are no built-in values (all zero until set).
    static std::array<uint8_t, 16> INDEX_SERVICE_KEY;
    static std::array<uint8_t, 16> INDEX_SERVICE_IV;

    // The handshake's exchange scheme and the 4-byte check of a new TCP tunnel. They must be the
    // same in every peer and in the deployment's handshake server; they identify the protocol,
    // they keep nothing secret.
    static std::array<uint8_t, 16> HANDSHAKE_EXCHANGE_CONSTANT;
    // 1..256; bytes are reduced by it.
    static int HANDSHAKE_BYTE_MODULUS;
    // 1..256; bytes 0 and 8 are reduced further by it.
    static int HANDSHAKE_SMALL_MODULUS;
    static std::array<uint8_t, 4> HANDSHAKE_MAGIC_VALUE;

    static int get_UPNPExpiration_minutes();
    static void set_UPNPExpiration_minutes(int value);
    static int get_NATPMPExpiration_minutes();
    static void set_NATPMPExpiration_minutes(int value);
    static int get_TCP_SYNCH_READ_TIMEOUT();
    static void set_TCP_SYNCH_READ_TIMEOUT(int value);
    static bool get_CLIENT_DEBUG();
    static void set_CLIENT_DEBUG(bool value);
    static int get_TCPOVERUDP_PACKET_SIZE();
    static void set_TCPOVERUDP_PACKET_SIZE(int value);
    static int get_TCPOVERUDP_SND_WND_SIZE();
    static void set_TCPOVERUDP_SND_WND_SIZE(int value);
    static std::array<uint8_t, 16> get_INDEX_SERVICE_KEY();
    static void set_INDEX_SERVICE_KEY(const std::array<uint8_t, 16>& value);
    static std::array<uint8_t, 16> get_INDEX_SERVICE_IV();
    static void set_INDEX_SERVICE_IV(const std::array<uint8_t, 16>& value);
};

} // namespace nodaralib
