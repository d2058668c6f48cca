#pragma once

#include "nodara/types/Guid.h"
#include "nodara/types/IP4Address.h"
#include "nodara/types/Peer.h"

#include <cstdint>
#include <vector>

namespace nodaralib {

enum TunnelOpenMethod : int { None = 0, OpenInternet = 1, EqualPublicIP = 2, UPNP = 3, CyclicShot = 4, Relay = 5 };
enum TunnelOpenSide : int { NoSide = 0, Inviter = 1, Passer = 2 };
// 1: the peer whose application asked for the tunnel; 2: the peer that accepted it.
enum ConnectRole : int { Requesting = 1, Accepting = 2 };

// One message between a handshake client and the handshake server. Byte form: attributes of
// u8 type, u16 little-endian length and the value, in rising type order; a zero or empty field
// is left out (and reads back as zero or empty).
class HandshakeMessage {
public:
    // Fixed step values.
    static constexpr int StepEnvironment = 1;
    static constexpr int StepInstruction = 2;
    static constexpr int StepStart = 3;
    static constexpr int StepBreach = 253;
    static constexpr int StepEnd = 254;

    int messageType = 0;
    Peer peer;
    Guid handshakeId = Guid::Empty;
    int method = 0;
    int side = 0;
    IP4Address publicAddress;
    IP4Address privateAddress;
    std::vector<uint16_t> ports;
    int step = 0;
    int repeat = 0;
    int role = 0;
    int32_t relaySession = 0;
    Guid exchange = Guid::Empty;

    // The exact number of bytes Write produces.
    int Length() const;
    // Writes Length() bytes; throws nodara_exception 8997 for a null buffer.
    int Write(uint8_t* buffer) const;
    // Clears the message, then reads the attributes found in the `length` bytes (never beyond
    // them). Returns the bytes walked. A malformed peer attribute throws the peer's exception.
    int Parse(const uint8_t* buffer, int length);

    void Clear() { *this = HandshakeMessage(); }
};

} // namespace nodaralib
