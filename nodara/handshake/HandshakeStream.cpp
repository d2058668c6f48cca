/*
 * Collects stream blocks and cuts complete messages off the front of what is held. Feed appends
 * the block, asks FirstMessageLength repeatedly for the next cut, and keeps the unfinished rest
 * for its next call. Attribute values are not looked at here, only types and lengths.
 */
#include "nodara/handshake/HandshakeStream.h"

#include "nodara/base/nodara_exception.h"

#include "platform/bytes/LittleEndian.h"

namespace nodaralib {

size_t HandshakeStreamReader::FirstMessageLength(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    if (data[0] != 1) {
        throw nodara_exception(nodara_exception::HandshakeInvalidByteSequence);
    }
    size_t pos = 0;
    int last = -1;
    for (;;) {
        if (pos == size) {
            return pos;
        }
        const int type = data[pos];
        // An equal type ends the message too. Types 1, 3, 5, 1 are cut before the second 1.
        if (type <= last) {
            return pos;
        }
        // No attribute is written with an empty value, so fewer than 4 bytes is never whole.
        if (size - pos < 4) {
            return 0;
        }
        // An attribute at 4 with a 2-byte value ends at 4 + 3 + 2 = 9; if fewer than 9 bytes are
        // held, the message waits for more.
        const size_t next = pos + 3 + plat::LoadU16(data + pos + 1);
        if (next > size) {
            return 0;
        }
        last = type;
        pos = next;
    }
}

HandshakeStreamReader::Result HandshakeStreamReader::Feed(const uint8_t* data, size_t size) {
    Result result;
    if (data != nullptr && size > 0) {
        held_.insert(held_.end(), data, data + size);
    }
    size_t start = 0;
    try {
        while (start < held_.size()) {
            const size_t length = FirstMessageLength(held_.data() + start, held_.size() - start);
            if (length == 0) {
                break;
            }
            result.messages.emplace_back(held_.begin() + static_cast<std::ptrdiff_t>(start),
                                         held_.begin() + static_cast<std::ptrdiff_t>(start + length));
            start += length;
        }
    } catch (const nodara_exception&) {
        result.error = Error::InvalidSequence;
    }
    // The cut messages are removed in one go after the loop, also when a later one was invalid.
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(start));
    // Checked after cutting, so a large block of complete messages does not count as overflow.
    if (result.error == Error::None && held_.size() >= Capacity) {
        result.error = Error::Overflow;
    }
    if (result.error != Error::None) {
        held_.clear();
    }
    return result;
}

} // namespace nodaralib
