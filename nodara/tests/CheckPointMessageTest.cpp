#include "nodara/checkpoint/CheckPointMessage.h"
#include "nodara/base/nodara_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace nodaralib;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Write(const CheckPointMessage& m) {
    int length = 0;
    auto bytes = m.new_GetBytes(&length);
    EXPECT_EQ(length, m.GetSerializationLength());
    return Bytes(bytes.get(), bytes.get() + length);
}

// A message with every field off its default.
CheckPointMessage FullMessage() {
    CheckPointMessage m;
    m.header = 0x01020304;
    m.extraId = Guid::NewGuid();
    m.noAck = true;
    m.messageType = static_cast<int>(CheckPointMessageType::InstantMessage);
    m.accessToken1 = Guid::NewGuid();
    m.accessToken2 = Guid::NewGuid();
    m.text = "0A1B2C";
    m.peerId = Guid::NewGuid();
    m.peer.id = Guid::NewGuid();
    m.peer["Mode"] = "Client";
    Peer other;
    other.hostName = "host-a";
    m.peers.push_back(other);
    other.hostName = "host-b";
    other["Id"] = "b";
    m.peers.push_back(other);
    m.peerIds = {Guid::NewGuid(), Guid::NewGuid(), Guid::NewGuid()};
    m.endPoint = IPEndPoint("10.1.2.3:4000");
    m.query = "<q ApplicationUID=\"x\" page=\"0\" pageLimit=\"64\">filter</q>";
    m.connectTargetId = Guid::NewGuid();
    m.connectTargetSecondaryId = Guid::NewGuid();
    m.handshakeEndPoint = IPEndPoint("10.9.8.7:5000");
    m.handshakeId = Guid::NewGuid();
    m.sessionToken = -77;
    m.value = 0;
    m.connectionType = 1;
    m.messageTargetId = Guid::NewGuid();
    m.messageTargetSecondaryId = Guid::NewGuid();
    m.messageKind = 52;
    m.indexServers = {{"10.0.0.1:7000", 3}, {"10.0.0.2:7001", -1}};
    m.stunServers = {IPEndPoint("1.1.1.1:3478"), IPEndPoint("2.2.2.2:3479")};
    auto* block = new uint8_t[5]{1, 2, 3, 4, 5};
    m.Data(block, 5, true);
    return m;
}

void ExpectSameMessage(const CheckPointMessage& a, const CheckPointMessage& b) {
    EXPECT_EQ(a.header, b.header);
    EXPECT_EQ(a.messageId, b.messageId);
    EXPECT_EQ(a.transactionId, b.transactionId);
    EXPECT_EQ(a.extraId, b.extraId);
    EXPECT_EQ(a.noAck, b.noAck);
    EXPECT_EQ(a.messageType, b.messageType);
    EXPECT_EQ(a.accessToken1, b.accessToken1);
    EXPECT_EQ(a.accessToken2, b.accessToken2);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.peerId, b.peerId);
    EXPECT_EQ(a.peer.id, b.peer.id);
    EXPECT_EQ(a.peer.properties, b.peer.properties);
    ASSERT_EQ(a.peers.size(), b.peers.size());
    for (size_t i = 0; i < a.peers.size(); ++i) {
        EXPECT_EQ(a.peers[i].hostName, b.peers[i].hostName);
        EXPECT_EQ(a.peers[i].properties, b.peers[i].properties);
    }
    EXPECT_EQ(a.peerIds, b.peerIds);
    EXPECT_EQ(a.endPoint, b.endPoint);
    EXPECT_EQ(a.query, b.query);
    EXPECT_EQ(a.connectTargetId, b.connectTargetId);
    EXPECT_EQ(a.connectTargetSecondaryId, b.connectTargetSecondaryId);
    EXPECT_EQ(a.handshakeEndPoint, b.handshakeEndPoint);
    EXPECT_EQ(a.handshakeId, b.handshakeId);
    EXPECT_EQ(a.sessionToken, b.sessionToken);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.connectionType, b.connectionType);
    EXPECT_EQ(a.messageTargetId, b.messageTargetId);
    EXPECT_EQ(a.messageTargetSecondaryId, b.messageTargetSecondaryId);
    EXPECT_EQ(a.messageKind, b.messageKind);
    EXPECT_EQ(a.indexServers, b.indexServers);
    EXPECT_EQ(a.stunServers, b.stunServers);
    ASSERT_EQ(a.DataLenght(), b.DataLenght());
    if (a.DataLenght() > 0) {
        EXPECT_EQ(std::memcmp(a.Data(), b.Data(), static_cast<size_t>(a.DataLenght())), 0);
    }
}

// Header, type attribute and message id, for hand-built messages.
Bytes Start(uint8_t type) {
    return {0, 0, 0, 0, 15, 1, 0, type};
}

void Append(Bytes& b, uint8_t code, const Bytes& value) {
    b.push_back(code);
    b.push_back(static_cast<uint8_t>(value.size() & 0xFF));
    b.push_back(static_cast<uint8_t>(value.size() >> 8));
    b.insert(b.end(), value.begin(), value.end());
}

} // namespace

// Catches a wrong fixed layout of a fresh message or of the length-prefixed form.
TEST(CheckPointMessageTest, FreshMessageLayout) {
    const CheckPointMessage m;
    const Bytes bytes = Write(m);
    ASSERT_EQ(bytes.size(), 46u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0, 0, 0, 0, 0x0F, 0x01, 0x00, 155}));
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 11), (Bytes{0x00, 0x10, 0x00}));
    EXPECT_EQ(std::memcmp(bytes.data() + 11, m.messageId.ToByteArray(), 16), 0);
    EXPECT_EQ(Bytes(bytes.begin() + 27, bytes.begin() + 30), (Bytes{0x10, 0x10, 0x00}));
    EXPECT_EQ(std::memcmp(bytes.data() + 30, m.transactionId.ToByteArray(), 16), 0);

    int length = 0;
    auto prefixed = m.new_GetBytesWithLengthPrefix(&length);
    ASSERT_EQ(length, 50);
    EXPECT_EQ(Bytes(prefixed.get(), prefixed.get() + 4), (Bytes{0x2E, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Bytes(prefixed.get() + 4, prefixed.get() + 50), bytes);

    EXPECT_NE(m.messageId, m.transactionId);
    EXPECT_NE(m.messageId, Guid::Empty);
    EXPECT_NE(m.waitForMessageId, Guid::Empty);
}

// Catches an absent-value default written, or a legitimate value equal to zero dropped.
TEST(CheckPointMessageTest, DefaultsAreOmittedOtherValuesWritten) {
    struct Case {
        const char* what;
        void (*set)(CheckPointMessage&);
        size_t extra;
    };
    const Case cases[] = {
        {"value 0x80000000", [](CheckPointMessage& m) { m.value = INT32_MIN; }, 0},
        {"value 0", [](CheckPointMessage& m) { m.value = 0; }, 7},
        {"connectionType 255", [](CheckPointMessage& m) { m.connectionType = 255; }, 0},
        {"connectionType 0", [](CheckPointMessage& m) { m.connectionType = 0; }, 4},
        {"connectionType 1", [](CheckPointMessage& m) { m.connectionType = 1; }, 4},
        {"two index servers",
         [](CheckPointMessage& m) {
             m.indexServers = {{"1.2.3.4:5", 1}, {"1.2.3.4:6", 2}};
         },
         23},
        {"noAck", [](CheckPointMessage& m) { m.noAck = true; }, 4},
        {"empty data", [](CheckPointMessage& m) { m.Data(nullptr, 5, false); }, 0},
    };
    for (const Case& c : cases) {
        CheckPointMessage m;
        c.set(m);
        EXPECT_EQ(Write(m).size(), 46u + c.extra) << c.what;
    }
    CheckPointMessage zero;
    zero.value = 0;
    const Bytes bytes = Write(zero);
    EXPECT_EQ(Bytes(bytes.end() - 7, bytes.end()), (Bytes{12, 4, 0, 0, 0, 0, 0}));
}

// Catches an attribute written in the wrong order or read back into the wrong field.
TEST(CheckPointMessageTest, EveryAttributeRoundTrips) {
    const CheckPointMessage full = FullMessage();
    const Bytes bytes = Write(full);
    CheckPointMessage parsed;
    EXPECT_EQ(parsed.Parse(bytes.data(), 0, static_cast<int>(bytes.size())), 12); // two STUN servers last
    ExpectSameMessage(parsed, full);

    // Attribute codes in writing order.
    std::vector<int> codes;
    for (size_t pos = 4; pos < bytes.size(); pos += 3 + (bytes[pos + 1] | (bytes[pos + 2] << 8))) {
        codes.push_back(bytes[pos]);
    }
    EXPECT_EQ(codes, (std::vector<int>{15, 0,  16, 17, 1,  2,  3,  4,  5,  6,  24, 7,  8, 9,
                                       10, 11, 13, 25, 14, 12, 18, 19, 20, 21, 22, 23, 26}));

    const auto heap =
        CheckPointMessage::new_ParseFromMessageBytes(bytes.data(), 0, static_cast<int>(bytes.size()));
    ExpectSameMessage(*heap, full);

    // The prefixed form carries the same message after its length.
    int length = 0;
    auto prefixed = full.new_GetBytesWithLengthPrefix(&length);
    const CheckPointMessage fromPrefixed =
        CheckPointMessage::ParseFromMessageBytes(prefixed.get(), 4, length - 4);
    ExpectSameMessage(fromPrefixed, full);
}

// Catches a truncated or short attribute read past its end, and earlier fields lost on refusal.
TEST(CheckPointMessageTest, MalformedAttributesAreRefused) {
    const Guid id = Guid::NewGuid();
    const Bytes idBytes(id.ToByteArray(), id.ToByteArray() + 16);
    struct Case {
        const char* what;
        Bytes tail;
    };
    const std::vector<Case> cases = {
        {"head cut", {0x04, 0x10}},
        {"value cut", {0x04, 0x10, 0x00, 1, 2, 3}},
        {"Guid of 4 bytes", {0x00, 0x04, 0x00, 1, 2, 3, 4}},
        {"end point of 5 bytes", {0x07, 0x05, 0x00, 1, 2, 3, 4, 5}},
        {"int32 of 2 bytes", {0x0C, 0x02, 0x00, 1, 2}},
        {"empty connection type", {0x0B, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes bytes = Start(121);
        Append(bytes, 16, idBytes);
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        CheckPointMessage m;
        try {
            m.Parse(bytes.data(), 0, static_cast<int>(bytes.size()));
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const nodara_exception& e) {
            EXPECT_EQ(e.code, 8990) << c.what;
        }
        EXPECT_EQ(m.messageType, 121) << c.what;
        EXPECT_EQ(m.transactionId, id) << c.what;
    }
    EXPECT_THROW(CheckPointMessage::ParseFromMessageBytes(Bytes{1, 2, 3}.data(), 0, 3), nodara_exception);
}

// Catches a bad embedded peer record being swallowed instead of reported.
TEST(CheckPointMessageTest, PeerErrorsPassThrough) {
    Bytes bytes = Start(124);
    // A record that lies within the list but whose attribute claims 2 value bytes where 1 is left.
    Append(bytes, 6, {0x06, 0x00, 0x0F, 0x02, 0x00, 0x01});
    CheckPointMessage m;
    try {
        m.Parse(bytes.data(), 0, static_cast<int>(bytes.size()));
        FAIL();
    } catch (const nodara_exception& e) {
        EXPECT_EQ(e.code, 5527);
    }
}

// Catches unknown codes stopping the parse, replaced values kept, or lists not appended.
TEST(CheckPointMessageTest, UnknownRepeatedAndListAttributes) {
    const Guid a = Guid::NewGuid();
    const Guid b = Guid::NewGuid();
    Bytes bytes = Start(130);
    Append(bytes, 99, {1, 2, 3});
    Append(bytes, 4, Bytes(a.ToByteArray(), a.ToByteArray() + 16));
    Append(bytes, 4, Bytes(b.ToByteArray(), b.ToByteArray() + 16));
    Append(bytes, 24, Bytes(a.ToByteArray(), a.ToByteArray() + 16));
    Bytes twoIds(b.ToByteArray(), b.ToByteArray() + 16);
    twoIds.insert(twoIds.end(), a.ToByteArray(), a.ToByteArray() + 16);
    twoIds.push_back(0xFF); // a stray byte after whole entries is not read as one
    Append(bytes, 24, twoIds);
    Append(bytes, 3, {'a', 'b'});
    Append(bytes, 3, {'c'});
    Append(bytes, 18, {0x07});
    const CheckPointMessage m =
        CheckPointMessage::ParseFromMessageBytes(bytes.data(), 0, static_cast<int>(bytes.size()));
    EXPECT_EQ(m.peerId, b);
    EXPECT_EQ(m.peerIds, (std::vector<Guid>{a, b, a}));
    EXPECT_EQ(m.text, "c");
    EXPECT_TRUE(m.noAck);
    EXPECT_EQ(m.value, CheckPointMessage::NoValue);
}

// Catches copies that each free the shared data block, or a block freed while a copy still uses it.
TEST(CheckPointMessageTest, CopiesShareTheDataBlock) {
    auto copy = std::make_unique<CheckPointMessage>();
    {
        CheckPointMessage original;
        auto* block = new uint8_t[3]{7, 8, 9};
        original.Data(block, 3, true);
        *copy = original;
        CheckPointMessage second(original);
        EXPECT_EQ(second.Data(), original.Data());
        EXPECT_EQ(copy->Data(), block);
    }
    ASSERT_EQ(copy->DataLenght(), 3);
    EXPECT_EQ(copy->Data()[2], 9);
    EXPECT_EQ(Write(*copy).size(), 46u + 6u);

    // A block the message does not own stays with the caller.
    uint8_t mine[2] = {1, 2};
    {
        CheckPointMessage borrowing;
        borrowing.Data(mine, 2, false);
    }
    EXPECT_EQ(mine[1], 2);
}

// Catches a value too long for its 16-bit length being written wrapped, and null buffers accepted.
TEST(CheckPointMessageTest, WriteRefusals) {
    CheckPointMessage m;
    m.query = std::string(70000, 'q');
    EXPECT_THROW(m.GetSerializationLength(), nodara_exception);
    EXPECT_THROW(m.new_GetBytes(nullptr), nodara_exception);
    try {
        CheckPointMessage().WriteToByteArray(nullptr, 0);
        FAIL();
    } catch (const nodara_exception& e) {
        EXPECT_EQ(e.code, 8991);
    }
}

// Catches a message id that ReUse keeps, or ClearValues (through Parse) resetting the ids.
TEST(CheckPointMessageTest, ReUseAndTypeNames) {
    CheckPointMessage m;
    const Guid before = m.messageId;
    const Guid transaction = m.transactionId;
    m.ReUse();
    EXPECT_NE(m.messageId, before);
    EXPECT_EQ(m.transactionId, transaction);

    EXPECT_STREQ(CheckPointMessage::CheckPointMessageTypeName(120), "AuthenticateRequest");
    EXPECT_STREQ(CheckPointMessage::CheckPointMessageTypeName(134), "InstantMessage");
    EXPECT_STREQ(CheckPointMessage::CheckPointMessageTypeName(155), "NATMaintain");
    EXPECT_STREQ(CheckPointMessage::CheckPointMessageTypeName(255), "ACK");
    EXPECT_STREQ(CheckPointMessage::CheckPointMessageTypeName(119), "Unknown");
    EXPECT_STREQ(CheckPointMessage::CheckPointMessageTypeName(156), "Unknown");
}

// Catches a peer list refused whole for bytes after its last record: the records that lie within
// the list are kept, whatever follows them.
TEST(CheckPointMessageTest, StrayBytesAfterThePeerListAreIgnored) {
    Peer first;
    first.ClearValues();
    first.id = Guid::NewGuid();
    Peer second;
    second.ClearValues();
    second.natType = 50;
    int length = 0;
    const auto a = first.new_GetBytes(&length, true);
    Bytes two(a.get(), a.get() + length);
    const auto b = second.new_GetBytes(&length, true);
    two.insert(two.end(), b.get(), b.get() + length);
    const struct {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"one stray byte", {0x7F}},
        {"a length field of zero", {0x00, 0x00}},
        {"a record cut short", {0x20, 0x00, 0x0C, 0x10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes list = two;
        list.insert(list.end(), c.tail.begin(), c.tail.end());
        Bytes bytes = Start(124);
        Append(bytes, 6, list);
        CheckPointMessage m;
        ASSERT_NO_THROW(m.Parse(bytes.data(), 0, static_cast<int>(bytes.size())));
        ASSERT_EQ(m.peers.size(), 2u);
        EXPECT_EQ(m.peers[0].id, first.id);
        EXPECT_EQ(m.peers[1].natType, 50);
    }
}

// Catches a frame of empty peer records (2 bytes each on the wire) turning into hundreds of
// thousands of peer objects: a 1 MiB frame must give no more than a query page's worth of peers,
// the first of them in order.
TEST(CheckPointMessageTest, PeerRecordsPerMessageAreBounded) {
    Peer named;
    named.ClearValues();
    named.id = Guid::NewGuid();
    int length = 0;
    const auto first = named.new_GetBytes(&length, true);
    Bytes bytes = Start(124);
    while (bytes.size() + 3 + 65534 < (1u << 20)) {
        Bytes list;
        if (bytes.size() < 16) {
            list.assign(first.get(), first.get() + length);
        }
        while (list.size() + 2 <= 65534) {
            list.push_back(2);
            list.push_back(0);
        }
        Append(bytes, 6, list);
    }
    CheckPointMessage m;
    ASSERT_NO_THROW(m.Parse(bytes.data(), 0, static_cast<int>(bytes.size())));
    ASSERT_EQ(CheckPointMessage::MaxPeers, m.peers.size());
    EXPECT_EQ(named.id, m.peers[0].id);
    EXPECT_TRUE(m.peers[1].IsEmpty());
}
