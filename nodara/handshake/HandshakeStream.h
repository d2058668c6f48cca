#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nodaralib {

// Cuts the handshake server's TCP stream into messages. Messages have no length prefix: one
// ends where the attribute types stop rising (the next begins with type 1 again) or where the
// data ends exactly on an attribute boundary. Bytes of an unfinished message are held for the
// next block.
class HandshakeStreamReader {
public:
    // A message and the bytes held before it must fit in this much.
    static constexpr size_t Capacity = 8192;

    enum class Error {
        None,
        // The held data does not begin with an attribute of type 1 (nodara_exception 8996).
        InvalidSequence,
        // Capacity bytes held without a complete message.
        Overflow,
    };

    struct Result {
        // Every complete message of the data, in order.
        std::vector<std::vector<uint8_t>> messages;
        // Set once the stream cannot go on; the messages before the fault are still returned.
        Error error = Error::None;
    };

    Result Feed(const uint8_t* data, size_t size);
    // How much the next Feed may bring without passing Capacity.
    size_t Room() const { return held_.size() >= Capacity ? 0 : Capacity - held_.size(); }
    size_t Held() const { return held_.size(); }

    // Length of the first complete message of `size` bytes; 0 while it is incomplete. Throws
    // nodara_exception 8996 when the data does not begin with the byte 1.
    static size_t FirstMessageLength(const uint8_t* data, size_t size);

private:
    std::vector<uint8_t> held_;
};

} // namespace nodaralib
