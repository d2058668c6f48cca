#pragma once

#include "nodara/checkpoint/CheckPointMessageType.h"
#include "nodara/types/Guid.h"
#include "nodara/types/IPEndPoint.h"
#include "nodara/types/Peer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nodaralib {

// One message of the rendezvous protocol: an int32 header word, the message type as the first
// attribute, then attributes (u8 code, u16 value length, value; little-endian) for every field
// that differs from its default, in a fixed order.
class CheckPointMessage {
public:
    static constexpr uint16_t LEN1 = 1;
    static constexpr uint16_t LEN2 = 2;
    static constexpr uint16_t LEN4 = 4;
    static constexpr uint16_t LEN6 = 6;
    static constexpr uint16_t LEN16 = 16;
    // Defaults that mean "absent".
    static constexpr int32_t NoValue = INT32_MIN;
    // The most peer records one message carries (a query page never holds more); records after
    // them are not read.
    static constexpr size_t MaxPeers = 256;
    static constexpr int NoConnectionType = 255;
    static constexpr int DefaultMessageType = static_cast<int>(CheckPointMessageType::NATMaintain);

    // Fresh random messageId, transactionId and waitForMessageId; every other field at its default.
    CheckPointMessage();
    // Copies share the data block.
    CheckPointMessage(const CheckPointMessage&) = default;
    CheckPointMessage& operator=(const CheckPointMessage&) = default;
    ~CheckPointMessage() = default;

    int32_t header = 0;
    Guid messageId;
    Guid extraId = Guid::Empty;
    bool noAck = false;
    Guid transactionId;
    int messageType = DefaultMessageType;
    Guid accessToken1 = Guid::Empty;
    Guid accessToken2 = Guid::Empty;
    std::string text;
    Guid peerId = Guid::Empty;
    Peer peer;
    std::vector<Peer> peers;
    std::vector<Guid> peerIds;
    IPEndPoint endPoint;
    std::string query;
    Guid connectTargetId = Guid::Empty;
    Guid connectTargetSecondaryId = Guid::Empty;
    IPEndPoint handshakeEndPoint;
    Guid handshakeId = Guid::Empty;
    int32_t sessionToken = 0;
    int32_t value = NoValue;
    int connectionType = NoConnectionType;
    Guid messageTargetId = Guid::Empty;
    Guid messageTargetSecondaryId = Guid::Empty;
    int32_t messageKind = 0;
    // End-point text ("a.b.c.d:port") to the value the server sends with it.
    std::map<std::string, int32_t> indexServers;
    std::vector<IPEndPoint> stunServers;
    // In memory only: the UDP dispatcher holds this message back until the message with
    // waitForMessageId has been acknowledged.
    bool waitForAck = false;
    Guid waitForMessageId;

    // A new random messageId, to send the message again as a new one.
    void ReUse();

    // The data attribute. An owned block (allocated with new[]) is freed with the last copy.
    void Data(uint8_t* block, int length, bool ownsData);
    const uint8_t* Data() const { return data_; }
    int DataLenght() const { return dataLength_; }

    // Throws nodara_exception 8991 when an attribute value would exceed 65535 bytes.
    int GetSerializationLength() const;
    // Writes GetSerializationLength bytes at buffer + offset; 8991 for a null buffer.
    int WriteToByteArray(uint8_t* buffer, int offset) const;
    // A u32 length (without its own 4 bytes), then the message; returns that length + 4.
    int WriteToByteArrayWithLengthPrefix(uint8_t* buffer, int offset) const;
    std::unique_ptr<uint8_t[]> new_GetBytes(int* length) const;
    std::unique_ptr<uint8_t[]> new_GetBytesWithLengthPrefix(int* length) const;

    // Clears the values and reads one message from `length` bytes at buffer + offset; returns
    // the value length of the last attribute read. An attribute running past the end, or shorter
    // than its field's fixed size, throws 8990 (the fields read before it are kept); a peer record
    // that does not parse throws the peer's exception.
    int Parse(const uint8_t* buffer, int offset, int length);
    static CheckPointMessage ParseFromMessageBytes(const uint8_t* buffer, int offset, int length);
    static std::unique_ptr<CheckPointMessage> new_ParseFromMessageBytes(const uint8_t* buffer, int offset,
                                                                        int length);

    static const char* CheckPointMessageTypeName(int type);

private:
    void ClearValues();
    void ReadAttribute(uint8_t code, const uint8_t* value, int length);

    std::shared_ptr<uint8_t[]> dataOwner_;
    uint8_t* data_ = nullptr;
    int dataLength_ = 0;
};

} // namespace nodaralib
