#pragma once

#include "nodara/types/Guid.h"
#include "nodara/types/IPEndPoint.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace nodaralib {

// The 24-byte probe between two peers: handshake id, then two u32 little-endian numbers.
struct ProbePacket {
    static constexpr int Size = 24;
    Guid handshakeId = Guid::Empty;
    uint32_t p1 = 0;
    uint32_t p2 = 0;

    std::array<uint8_t, Size> Bytes() const;
    // Needs at least 24 bytes; anything shorter is no probe.
    static std::optional<ProbePacket> Parse(const uint8_t* data, size_t size);
};

// A relay's packets: the hello (u32 session, handshake id) and its answer (handshake id,
// u32 status, u16 port at byte 20; bytes 22 and 23 unused). All little-endian.
struct RelayHello {
    static constexpr int Size = 20;
    static std::array<uint8_t, Size> Bytes(int32_t session, const Guid& handshakeId);
};

struct RelayAnswer {
    static constexpr int Size = 24;
    Guid handshakeId = Guid::Empty;
    uint32_t status = 0;
    uint16_t port = 0;

    std::array<uint8_t, Size> Bytes() const;
    static std::optional<RelayAnswer> Parse(const uint8_t* data, size_t size);
};

} // namespace nodaralib
