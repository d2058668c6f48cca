/*
 * Packs the probe, the relay hello and the relay answer into fixed-size byte arrays, and reads
 * probe and answer back. Integers go through the little-endian helpers, so the bytes do not depend
 * on the host's byte order.
 */
#include "nodara/handshake/ProbePacket.h"

#include "platform/bytes/LittleEndian.h"

namespace nodaralib {

std::array<uint8_t, ProbePacket::Size> ProbePacket::Bytes() const {
    std::array<uint8_t, Size> out{};
    handshakeId.WriteToByteArray(out.data(), 0);
    plat::StoreU32(out.data() + 16, p1);
    plat::StoreU32(out.data() + 20, p2);
    return out;
}

std::optional<ProbePacket> ProbePacket::Parse(const uint8_t* data, size_t size) {
    // Checked before the loads at fixed offsets below, which reach up to byte 23. Longer input is
    // accepted and the surplus ignored.
    if (data == nullptr || size < Size) {
        return std::nullopt;
    }
    ProbePacket probe;
    probe.handshakeId = Guid(data, 0);
    probe.p1 = plat::LoadU32(data + 16);
    probe.p2 = plat::LoadU32(data + 20);
    return probe;
}

std::array<uint8_t, RelayHello::Size> RelayHello::Bytes(int32_t session, const Guid& handshakeId) {
    std::array<uint8_t, Size> out{};
    plat::StoreU32(out.data(), static_cast<uint32_t>(session));
    handshakeId.WriteToByteArray(out.data(), 4);
    return out;
}

std::array<uint8_t, RelayAnswer::Size> RelayAnswer::Bytes() const {
    // The zero fill matters here: id, status and port cover bytes 0 to 21, so bytes 22 and 23 go
    // out as zero.
    std::array<uint8_t, Size> out{};
    handshakeId.WriteToByteArray(out.data(), 0);
    plat::StoreU32(out.data() + 16, status);
    plat::StoreU16(out.data() + 20, port);
    return out;
}

std::optional<RelayAnswer> RelayAnswer::Parse(const uint8_t* data, size_t size) {
    if (data == nullptr || size < Size) {
        return std::nullopt;
    }
    RelayAnswer answer;
    answer.handshakeId = Guid(data, 0);
    answer.status = plat::LoadU32(data + 16);
    answer.port = plat::LoadU16(data + 20);
    return answer;
}

} // namespace nodaralib
