/*
 * Turns a message object into the bytes of the rendezvous protocol and back. Writing takes two
 * passes over the same fields: GetSerializationLength adds up the size and refuses over-long
 * values, then WriteToByteArray emits the attributes. Reading goes the other way: Parse resets the
 * object, walks the attribute heads and hands each value to ReadAttribute, which stores it by its
 * code. Fields at their defaults are left out, apart from the header word and the type. A new
 * attribute therefore needs matching steps in ClearValues, GetSerializationLength,
 * WriteToByteArray and ReadAttribute.
 */
#include "nodara/checkpoint/CheckPointMessage.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/types/ByteWriter.h"

#include <cstring>

namespace nodaralib {

namespace {

// These numbers are the code bytes on the wire, so renumbering one breaks the exchange with
// programs that use the present values. They do not give the order of writing: kMessageType is 15
// but goes first.
enum AttributeCode : uint8_t {
    kMessageId = 0,
    kAccessToken1 = 1,
    kAccessToken2 = 2,
    kText = 3,
    kPeerId = 4,
    kPeer = 5,
    kPeers = 6,
    kEndPoint = 7,
    kQuery = 8,
    kConnectTargetId = 9,
    kConnectTargetSecondaryId = 10,
    kConnectionType = 11,
    kValue = 12,
    kHandshakeEndPoint = 13,
    kHandshakeId = 14,
    kMessageType = 15,
    kTransactionId = 16,
    kExtraId = 17,
    kNoAck = 18,
    kData = 19,
    kMessageTargetId = 20,
    kMessageTargetSecondaryId = 21,
    kMessageKind = 22,
    kIndexServers = 23,
    kPeerIds = 24,
    kSessionToken = 25,
    kStunServers = 26,
};

// One code byte plus two bytes of value length stand before each value.
constexpr int kHeadLength = 3;
constexpr int kHeaderWordLength = 4;
// An end point followed by its int32 value. Writer and reader both step by this size, since the
// attribute carries no entry count.
constexpr int kIndexServerEntryLength = IPEndPoint::ByteLength + 4;
constexpr size_t kMaxValueLength = 65535;

// Value lengths travel in 16 bits; a longer value would corrupt the message.
int CheckedLength(size_t length) {
    // A length of 65535 still passes and 65536 throws. The error shares code 8991 with the
    // null-buffer case, so only the message text tells the two apart.
    if (length > kMaxValueLength) {
        throw nodara_exception(
            "CheckPointMessage.WriteToByteArray - attribute value excides maximal length of 65535",
            nodara_exception::CheckPointMessageNullBuffer);
    }
    return static_cast<int>(length);
}

// A minimum, not an exact match: surplus bytes in a value are ignored, and Parse still steps over
// them because it advances by the length in the head.
void RequireLength(int length, int needed) {
    if (length < needed) {
        throw nodara_exception(nodara_exception::InvalidByteSequence);
    }
}

// The records lie back to back under one attribute head, so the 65535 limit applies to their sum
// and not to each record. The sum is kept in size_t and narrowed to int only after the check.
int PeersLength(const std::vector<Peer>& peers) {
    size_t sum = 0;
    for (const Peer& p : peers) {
        sum += static_cast<size_t>(p.GetSerializationLength(true));
    }
    return CheckedLength(sum);
}

} // namespace

CheckPointMessage::CheckPointMessage() {
    peer.ClearValues();
}

// Only messageId changes. The transactionId, the other fields and the data block stay as they
// were.
void CheckPointMessage::ReUse() {
    messageId.regenerate();
}

// Leaves messageId, transactionId and waitForMessageId alone. After a Parse, the first two
// therefore hold their earlier values if the bytes carried no attribute for them.
void CheckPointMessage::ClearValues() {
    header = 0;
    extraId = Guid::Empty;
    noAck = false;
    messageType = DefaultMessageType;
    accessToken1 = Guid::Empty;
    accessToken2 = Guid::Empty;
    text.clear();
    peerId = Guid::Empty;
    peer.ClearValues();
    peers.clear();
    peerIds.clear();
    endPoint = IPEndPoint::ANY;
    query.clear();
    connectTargetId = Guid::Empty;
    connectTargetSecondaryId = Guid::Empty;
    handshakeEndPoint = IPEndPoint::ANY;
    handshakeId = Guid::Empty;
    sessionToken = 0;
    value = NoValue;
    connectionType = NoConnectionType;
    messageTargetId = Guid::Empty;
    messageTargetSecondaryId = Guid::Empty;
    messageKind = 0;
    indexServers.clear();
    stunServers.clear();
    waitForAck = false;
    Data(nullptr, 0, false);
}

// Without ownership the message keeps just the pointer, so the caller must keep the block alive
// while this message or a copy of it may still read it. The previous owner is let go first, which
// frees the old block if no copy shares it; do not pass in a block this message already owns.
void CheckPointMessage::Data(uint8_t* block, int length, bool ownsData) {
    dataOwner_.reset();
    if (ownsData && block != nullptr) {
        dataOwner_.reset(block);
    }
    data_ = block;
    // A null block or a negative length becomes length 0, and the two serializing methods then
    // leave the data attribute out.
    dataLength_ = (block != nullptr && length > 0) ? length : 0;
}

// The conditions here must mirror those in WriteToByteArray, because new_GetBytes allocates
// exactly this many bytes. With only messageId and transactionId set, the result is 4 for the
// header word, 3 + 1 for the type and 2 * (3 + 16) for the ids, 46 in all.
int CheckPointMessage::GetSerializationLength() const {
    const int guidAttribute = kHeadLength + LEN16;
    const int endPointAttribute = kHeadLength + LEN6;
    const int intAttribute = kHeadLength + LEN4;
    const int byteAttribute = kHeadLength + LEN1;
    int length = kHeaderWordLength + byteAttribute;
    // The ids listed here are the ones WriteToByteArray passes to its guid helper; an id added in
    // one place must be added in the other.
    for (const Guid* g :
         {&messageId, &transactionId, &extraId, &accessToken1, &accessToken2, &peerId, &connectTargetId,
          &connectTargetSecondaryId, &handshakeId, &messageTargetId, &messageTargetSecondaryId}) {
        if (*g != Guid::Empty) {
            length += guidAttribute;
        }
    }
    if (!text.empty()) {
        length += kHeadLength + CheckedLength(text.size());
    }
    if (!peer.IsEmpty()) {
        length += kHeadLength + CheckedLength(static_cast<size_t>(peer.GetSerializationLength(true)));
    }
    if (!peers.empty()) {
        length += kHeadLength + PeersLength(peers);
    }
    // With 16-byte ids, 4095 of them take 65520 bytes and still fit; one more makes 65536 and
    // throws.
    if (!peerIds.empty()) {
        length += kHeadLength + CheckedLength(peerIds.size() * Guid::ByteLength);
    }
    if (endPoint != IPEndPoint::ANY) {
        length += endPointAttribute;
    }
    if (!query.empty()) {
        length += kHeadLength + CheckedLength(query.size());
    }
    if (connectionType != NoConnectionType) {
        length += byteAttribute;
    }
    if (handshakeEndPoint != IPEndPoint::ANY) {
        length += endPointAttribute;
    }
    if (sessionToken != 0) {
        length += intAttribute;
    }
    // Absence is marked by INT32_MIN here, so a value of 0 is sent. For sessionToken and
    // messageKind it is 0 that means absent.
    if (value != NoValue) {
        length += intAttribute;
    }
    if (noAck) {
        length += byteAttribute;
    }
    if (data_ != nullptr && dataLength_ > 0) {
        length += kHeadLength + CheckedLength(static_cast<size_t>(dataLength_));
    }
    if (messageKind != 0) {
        length += intAttribute;
    }
    if (!indexServers.empty()) {
        length += kHeadLength + CheckedLength(indexServers.size() * kIndexServerEntryLength);
    }
    if (!stunServers.empty()) {
        length += kHeadLength + CheckedLength(stunServers.size() * IPEndPoint::ByteLength);
    }
    return length;
}

// The caller must provide room for GetSerializationLength bytes from offset on, as no capacity is
// passed in to check against. The helpers below each write a head and its value together and skip
// fields at their defaults.
int CheckPointMessage::WriteToByteArray(uint8_t* buffer, int offset) const {
    if (buffer == nullptr) {
        throw nodara_exception(nodara_exception::CheckPointMessageNullBuffer);
    }
    // Computed first so that an over-long value is refused before anything is written.
    GetSerializationLength();

    detail::ByteWriter w(buffer + offset);
    auto guid = [&w](uint8_t code, const Guid& g) {
        if (g != Guid::Empty) {
            w.Head(code, LEN16);
            w.Id(g);
        }
    };
    auto bytes = [&w](uint8_t code, const std::string& s) {
        if (!s.empty()) {
            w.Head(code, static_cast<int>(s.size()));
            w.Bytes(s.data(), s.size());
        }
    };
    auto endPointAttribute = [&w](uint8_t code, const IPEndPoint& ep) {
        if (ep != IPEndPoint::ANY) {
            w.Head(code, LEN6);
            w.EndPoint(ep);
        }
    };
    auto int32Attribute = [&w](uint8_t code, int32_t v) {
        w.Head(code, LEN4);
        w.I32(v);
    };

    // The header word has no code or length of its own; Parse finds it by its fixed place at the
    // start.
    w.I32(header);
    // Written even when the type is the default, so a message is at least 8 bytes long.
    w.Head(kMessageType, LEN1);
    w.U8(messageType);
    guid(kMessageId, messageId);
    guid(kTransactionId, transactionId);
    guid(kExtraId, extraId);
    guid(kAccessToken1, accessToken1);
    guid(kAccessToken2, accessToken2);
    bytes(kText, text);
    guid(kPeerId, peerId);
    if (!peer.IsEmpty()) {
        const int length = peer.GetSerializationLength(true);
        w.Head(kPeer, length);
        // The peer writes into the buffer itself, so it needs an index from the start of the
        // buffer, while the writer counts from offset. With offset 4 and position 49, the record
        // starts at index 53. Skip then moves the writer past the bytes the peer reports.
        w.Skip(peer.WriteBytes(buffer, offset + w.Position(), true));
    }
    if (!peers.empty()) {
        // The length in the head must equal what the loop writes, as the reader finds the next
        // attribute by it. Both therefore pass the same true flag to the peer.
        w.Head(kPeers, PeersLength(peers));
        for (const Peer& p : peers) {
            w.Skip(p.WriteBytes(buffer, offset + w.Position(), true));
        }
    }
    if (!peerIds.empty()) {
        w.Head(kPeerIds, static_cast<int>(peerIds.size()) * Guid::ByteLength);
        for (const Guid& id : peerIds) {
            w.Id(id);
        }
    }
    endPointAttribute(kEndPoint, endPoint);
    bytes(kQuery, query);
    guid(kConnectTargetId, connectTargetId);
    guid(kConnectTargetSecondaryId, connectTargetSecondaryId);
    if (connectionType != NoConnectionType) {
        w.Head(kConnectionType, LEN1);
        w.U8(connectionType);
    }
    endPointAttribute(kHandshakeEndPoint, handshakeEndPoint);
    if (sessionToken != 0) {
        int32Attribute(kSessionToken, sessionToken);
    }
    guid(kHandshakeId, handshakeId);
    if (value != NoValue) {
        int32Attribute(kValue, value);
    }
    if (noAck) {
        w.Head(kNoAck, LEN1);
        w.U8(1);
    }
    if (data_ != nullptr && dataLength_ > 0) {
        w.Head(kData, dataLength_);
        w.Bytes(data_, static_cast<size_t>(dataLength_));
    }
    guid(kMessageTargetId, messageTargetId);
    guid(kMessageTargetSecondaryId, messageTargetSecondaryId);
    if (messageKind != 0) {
        int32Attribute(kMessageKind, messageKind);
    }
    if (!indexServers.empty()) {
        w.Head(kIndexServers, static_cast<int>(indexServers.size()) * kIndexServerEntryLength);
        for (const auto& [key, serviceValue] : indexServers) {
            // The map key is text and is turned back into an end point here, so it must have the
            // "a.b.c.d:port" form. Entries go out in the sorted order of that text.
            w.EndPoint(IPEndPoint(key.c_str()));
            w.I32(serviceValue);
        }
    }
    if (!stunServers.empty()) {
        w.Head(kStunServers, static_cast<int>(stunServers.size()) * IPEndPoint::ByteLength);
        for (const IPEndPoint& ep : stunServers) {
            w.EndPoint(ep);
        }
    }
    return w.Position();
}

// The message is written first, 4 bytes further on, and the prefix is filled in once its length is
// known. A message of 46 bytes gets the prefix 46 and the method returns 50, so the buffer needs 4
// bytes more than GetSerializationLength.
int CheckPointMessage::WriteToByteArrayWithLengthPrefix(uint8_t* buffer, int offset) const {
    if (buffer == nullptr) {
        throw nodara_exception(nodara_exception::CheckPointMessageNullBuffer);
    }
    const int length = WriteToByteArray(buffer, offset + 4);
    detail::ByteWriter w(buffer + offset);
    w.I32(length);
    return length + 4;
}

// The caller owns the returned array. The length pointer is optional and may be null.
std::unique_ptr<uint8_t[]> CheckPointMessage::new_GetBytes(int* length) const {
    const int size = GetSerializationLength();
    auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
    const int written = WriteToByteArray(bytes.get(), 0);
    if (length != nullptr) {
        *length = written;
    }
    return bytes;
}

std::unique_ptr<uint8_t[]> CheckPointMessage::new_GetBytesWithLengthPrefix(int* length) const {
    // The extra 4 bytes hold the prefix, and the length handed back counts them too.
    const int size = GetSerializationLength() + 4;
    auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
    const int written = WriteToByteArrayWithLengthPrefix(bytes.get(), 0);
    if (length != nullptr) {
        *length = written;
    }
    return bytes;
}

// The object is reset before the input is checked, so even a refused buffer leaves the old fields
// cleared. A message of just the 4 header bytes is accepted and returns 0, as no attribute was
// read.
int CheckPointMessage::Parse(const uint8_t* buffer, int offset, int length) {
    ClearValues();
    if (buffer == nullptr || length < kHeaderWordLength) {
        throw nodara_exception(nodara_exception::InvalidByteSequence);
    }
    const uint8_t* p = buffer + offset;
    header = detail::ReadI32(p);
    int pos = kHeaderWordLength;
    int lastLength = 0;
    while (pos < length) {
        // One or two stray bytes at the end cannot hold a head. This test must come before the
        // code and length are read, or they would be read past the end.
        if (pos + kHeadLength > length) {
            throw nodara_exception(nodara_exception::InvalidByteSequence);
        }
        const uint8_t code = p[pos];
        const int n = detail::ReadU16(p + pos + 1);
        // Ensures that the whole value lies inside the message, which ReadAttribute relies on when
        // it reads up to n bytes.
        if (pos + kHeadLength + n > length) {
            throw nodara_exception(nodara_exception::InvalidByteSequence);
        }
        ReadAttribute(code, p + pos + kHeadLength, n);
        lastLength = n;
        // For a type attribute at position 4 with a 1-byte value, the next head is at 4 + 3 + 1 =
        // 8.
        pos += kHeadLength + n;
    }
    return lastLength;
}

// Expects v to point at n readable bytes, as Parse has checked. Attributes are told apart by code
// alone, so their order does not matter; a repeated single-value field takes the later value,
// while the lists grow.
void CheckPointMessage::ReadAttribute(uint8_t code, const uint8_t* v, int n) {
    auto readGuid = [v, n](Guid& target) {
        RequireLength(n, Guid::ByteLength);
        target.ParseFromBytes(v, 0);
    };
    auto readEndPoint = [v, n](IPEndPoint& target) {
        RequireLength(n, IPEndPoint::ByteLength);
        target = IPEndPoint::ParseFromBytes(v, 0);
    };
    auto readInt32 = [v, n](int32_t& target) {
        RequireLength(n, 4);
        target = detail::ReadI32(v);
    };
    auto readText = [v, n](std::string& target) {
        // Copies n raw bytes with no terminator expected, so zero bytes inside the text are kept
        // and n = 0 gives an empty string.
        target.assign(reinterpret_cast<const char*>(v), static_cast<size_t>(n));
    };
    switch (code) {
    case kMessageId:
        readGuid(messageId);
        break;
    case kTransactionId:
        readGuid(transactionId);
        break;
    case kExtraId:
        readGuid(extraId);
        break;
    case kAccessToken1:
        readGuid(accessToken1);
        break;
    case kAccessToken2:
        readGuid(accessToken2);
        break;
    case kPeerId:
        readGuid(peerId);
        break;
    case kConnectTargetId:
        readGuid(connectTargetId);
        break;
    case kConnectTargetSecondaryId:
        readGuid(connectTargetSecondaryId);
        break;
    case kHandshakeId:
        readGuid(handshakeId);
        break;
    case kMessageTargetId:
        readGuid(messageTargetId);
        break;
    case kMessageTargetSecondaryId:
        readGuid(messageTargetSecondaryId);
        break;
    case kMessageType:
        RequireLength(n, 1);
        messageType = v[0];
        break;
    case kNoAck:
        RequireLength(n, 1);
        // A nonzero byte counts as true, though the writer sends 1.
        noAck = v[0] != 0;
        break;
    case kConnectionType:
        RequireLength(n, 1);
        connectionType = v[0];
        break;
    case kText:
        readText(text);
        break;
    case kQuery:
        readText(query);
        break;
    case kEndPoint:
        readEndPoint(endPoint);
        break;
    case kHandshakeEndPoint:
        readEndPoint(handshakeEndPoint);
        break;
    case kSessionToken:
        readInt32(sessionToken);
        break;
    case kValue:
        readInt32(value);
        break;
    case kMessageKind:
        readInt32(messageKind);
        break;
    case kPeer:
        peer.Parse(v, 0, n);
        break;
    case kPeers:
        // The limit covers all peer attributes of a message together: with 250 records held, at
        // most 6 more are requested. The size test also keeps the call from being made with a
        // limit of 0.
        if (peers.size() < MaxPeers) {
            for (Peer& parsed : Peer::ParsePeerList(v, 0, n, MaxPeers - peers.size())) {
                peers.push_back(std::move(parsed));
            }
        }
        break;
    case kPeerIds:
        // Reads whole ids only. A value of 40 bytes yields the ids at 0 and 16, and the last 8
        // bytes are ignored instead of raising an error.
        for (int pos = 0; pos + Guid::ByteLength <= n; pos += Guid::ByteLength) {
            peerIds.emplace_back(v, pos);
        }
        break;
    case kStunServers:
        for (int pos = 0; pos + IPEndPoint::ByteLength <= n; pos += IPEndPoint::ByteLength) {
            stunServers.push_back(IPEndPoint::ParseFromBytes(v, pos));
        }
        break;
    case kIndexServers:
        for (int pos = 0; pos + kIndexServerEntryLength <= n; pos += kIndexServerEntryLength) {
            // An end point that appears twice keeps the later value, since the map holds one entry
            // per text.
            indexServers[IPEndPoint::ParseFromBytes(v, pos).ToString()] =
                detail::ReadI32(v + pos + IPEndPoint::ByteLength);
        }
        break;
    case kData:
        if (n > 0) {
            // The message keeps its own copy of the received bytes.
            dataOwner_ = std::make_shared<uint8_t[]>(static_cast<size_t>(n));
            std::memcpy(dataOwner_.get(), v, static_cast<size_t>(n));
            // Data() returns data_ and not the owner, so both must be set together. Copies made
            // before this still hold the earlier block through their own owner.
            data_ = dataOwner_.get();
            dataLength_ = n;
        } else {
            Data(nullptr, 0, false);
        }
        break;
    default:
        // Unknown attributes are skipped by their length.
        break;
    }
}

// The result does not depend on the buffer for its data attribute, which Parse copies. A parse
// failure leaves through the exception, so no half-read message is returned.
CheckPointMessage CheckPointMessage::ParseFromMessageBytes(const uint8_t* buffer, int offset, int length) {
    CheckPointMessage message;
    message.Parse(buffer, offset, length);
    return message;
}

// Same as above on the heap; if Parse throws, the unique_ptr frees the message.
std::unique_ptr<CheckPointMessage> CheckPointMessage::new_ParseFromMessageBytes(const uint8_t* buffer,
                                                                                int offset, int length) {
    auto message = std::make_unique<CheckPointMessage>();
    message->Parse(buffer, offset, length);
    return message;
}

// Takes a plain int because messageType can hold a byte with no enumerator. The enum's base type
// is int, so the cast is well defined for such numbers, and they drop through the switch to
// "Unknown". The returned strings are literals and must not be freed.
const char* CheckPointMessage::CheckPointMessageTypeName(int type) {
    switch (static_cast<CheckPointMessageType>(type)) {
    case CheckPointMessageType::AuthenticateRequest:
        return "AuthenticateRequest";
    case CheckPointMessageType::AuthenticateResponse:
        return "AuthenticateResponse";
    case CheckPointMessageType::RedirectCheckPoint:
        return "RedirectCheckPoint";
    case CheckPointMessageType::QueryPeersRequest:
        return "QueryPeersRequest";
    case CheckPointMessageType::QueryPeersResponse:
        return "QueryPeersResponse";
    case CheckPointMessageType::PeerConnectRequest:
        return "PeerConnectRequest";
    case CheckPointMessageType::PeerConnectResponse:
        return "PeerConnectResponse";
    case CheckPointMessageType::PeerAcceptRequest:
        return "PeerAcceptRequest";
    case CheckPointMessageType::PeerAcceptResponse:
        return "PeerAcceptResponse";
    case CheckPointMessageType::PeerStateChanged:
        return "PeerStateChanged";
    case CheckPointMessageType::RegisterPeerStateTrack:
        return "RegisterPeerStateTrack";
    case CheckPointMessageType::UnregisterPeerStateTrack:
        return "UnregisterPeerStateTrack";
    case CheckPointMessageType::KeepAlive:
        return "KeepAlive";
    case CheckPointMessageType::NotFound:
        return "NotFound";
    case CheckPointMessageType::InstantMessage:
        return "InstantMessage";
    case CheckPointMessageType::CheckPointDown:
        return "CheckPointDown";
    case CheckPointMessageType::NATMaintain:
        return "NATMaintain";
    case CheckPointMessageType::Echo:
        return "Echo";
    case CheckPointMessageType::ACK:
        return "ACK";
    }
    return "Unknown";
}

} // namespace nodaralib
