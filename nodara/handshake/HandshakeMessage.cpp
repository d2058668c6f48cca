/*
 * Turns a handshake message into a run of typed attributes and back. Length and Write test the
 * same fields for emptiness, so a caller sizes its buffer with Length and then hands it to Write,
 * which knows nothing of the buffer's size. A field added to one must be added to the other and to
 * Parse. Parse is looser than Write: it takes attributes in whatever order they come, steps over
 * unknown types and tolerates values that are cut short.
 */
#include "nodara/handshake/HandshakeMessage.h"

#include "nodara/base/Logger.h"
#include "nodara/base/nodara_exception.h"

#include "platform/bytes/LittleEndian.h"

#include <algorithm>

namespace nodaralib {

namespace {

// These numbers are the wire format. Write has to emit them in rising order, because the stream
// reader takes a type that does not rise as the start of the next message.
enum Attribute : uint8_t {
    kType = 1,
    kPeer = 2,
    kHandshakeId = 3,
    kMethod = 5,
    kSide = 6,
    kPublicAddress = 7,
    kPrivateAddress = 8,
    kPorts = 9,
    kStep = 10,
    kRepeat = 11,
    kRole = 12,
    kRelaySession = 13,
    kExchange = 14,
};

constexpr int kHeader = 3;

bool IsEmpty(const Guid& g) {
    return g == Guid::Empty;
}

// A cursor over the caller's buffer. It checks no bounds, so the buffer must hold Length() bytes.
class Writer {
public:
    explicit Writer(uint8_t* out) : out_(out) {}
    // The length field has 16 bits, so a value may take at most 65535 bytes, which for ports means
    // 32767 entries.
    void Header(uint8_t type, int length) {
        out_[pos_] = type;
        plat::StoreU16(out_ + pos_ + 1, static_cast<uint16_t>(length));
        pos_ += kHeader;
    }
    // Only the low byte is stored, so values must lie between 0 and 255.
    void Byte(uint8_t type, int value) {
        if (value != 0) {
            Header(type, 1);
            out_[pos_++] = static_cast<uint8_t>(value);
        }
    }
    void Id(uint8_t type, const Guid& g) {
        if (!IsEmpty(g)) {
            Header(type, Guid::ByteLength);
            g.WriteToByteArray(out_, pos_);
            pos_ += Guid::ByteLength;
        }
    }
    void Address(uint8_t type, const IP4Address& a) {
        if (a.Get() != 0) {
            Header(type, 4);
            a.ToByteArray(out_, pos_);
            pos_ += 4;
        }
    }
    uint8_t* At() { return out_ + pos_; }
    void Skip(int n) { pos_ += n; }
    int Position() const { return pos_; }

private:
    uint8_t* out_;
    int pos_ = 0;
};

} // namespace

int HandshakeMessage::Length() const {
    // The type attribute, 3 header bytes and 1 value byte, counts even when messageType is 0. With
    // a method, a public address and two ports the sum is 4 + 4 + 7 + 7 = 22.
    int n = 4;
    if (!peer.IsEmpty()) {
        n += kHeader + peer.GetSerializationLength(true);
    }
    n += IsEmpty(handshakeId) ? 0 : kHeader + Guid::ByteLength;
    n += IsEmpty(exchange) ? 0 : kHeader + Guid::ByteLength;
    for (int v : {method, side, step, repeat, role}) {
        n += v != 0 ? 4 : 0;
    }
    n += publicAddress.Get() != 0 ? 7 : 0;
    n += privateAddress.Get() != 0 ? 7 : 0;
    n += ports.empty() ? 0 : kHeader + 2 * static_cast<int>(ports.size());
    n += relaySession != 0 ? 7 : 0;
    return n;
}

int HandshakeMessage::Write(uint8_t* buffer) const {
    if (buffer == nullptr) {
        throw nodara_exception(nodara_exception::HandshakeMessageNullBuffer);
    }
    Writer w(buffer);
    // Written without a zero test, since the stream reader demands that a message begin with
    // attribute type 1.
    w.Header(kType, 1);
    *w.At() = static_cast<uint8_t>(messageType);
    w.Skip(1);
    if (!peer.IsEmpty()) {
        const int length = peer.GetSerializationLength(true);
        w.Header(kPeer, length);
        // The peer writes at an offset into the whole buffer and does not move the cursor, so Skip
        // must follow with the length computed for the same flag.
        peer.WriteBytes(buffer, w.Position(), true);
        w.Skip(length);
    }
    w.Id(kHandshakeId, handshakeId);
    w.Byte(kMethod, method);
    w.Byte(kSide, side);
    w.Address(kPublicAddress, publicAddress);
    w.Address(kPrivateAddress, privateAddress);
    if (!ports.empty()) {
        w.Header(kPorts, 2 * static_cast<int>(ports.size()));
        for (uint16_t port : ports) {
            plat::StoreU16(w.At(), port);
            w.Skip(2);
        }
    }
    w.Byte(kStep, step);
    w.Byte(kRepeat, repeat);
    w.Byte(kRole, role);
    if (relaySession != 0) {
        w.Header(kRelaySession, 4);
        plat::StoreU32(w.At(), static_cast<uint32_t>(relaySession));
        w.Skip(4);
    }
    w.Id(kExchange, exchange);
    return w.Position();
}

int HandshakeMessage::Parse(const uint8_t* buffer, int length) {
    // Ports are appended below, so without this a reused object would keep the ports of its
    // previous message.
    Clear();
    int pos = 0;
    // One or two bytes left at the end cannot hold a header; they stop the loop and lead to the
    // size warning.
    while (buffer != nullptr && pos + kHeader <= length) {
        const uint8_t type = buffer[pos];
        const int declared = plat::LoadU16(buffer + pos + 1);
        const uint8_t* value = buffer + pos + kHeader;
        // Only the bytes given are ever read; a value cut short reads as far as it goes.
        const int avail = std::min(declared, length - pos - kHeader);
        switch (type) {
        case kType:
            messageType = avail >= 1 ? value[0] : 0;
            break;
        case kPeer:
            peer.Parse(value, 0, avail);
            break;
        case kHandshakeId:
        case kExchange:
            // A shortened id is ignored and the field stays empty.
            if (avail >= Guid::ByteLength) {
                (type == kHandshakeId ? handshakeId : exchange).ParseFromBytes(value, 0);
            }
            break;
        case kMethod:
        case kSide:
        case kStep:
        case kRepeat:
        case kRole: {
            const int v = avail >= 1 ? value[0] : 0;
            (type == kMethod ? method : type == kSide ? side : type == kStep ? step : type == kRepeat ? repeat : role) = v;
            if (type == kRepeat && v > 4) {
                Logger::WriteLogEntry("HandshakeMessage:ParseAttribute", "WARNING: Unusual number of repeats?");
            }
            break;
        }
        case kPublicAddress:
        case kPrivateAddress:
            if (avail >= 4) {
                (type == kPublicAddress ? publicAddress : privateAddress) = IP4Address::ParseFromBytes(value, 0);
            }
            break;
        case kPorts:
            // A trailing odd byte is dropped: 5 available bytes give two ports.
            for (int i = 0; i + 1 < avail; i += 2) {
                ports.push_back(plat::LoadU16(value + i));
            }
            break;
        case kRelaySession:
            if (avail >= 4) {
                relaySession = static_cast<int32_t>(plat::LoadU32(value));
            }
            break;
        default:
            break;
        }
        // Moves by the declared length, not the available one. An attribute at 4 that declares 8
        // bytes in a 10-byte buffer takes pos to 15, which ends the loop, logs the warning and is
        // returned, so the result can exceed length.
        pos += declared + kHeader;
    }
    if (pos != length) {
        Logger::WriteLogEntry("HandshakeMessage:Parse", "WARNING: Parsed data size is not equal to passed data size!");
    }
    return pos;
}

} // namespace nodaralib
