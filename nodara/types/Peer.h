#pragma once

#include "nodara/base/BusyLock.h"
#include "nodara/types/Guid.h"
#include "nodara/types/IPEndPoint.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nodaralib {

namespace detail {
class ByteWriter;
}

// One participant of the peer-to-peer network and its byte form:
//   u16 total length (these two bytes included), then attributes of
//   u8 code, u16 value length n, n value bytes (all lengths little-endian),
// written only when the field differs from its default.
class Peer {
public:
    static constexpr unsigned DisconnectedState = 0;
    static constexpr unsigned AuthentificatedState = 1;
    static constexpr int UnknownNatType = 10;
    // Both the record's own length field and the attribute lengths are 16 bits wide.
    static constexpr int MaxRecordLength = 65535;
    static constexpr size_t MaxPropertyNameLength = 255;

    // All fields at their defaults, then state 3.
    Peer();
    // Copies take the new peer's lock; assignment takes both peers' locks in address order.
    Peer(const Peer& other);
    Peer& operator=(const Peer& other);
    ~Peer() = default;

    Guid id = Guid::Empty;
    uint32_t extraValue = 0;
    // Sent together with id whenever this peer is addressed through the rendezvous server.
    Guid secondaryId = Guid::Empty;
    int natType = UnknownNatType;
    int state = 0;
    bool portMappingAvailable = false;
    bool canAcceptTcp = false;
    IPEndPoint localEndPoint;
    IPEndPoint publicEndPoint;
    // Copied with the peer, never serialised or cleared.
    int workingValue1 = 0;
    int workingValue2 = 0;
    // The operating socket of the local peer, or a tunnel socket handed to the application.
    int socketHandle = 0;
    IPEndPoint checkPointEndPoint;
    std::string hostName;
    std::string osName;
    Guid applicationId = Guid::Empty;
    // Traversal methods tried for this peer; copied, never serialised or cleared.
    std::vector<uint32_t> triedMethods;
    // The tunnel's session key; copied, never serialised, zeroed by ClearValues.
    std::array<uint8_t, 32> sessionKey{};
    // Guards the property map.
    mutable BusyLock lock;
    std::map<std::string, std::string> properties;

    // The named property, created empty when absent (no lock taken). 6625 for an empty name.
    std::string Get(const std::string& name);
    // The named property, created empty when absent. 6625 for an empty name, 9925 for a name of
    // 256 bytes or more.
    std::string& operator[](const std::string& name);
    void Set(const std::string& name, const std::string& value);
    bool RemoveProperty(const std::string& name);
    int AllPropertiesCount() const;
    // Name of the i-th property in map order; empty when i is out of range.
    std::string PropertyNameOnIndex(int index) const;

    void ClearValues();
    // True when nothing but state differs from the defaults.
    bool IsEmpty() const;

    int GetSerializationLength(bool withProperties) const;
    // Writes GetSerializationLength bytes at buffer + offset. 9926 for a null buffer; 9925 for a
    // record over 65535 bytes or a property name outside 1..255 bytes.
    int WriteBytes(uint8_t* buffer, int offset, bool withProperties) const;
    std::unique_ptr<uint8_t[]> new_GetBytes(int* length, bool withProperties) const;

    // Reads one record from the `length` bytes available at buffer + offset and returns its
    // length. A record whose length field runs past the available bytes, or whose attributes do
    // not add up to it, is refused with 5527; a malformed attribute value with 9927.
    int Parse(const uint8_t* buffer, int offset, int length);
    static Peer ParsePeer(const uint8_t* buffer, int offset, int length, int* count = nullptr);
    static std::unique_ptr<Peer> new_ParsePeer(const uint8_t* buffer, int offset, int length,
                                               int* count = nullptr);
    // The records of a list of `length` bytes at buffer + offset, one after another. Bytes after
    // the last record that lies within the list (too few for a record, or a length field that
    // runs past the list) are stray and ignored; a record within the list that does not parse is
    // refused as by Parse. At most maxRecords records are read; the rest of the list is not
    // looked at.
    static std::vector<Peer> ParsePeerList(const uint8_t* buffer, int offset, int length,
                                           size_t maxRecords = SIZE_MAX);

private:
    void CopyFrom(const Peer& other);
    // Every attribute that differs from its default; only counts when w has no buffer.
    void WriteAttributes(detail::ByteWriter& w, bool withProperties) const;
    void ReadAttribute(uint8_t code, const uint8_t* value, int length);
    void ReadProperties(const uint8_t* value, int length);
};

} // namespace nodaralib
