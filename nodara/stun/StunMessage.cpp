/*
 * Converts STUN messages to and from their wire form: a 20-byte header followed by type, length
 * and value attributes, all big-endian. Serializing appends the attributes first and writes the
 * total length into the header afterwards. Parsing checks that length against the datagram, then
 * walks the attributes and hands each value to ParseAttribute. A single malformed attribute
 * rejects the whole message, so callers never see a partly decoded one.
 */
#include "nodara/stun/StunMessage.h"

#include "platform/bytes/BigEndian.h"

namespace nodaralib {

namespace {

constexpr size_t kHeaderSize = 20;
constexpr size_t kAttributeHeaderSize = 4;
constexpr size_t kAddressLength = 8;
constexpr size_t kMaxTextLength = 255;
constexpr size_t kMaxErrorCodeLength = 261;
constexpr size_t kMaxUnknownAttributesLength = 16;
// The 16 bytes allowed could carry eight types, but only the first four are stored.
constexpr size_t kMaxUnknownAttributesKept = 4;

enum AttributeType : uint16_t {
    MappedAddress = 0x0001,
    ResponseAddress = 0x0002,
    ChangeRequest = 0x0003,
    SourceAddress = 0x0004,
    ChangedAddress = 0x0005,
    Username = 0x0006,
    Password = 0x0007,
    MessageIntegrity = 0x0008,
    ErrorCode = 0x0009,
    UnknownAttributes = 0x000A,
    ReflectedFrom = 0x000B,
    XorMappedAddressNew = 0x0020,
    XorOnly = 0x0021,
    XorMappedAddress = 0x8020,
    ServerName = 0x8022,
    SecondaryAddress = 0x8050,
};

using plat::LoadBE16;
using plat::LoadBE32;

void AppendBE16(std::vector<uint8_t>& out, uint16_t v) {
    // The write position is taken after the resize, because growing may move the buffer.
    out.resize(out.size() + 2);
    plat::StoreBE16(out.data() + out.size() - 2, v);
}

void AppendBE32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    plat::StoreBE32(out.data() + out.size() - 4, v);
}

// Adds 12 bytes: the 4-byte attribute header and the 8-byte value.
void AppendAddress(std::vector<uint8_t>& out, uint16_t type, const StunAddress& a) {
    AppendBE16(out, type);
    AppendBE16(out, kAddressLength);
    out.push_back(a.pad);
    out.push_back(a.family);
    AppendBE16(out, a.port);
    AppendBE32(out, a.address);
}

void AppendText(std::vector<uint8_t>& out, uint16_t type, const std::string& text) {
    // Longer text is cut to 255 bytes, and the length field states the cut size. No padding
    // follows, so the next attribute may start at an odd offset.
    const size_t n = std::min(text.size(), kMaxTextLength);
    AppendBE16(out, type);
    AppendBE16(out, static_cast<uint16_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

std::optional<StunAddress> ParseAddress(const uint8_t* value, size_t length) {
    // The length is tested first so that value[1] is read only when it exists. Family 1 is IPv4,
    // the only one whose address fits the 32-bit field.
    if (length != kAddressLength || value[1] != 1) {
        return std::nullopt;
    }
    return StunAddress{value[0], value[1], LoadBE16(value + 2), LoadBE32(value + 4)};
}

bool ParseAttribute(StunMessage& m, uint16_t type, const uint8_t* value, size_t length) {
    const auto address = [&](std::optional<StunAddress>& target) {
        // Assigned even on failure, but the caller then drops the whole message. When a type
        // occurs twice, the later value wins.
        target = ParseAddress(value, length);
        return target.has_value();
    };
    const auto text = [&](std::optional<std::string>& target) {
        if (length > kMaxTextLength) {
            return false;
        }
        target = std::string(reinterpret_cast<const char*>(value), length);
        return true;
    };
    switch (type) {
    case MappedAddress:
        return address(m.mappedAddress);
    case ResponseAddress:
        return address(m.responseAddress);
    case SourceAddress:
        return address(m.sourceAddress);
    case ChangedAddress:
        return address(m.changedAddress);
    case ReflectedFrom:
        return address(m.reflectedFrom);
    case XorMappedAddress:
        return address(m.xorMappedAddress);
    case SecondaryAddress:
        return address(m.secondaryAddress);
    case ChangeRequest:
        if (length != 4) {
            return false;
        }
        m.changeRequest = LoadBE32(value);
        return true;
    case Username:
        return text(m.username);
    case Password:
        return text(m.password);
    case ServerName:
        return text(m.serverName);
    case ErrorCode: {
        if (length < 4 || length > kMaxErrorCodeLength) {
            return false;
        }
        StunErrorCode e;
        // The class is in the low three bits of the third byte and the rest of the code in the
        // fourth, so error 401 arrives as class 4 and number 1. A length of exactly 4 leaves the
        // reason empty.
        e.errorClass = static_cast<uint8_t>(value[2] & 0x07);
        e.number = value[3];
        e.reason.assign(reinterpret_cast<const char*>(value + 4), length - 4);
        m.errorCode = std::move(e);
        return true;
    }
    case UnknownAttributes: {
        if (length > kMaxUnknownAttributesLength || length % 4 != 0) {
            return false;
        }
        std::vector<uint16_t> types;
        // Each type takes two bytes: a length of 4 yields two types, while 8, 12 and 16 all yield
        // four.
        for (size_t i = 0; i + 2 <= length && types.size() < kMaxUnknownAttributesKept; i += 2) {
            types.push_back(LoadBE16(value + i));
        }
        m.unknownAttributes = std::move(types);
        return true;
    }
    case XorOnly:
        // Presence alone counts; the value is not looked at.
        m.xorOnly = true;
        return true;
    case MessageIntegrity:
    case XorMappedAddressNew:
        // Current servers add the newer XOR-MAPPED-ADDRESS beside MAPPED-ADDRESS; it is skipped
        // so that their answers still parse.
        return true;
    default:
        // Types from 0x8000 up are optional and skipped when unknown, while an unknown type below
        // that makes the message unusable: 0x9000 passes, 0x0030 rejects the datagram.
        return type >= 0x8000;
    }
}

} // namespace

std::vector<uint8_t> SerializeStunMessage(const StunMessage& m) {
    std::vector<uint8_t> out;
    out.reserve(64);
    AppendBE16(out, m.type);
    // Holds the place of the length, which is known only after the attributes are written.
    AppendBE16(out, 0);
    out.insert(out.end(), m.transactionId.begin(), m.transactionId.end());
    const std::pair<uint16_t, const std::optional<StunAddress>*> addresses[] = {
        {MappedAddress, &m.mappedAddress},     {ResponseAddress, &m.responseAddress},
        {SourceAddress, &m.sourceAddress},     {ChangedAddress, &m.changedAddress},
        {ReflectedFrom, &m.reflectedFrom},     {XorMappedAddress, &m.xorMappedAddress},
        {SecondaryAddress, &m.secondaryAddress},
    };
    // A change request of 0 asks for nothing and is left out, the same as an unset one.
    if (m.changeRequest && *m.changeRequest != 0) {
        AppendBE16(out, ChangeRequest);
        AppendBE16(out, 4);
        AppendBE32(out, *m.changeRequest);
    }
    for (const auto& [type, value] : addresses) {
        if (value->has_value()) {
            AppendAddress(out, type, **value);
        }
    }
    if (m.username) {
        AppendText(out, Username, *m.username);
    }
    if (m.password) {
        AppendText(out, Password, *m.password);
    }
    if (m.serverName) {
        AppendText(out, ServerName, *m.serverName);
    }
    // The header is not counted. A request with only a change request is 28 bytes long and stores
    // 8.
    const uint16_t length = static_cast<uint16_t>(out.size() - kHeaderSize);
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
    return out;
}

std::optional<StunMessage> ParseStunMessage(std::span<const uint8_t> datagram) {
    if (datagram.size() < kHeaderSize) {
        return std::nullopt;
    }
    const uint8_t* p = datagram.data();
    StunMessage m;
    m.type = LoadBE16(p);
    m.length = LoadBE16(p + 2);
    // The size must match exactly, so both truncated datagrams and those with trailing bytes are
    // refused.
    if (datagram.size() != kHeaderSize + m.length) {
        return std::nullopt;
    }
    std::copy(p + 4, p + kHeaderSize, m.transactionId.begin());
    size_t at = kHeaderSize;
    while (at < datagram.size()) {
        const size_t remaining = datagram.size() - at;
        // One to three leftover bytes cannot hold an attribute header. This test also keeps the
        // subtraction below from wrapping.
        if (remaining < kAttributeHeaderSize) {
            return std::nullopt;
        }
        const uint16_t type = LoadBE16(p + at);
        const size_t length = LoadBE16(p + at + 2);
        // Guarantees that the value lies inside the datagram. A length of 0 passes, so
        // ParseAttribute has to check the length before reading a value.
        if (length > remaining - kAttributeHeaderSize) {
            return std::nullopt;
        }
        if (!ParseAttribute(m, type, p + at + kAttributeHeaderSize, length)) {
            return std::nullopt;
        }
        // Advances by the exact length without rounding up to four, matching AppendText: a 5-byte
        // text moves on by 9. Each step is at least 4, so the loop ends.
        at += kAttributeHeaderSize + length;
    }
    return m;
}

} // namespace nodaralib
