/*
 * Keeps the data of one peer and turns it into a length-prefixed record of tagged attributes and
 * back. WriteAttributes serves both the measuring and the writing pass, so the announced length
 * and the bytes agree. Parsing resets the object, then hands the attributes one by one to
 * ReadAttribute. A new field has to be entered in CopyFrom and ClearValues and, if it travels, in
 * WriteAttributes and ReadAttribute too. Copying, clearing and parsing take the lock, while the
 * serializing methods read without it.
 */
#include "nodara/types/Peer.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/types/ByteWriter.h"

namespace nodaralib {

namespace {

// These numbers go on the wire, so an existing one must keep its meaning. Their order is not the
// order within a record: 25 is written between 17 and 18.
enum AttributeCode : uint8_t {
    kId = 12,
    kLocalEndPoint = 13,
    kPublicEndPoint = 14,
    kState = 15,
    kNatType = 16,
    kPortMappingAvailable = 17,
    kCheckPointEndPoint = 18,
    kSecondaryId = 19,
    kExtraValue = 20,
    kHostName = 21,
    kOsName = 22,
    kApplicationId = 23,
    kProperties = 24,
    kCanAcceptTcp = 25,
};

// One code byte and a two-byte length. An entry of the property block has a head of the same size,
// a one-byte name length and a two-byte value length, so the constant serves both.
constexpr int kHeadLength = 3;

// A value shorter than its field's fixed size is refused rather than read past.
void RequireLength(int length, int needed) {
    // Only a short value is refused. The extra bytes of a longer one go unread, because Parse
    // advances by the announced length.
    if (length < needed) {
        throw nodara_exception(nodara_exception::InvalidByteSequence);
    }
}

int PropertiesLength(const std::map<std::string, std::string>& properties) {
    int sum = 0;
    for (const auto& [name, value] : properties) {
        sum += kHeadLength + static_cast<int>(name.size()) + static_cast<int>(value.size());
    }
    return sum;
}

} // namespace

Peer::Peer() {
    ClearValues();
    // ClearValues leaves 0, so this must come after it. A parsed peer whose record has no state
    // attribute ends with 0, not 3, which matches WriteAttributes leaving out a state of 0.
    state = 3;
}

Peer::Peer(const Peer& other) {
    lock.Acquire();
    BusyLockGuard guard(&lock);
    CopyFrom(other);
}

Peer& Peer::operator=(const Peer& other) {
    // Besides saving work, this keeps the two pointers below from naming the same lock, which
    // would then be acquired twice.
    if (this == &other) {
        return *this;
    }
    // Lower address first, so two threads assigning two peers to each other cannot deadlock.
    BusyLock* first = (this < &other) ? &lock : &other.lock;
    BusyLock* second = (this < &other) ? &other.lock : &lock;
    first->Acquire();
    second->Acquire();
    CopyFrom(other);
    second->Release();
    first->Release();
    return *this;
}

// Copies each field by hand except lock, which stays with its object. The callers acquire the
// locks first. The socket handle is copied as a plain number, so both peers then name the same
// socket.
void Peer::CopyFrom(const Peer& other) {
    id = other.id;
    extraValue = other.extraValue;
    secondaryId = other.secondaryId;
    natType = other.natType;
    state = other.state;
    portMappingAvailable = other.portMappingAvailable;
    canAcceptTcp = other.canAcceptTcp;
    localEndPoint = other.localEndPoint;
    publicEndPoint = other.publicEndPoint;
    workingValue1 = other.workingValue1;
    workingValue2 = other.workingValue2;
    socketHandle = other.socketHandle;
    checkPointEndPoint = other.checkPointEndPoint;
    hostName = other.hostName;
    osName = other.osName;
    applicationId = other.applicationId;
    triedMethods = other.triedMethods;
    sessionKey = other.sessionKey;
    properties = other.properties;
}

std::string Peer::Get(const std::string& name) {
    if (name.empty()) {
        throw nodara_exception(nodara_exception::PropertyNameEmpty);
    }
    return properties[name];
}

std::string& Peer::operator[](const std::string& name) {
    if (name.empty()) {
        throw nodara_exception(nodara_exception::PropertyNameEmpty);
    }
    if (name.size() > MaxPropertyNameLength) {
        throw nodara_exception(nodara_exception::PropertyNameTooLong);
    }
    lock.Acquire();
    // Held for the lookup or insertion. The returned reference outlives it and stays valid until
    // that entry is erased or the map is replaced, since std::map does not move its nodes.
    BusyLockGuard guard(&lock);
    return properties[name];
}

void Peer::Set(const std::string& name, const std::string& value) {
    (*this)[name] = value;
}

bool Peer::RemoveProperty(const std::string& name) {
    lock.Acquire();
    BusyLockGuard guard(&lock);
    return properties.erase(name) > 0;
}

int Peer::AllPropertiesCount() const {
    return static_cast<int>(properties.size());
}

std::string Peer::PropertyNameOnIndex(int index) const {
    if (index < 0 || index >= AllPropertiesCount()) {
        return {};
    }
    auto it = properties.begin();
    // Walks from the start of the map, so the cost grows with index. Adding or removing a name
    // shifts the index of the names sorted after it.
    std::advance(it, index);
    return it->first;
}

void Peer::ClearValues() {
    id = Guid::Empty;
    extraValue = 0;
    secondaryId = Guid::Empty;
    natType = UnknownNatType;
    state = 0;
    portMappingAvailable = false;
    canAcceptTcp = false;
    localEndPoint = IPEndPoint::ANY;
    publicEndPoint = IPEndPoint::ANY;
    socketHandle = 0;
    checkPointEndPoint = IPEndPoint::ANY;
    hostName.clear();
    osName.clear();
    applicationId = Guid::Empty;
    sessionKey.fill(0);
    // Acquired here for the map, which is why Parse calls this method before taking the lock
    // itself.
    lock.Acquire();
    BusyLockGuard guard(&lock);
    properties.clear();
}

bool Peer::IsEmpty() const {
    // state is left out because a new Peer starts at 3 and would otherwise not count as empty. The
    // session key, the working values and triedMethods are not looked at either.
    return id == Guid::Empty && secondaryId == Guid::Empty && applicationId == Guid::Empty &&
           localEndPoint == IPEndPoint::ANY && publicEndPoint == IPEndPoint::ANY &&
           checkPointEndPoint == IPEndPoint::ANY && natType == UnknownNatType && !portMappingAvailable &&
           !canAcceptTcp && extraValue == 0 && socketHandle == 0 && hostName.empty() && osName.empty() &&
           properties.empty();
}

int Peer::GetSerializationLength(bool withProperties) const {
    // The length field, then the attributes as WriteBytes would write them.
    detail::ByteWriter counter(nullptr);
    counter.Skip(2);
    WriteAttributes(counter, withProperties);
    return counter.Position();
}

int Peer::WriteBytes(uint8_t* buffer, int offset, bool withProperties) const {
    if (buffer == nullptr) {
        throw nodara_exception(nodara_exception::PeerNullBuffer);
    }
    const int total = GetSerializationLength(withProperties);
    // Checked before the first byte is written, so a refused record leaves the buffer untouched. A
    // total within 16 bits also means that each attribute length fits its own 16-bit field.
    if (total > MaxRecordLength) {
        throw nodara_exception("Peer record excides maximal length of 65535",
                               nodara_exception::PropertyNameTooLong);
    }
    if (withProperties) {
        // The name length travels in one byte, and a name can reach the map without the check in
        // operator[], through Get or the public member.
        for (const auto& entry : properties) {
            if (entry.first.empty() || entry.first.size() > MaxPropertyNameLength) {
                throw nodara_exception(nodara_exception::PropertyNameTooLong);
            }
        }
    }
    detail::ByteWriter w(buffer + offset);
    // A new Peer comes out as 06 00 0F 01 00 03: total 6, code 15, length 1, state 3.
    w.U16(total);
    WriteAttributes(w, withProperties);
    return w.Position();
}

// Leaving out defaults works because Parse clears the peer first. Codes and sizes must mirror
// ReadAttribute. state and natType get one byte each, so only values from 0 to 255 survive the
// trip.
void Peer::WriteAttributes(detail::ByteWriter& w, bool withProperties) const {
    if (id != Guid::Empty) {
        w.Head(kId, Guid::ByteLength);
        w.Id(id);
    }
    if (localEndPoint != IPEndPoint::ANY) {
        w.Head(kLocalEndPoint, IPEndPoint::ByteLength);
        w.EndPoint(localEndPoint);
    }
    if (publicEndPoint != IPEndPoint::ANY) {
        w.Head(kPublicEndPoint, IPEndPoint::ByteLength);
        w.EndPoint(publicEndPoint);
    }
    if (state != 0) {
        w.Head(kState, 1);
        w.U8(state);
    }
    if (natType != UnknownNatType) {
        w.Head(kNatType, 1);
        w.U8(natType);
    }
    if (portMappingAvailable) {
        w.Head(kPortMappingAvailable, 1);
        w.U8(1);
    }
    if (canAcceptTcp) {
        w.Head(kCanAcceptTcp, 1);
        w.U8(1);
    }
    if (checkPointEndPoint != IPEndPoint::ANY) {
        w.Head(kCheckPointEndPoint, IPEndPoint::ByteLength);
        w.EndPoint(checkPointEndPoint);
    }
    if (secondaryId != Guid::Empty) {
        w.Head(kSecondaryId, Guid::ByteLength);
        w.Id(secondaryId);
    }
    if (extraValue != 0) {
        w.Head(kExtraValue, 4);
        w.U32(extraValue);
    }
    if (!hostName.empty()) {
        w.Head(kHostName, static_cast<int>(hostName.size()));
        w.Bytes(hostName.data(), hostName.size());
    }
    if (!osName.empty()) {
        w.Head(kOsName, static_cast<int>(osName.size()));
        w.Bytes(osName.data(), osName.size());
    }
    if (applicationId != Guid::Empty) {
        w.Head(kApplicationId, Guid::ByteLength);
        w.Id(applicationId);
    }
    if (withProperties && !properties.empty()) {
        // The block's length precedes its entries, so it is summed in advance and must match what
        // the loop emits. "a" with the value "xyz" is 01 03 00 61 78 79 7A, that is 3 + 1 + 3 = 7
        // bytes.
        w.Head(kProperties, PropertiesLength(properties));
        for (const auto& [name, value] : properties) {
            w.U8(static_cast<int>(name.size()));
            w.U16(static_cast<int>(value.size()));
            w.Bytes(name.data(), name.size());
            w.Bytes(value.data(), value.size());
        }
    }
}

std::unique_ptr<uint8_t[]> Peer::new_GetBytes(int* length, bool withProperties) const {
    // WriteBytes measures the peer again, so it must not change between the two calls.
    auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(GetSerializationLength(withProperties)));
    const int written = WriteBytes(bytes.get(), 0, withProperties);
    if (length != nullptr) {
        *length = written;
    }
    return bytes;
}

int Peer::Parse(const uint8_t* buffer, int offset, int length) {
    // The old contents go first: after an exception the peer is cleared or partly filled, not
    // restored.
    ClearValues();
    if (buffer == nullptr || length < 2) {
        throw nodara_exception(nodara_exception::PeerLengthMismatch, length < 0 ? 0 : length, 0);
    }
    const uint8_t* p = buffer + offset;
    const int total = detail::ReadU16(p);
    if (total > length) {
        throw nodara_exception(nodara_exception::PeerLengthMismatch, length, total);
    }
    // Starts at 2 because the length field counts itself. A total of 0 or 1 skips the loop and
    // fails the comparison at the end, while 2 is a valid record without attributes.
    int used = 2;
    {
        lock.Acquire();
        BusyLockGuard guard(&lock);
        try {
            while (used < total) {
                if (used + kHeadLength > total) {
                    // Stepping past total is how a cut-off head is reported: with total 8 and used
                    // 6, used becomes 9 and the check after the loop throws. An overlong value
                    // below is reported the same way.
                    used += kHeadLength;
                    break;
                }
                const uint8_t code = p[used];
                const int n = detail::ReadU16(p + used + 1);
                if (used + kHeadLength + n > total) {
                    used += kHeadLength + n;
                    break;
                }
                ReadAttribute(code, p + used + kHeadLength, n);
                used += kHeadLength + n;
            }
        } catch (const nodara_exception& e) {
            // Wraps errors from attribute values only; the length mismatch is thrown outside the
            // try and keeps its own code.
            throw nodara_exception(nodara_exception::ObjectNotParsed, "Peer", e.Message().c_str());
        }
    }
    if (used != total) {
        throw nodara_exception(nodara_exception::PeerLengthMismatch, used, total);
    }
    return total;
}

// Runs while Parse holds the lock. A code that occurs twice overwrites the earlier value, but a
// second property block is merged into the map.
void Peer::ReadAttribute(uint8_t code, const uint8_t* value, int length) {
    switch (code) {
    case kId:
        RequireLength(length, Guid::ByteLength);
        id.ParseFromBytes(value, 0);
        break;
    case kSecondaryId:
        RequireLength(length, Guid::ByteLength);
        secondaryId.ParseFromBytes(value, 0);
        break;
    case kApplicationId:
        RequireLength(length, Guid::ByteLength);
        applicationId.ParseFromBytes(value, 0);
        break;
    case kLocalEndPoint:
        RequireLength(length, IPEndPoint::ByteLength);
        localEndPoint = IPEndPoint::ParseFromBytes(value, 0);
        break;
    case kPublicEndPoint:
        RequireLength(length, IPEndPoint::ByteLength);
        publicEndPoint = IPEndPoint::ParseFromBytes(value, 0);
        break;
    case kCheckPointEndPoint:
        RequireLength(length, IPEndPoint::ByteLength);
        checkPointEndPoint = IPEndPoint::ParseFromBytes(value, 0);
        break;
    case kState:
        RequireLength(length, 1);
        state = value[0];
        break;
    case kNatType:
        RequireLength(length, 1);
        natType = value[0];
        break;
    case kPortMappingAvailable:
        RequireLength(length, 1);
        portMappingAvailable = value[0] != 0;
        break;
    case kCanAcceptTcp:
        RequireLength(length, 1);
        canAcceptTcp = value[0] != 0;
        break;
    case kExtraValue:
        RequireLength(length, 4);
        extraValue = detail::ReadU32(value);
        break;
    case kHostName:
        hostName.assign(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
        break;
    case kOsName:
        osName.assign(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
        break;
    case kProperties:
        ReadProperties(value, length);
        break;
    default:
        // Unknown attributes are skipped by their length.
        break;
    }
}

void Peer::ReadProperties(const uint8_t* value, int length) {
    int pos = 0;
    while (pos < length) {
        if (pos + kHeadLength > length) {
            throw nodara_exception(nodara_exception::InvalidByteSequence);
        }
        const int nameLength = value[pos];
        const int valueLength = detail::ReadU16(value + pos + 1);
        if (pos + kHeadLength + nameLength + valueLength > length) {
            throw nodara_exception(nodara_exception::InvalidByteSequence);
        }
        if (nameLength == 0) {
            throw nodara_exception(nodara_exception::PropertyNameEmpty);
        }
        const char* text = reinterpret_cast<const char*>(value + pos + kHeadLength);
        // Writes to the map directly, since Peer's operator[] would acquire the lock that Parse
        // already holds. Of two equal names the later one wins.
        properties[std::string(text, static_cast<size_t>(nameLength))] =
            std::string(text + nameLength, static_cast<size_t>(valueLength));
        pos += kHeadLength + nameLength + valueLength;
    }
}

Peer Peer::ParsePeer(const uint8_t* buffer, int offset, int length, int* count) {
    Peer peer;
    // Parse throws on failure, so count is written only for a record that was read whole.
    const int used = peer.Parse(buffer, offset, length);
    if (count != nullptr) {
        *count = used;
    }
    return peer;
}

std::vector<Peer> Peer::ParsePeerList(const uint8_t* buffer, int offset, int length, size_t maxRecords) {
    std::vector<Peer> peers;
    int pos = 0;
    while (buffer != nullptr && length - pos >= 2 && peers.size() < maxRecords) {
        const int total = detail::ReadU16(buffer + offset + pos);
        // A length below 2 could not even cover its own field, so zero padding ends the list here
        // instead of raising an error in Parse.
        if (total < 2 || total > length - pos) {
            break; // stray bytes after the last record
        }
        int used = 0;
        // Each record is given only its own total bytes, and Parse returns that total, so pos
        // advances by at least 2. An exception from a malformed record also discards the peers
        // collected so far.
        peers.push_back(ParsePeer(buffer, offset + pos, total, &used));
        pos += used;
    }
    return peers;
}

std::unique_ptr<Peer> Peer::new_ParsePeer(const uint8_t* buffer, int offset, int length, int* count) {
    auto peer = std::make_unique<Peer>();
    const int used = peer->Parse(buffer, offset, length);
    if (count != nullptr) {
        *count = used;
    }
    return peer;
}

} // namespace nodaralib
