#pragma once

#include "nodara/types/IP4Address.h"

#include <cstdint>

namespace nodaralib {

// NAT-PMP (RFC 6886) towards the default gateway. Every failure gives 0.0.0.0 or port 0.
class NatPMP {
public:
    static constexpr uint16_t ClientPort = 5350;
    static constexpr uint16_t ServerPort = 5351;

    // The public address that the default gateway reports; the gateway that answered goes
    // through `gateway` (0.0.0.0 when none did).
    static IP4Address getExternalAddress(const IP4Address& localAddress, IP4Address* gateway);
    // Asks for a mapping; connectionType 1 is TCP, anything else UDP. A gateway of 0.0.0.0
    // means the default gateway. The external port granted, or 0.
    static unsigned short Map(int connectionType, unsigned short internalPort, unsigned short suggestedExternalPort,
                              unsigned lifetimeSeconds, IP4Address gateway);

    // The answer to `opcode` when `answer` is one that the gateway sent: right size, answer
    // opcode, result 0.
    static bool IsAnswer(const uint8_t* answer, size_t length, uint8_t opcode, size_t expectedLength);
};

} // namespace nodaralib
