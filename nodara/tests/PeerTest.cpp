/*
 * Checks how Peer turns itself into a byte record and back, and how it copies, clears and guards
 * its properties. A record starts with a two-byte little-endian total that counts itself, followed
 * by attributes made of a one-byte code, a two-byte length and the value. The tests compare exact
 * bytes, send full records through write and parse, and feed in damaged ones to see which code
 * refuses them. Fields that live only in memory are checked apart from the record.
 */
#include "nodara/types/Peer.h"
#include "nodara/base/nodara_exception.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace nodaralib;

namespace {

using Bytes = std::vector<uint8_t>;

// Every record written through here also checks that the announced length matches
// GetSerializationLength, since callers size buffers by it.
Bytes Write(const Peer& p, bool withProperties) {
    int length = 0;
    auto bytes = p.new_GetBytes(&length, withProperties);
    EXPECT_EQ(length, p.GetSerializationLength(withProperties));
    return Bytes(bytes.get(), bytes.get() + length);
}

// Returns the code that refused the bytes, or -1 when they were accepted.
int ParseCode(const Bytes& bytes) {
    Peer p;
    try {
        p.Parse(bytes.data(), 0, static_cast<int>(bytes.size()));
    } catch (const nodara_exception& e) {
        return e.code;
    }
    return -1;
}

// Gives each field of the record a value other than its default, and the ids and end points differ
// from one another, so a lost or swapped field shows up.
Peer FullPeer() {
    Peer p;
    p.id = Guid("11111111-2222-3333-4444-555555555555");
    p.extraValue = 0xA1B2C3D4;
    p.secondaryId = Guid("66666666-7777-8888-9999-aaaaaaaaaaaa");
    p.natType = 150;
    p.state = static_cast<int>(Peer::AuthentificatedState);
    p.portMappingAvailable = true;
    p.canAcceptTcp = true;
    p.localEndPoint = IPEndPoint("192.168.1.10:8000");
    p.publicEndPoint = IPEndPoint("203.0.113.7:40000");
    p.checkPointEndPoint = IPEndPoint("198.51.100.1:9000");
    p.hostName = "operator-desk";
    p.osName = "Linux 6.1.0 64bit";
    p.applicationId = Guid("bbbbbbbb-cccc-dddd-eeee-ffffffffffff");
    p["Mode"] = "Client";
    p["Id"] = "desk-7";
    return p;
}

// Compares only what the record carries. A new serialized field has to be added here and in
// FullPeer, or its loss goes unnoticed.
void ExpectSameRecord(const Peer& a, const Peer& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.extraValue, b.extraValue);
    EXPECT_EQ(a.secondaryId, b.secondaryId);
    EXPECT_EQ(a.natType, b.natType);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.portMappingAvailable, b.portMappingAvailable);
    EXPECT_EQ(a.canAcceptTcp, b.canAcceptTcp);
    EXPECT_EQ(a.localEndPoint, b.localEndPoint);
    EXPECT_EQ(a.publicEndPoint, b.publicEndPoint);
    EXPECT_EQ(a.checkPointEndPoint, b.checkPointEndPoint);
    EXPECT_EQ(a.hostName, b.hostName);
    EXPECT_EQ(a.osName, b.osName);
    EXPECT_EQ(a.applicationId, b.applicationId);
    EXPECT_EQ(a.properties, b.properties);
}

} // namespace

// Catches a wrong record layout: length field, attribute heads or property entry order.
TEST(PeerTest, KnownRecords) {
    const Peer fresh;
    EXPECT_TRUE(fresh.IsEmpty());
    // A fresh peer counts as empty yet writes its state: 2 bytes of total, 3 of attribute head and
    // 1 of value make 6. After ClearValues the state is 0 and is left out, so only the total
    // remains.
    EXPECT_EQ(Write(fresh, true), (Bytes{0x06, 0x00, 0x0F, 0x01, 0x00, 0x03}));

    Peer client;
    client.ClearValues();
    EXPECT_EQ(Write(client, true), (Bytes{0x02, 0x00}));
    client["Mode"] = "Client";
    EXPECT_FALSE(client.IsEmpty());
    // A property entry is a one-byte name length, a two-byte value length, the name and the value.
    // Mode=Client takes 1 + 2 + 4 + 6 = 13 (0x0D) bytes, and with the head and the total 13 + 3 +
    // 2 = 18 (0x12).
    EXPECT_EQ(Write(client, true), (Bytes{0x12, 0x00, 0x18, 0x0D, 0x00, 0x04, 0x06, 0x00, 0x4D, 0x6F, 0x64,
                                          0x65, 0x43, 0x6C, 0x69, 0x65, 0x6E, 0x74}));
    EXPECT_EQ(Write(client, false), (Bytes{0x02, 0x00}));

    // "Id" sorts before "Mode".
    client["Id"] = "7";
    const Bytes both = Write(client, true);
    // Both entries share one attribute: 2 + 3 + 6 + 13 = 24 bytes. The first entry starts at byte
    // 5 with its name length, so its name begins at byte 8.
    ASSERT_EQ(both.size(), 2u + 3u + (3u + 2u + 1u) + (3u + 4u + 6u));
    EXPECT_EQ(both[5], 2);
    EXPECT_EQ(both[8], 'I');
    EXPECT_EQ(client.PropertyNameOnIndex(0), "Id");
    EXPECT_EQ(client.PropertyNameOnIndex(1), "Mode");
    // An index below 0 or equal to the count gives an empty name instead of failing.
    EXPECT_EQ(client.PropertyNameOnIndex(-1), "");
    EXPECT_EQ(client.PropertyNameOnIndex(client.AllPropertiesCount()), "");
}

// Catches a field lost or crossed over between write and parse, and flags that set each other.
TEST(PeerTest, WriteParseRoundTrip) {
    const Peer full = FullPeer();
    const Bytes bytes = Write(full, true);
    int used = 0;
    const Peer parsed = Peer::ParsePeer(bytes.data(), 0, static_cast<int>(bytes.size()), &used);
    EXPECT_EQ(used, static_cast<int>(bytes.size()));
    ExpectSameRecord(parsed, full);

    const Bytes withoutProperties = Write(full, false);
    const auto heap =
        Peer::new_ParsePeer(withoutProperties.data(), 0, static_cast<int>(withoutProperties.size()));
    EXPECT_TRUE(heap->properties.empty());
    EXPECT_EQ(heap->hostName, full.hostName);

    // FullPeer sets both flags, so it cannot reveal one flag being read as the other. Here only
    // one is set.
    Peer mappingOnly;
    mappingOnly.ClearValues();
    mappingOnly.portMappingAvailable = true;
    const Bytes flag = Write(mappingOnly, true);
    const Peer back = Peer::ParsePeer(flag.data(), 0, static_cast<int>(flag.size()));
    EXPECT_TRUE(back.portMappingAvailable);
    EXPECT_FALSE(back.canAcceptTcp);

    // Parsing from an offset inside a larger buffer.
    Bytes framed = {0xEE, 0xEE, 0xEE};
    framed.insert(framed.end(), bytes.begin(), bytes.end());
    framed.push_back(0xEE);
    Peer atOffset;
    // The length passed in covers the trailing 0xEE as well; the return value must be the record's
    // own size, not everything available.
    EXPECT_EQ(atOffset.Parse(framed.data(), 3, static_cast<int>(framed.size()) - 3),
              static_cast<int>(bytes.size()));
    ExpectSameRecord(atOffset, full);
}

// Catches an unknown attribute breaking the parse instead of being skipped.
TEST(PeerTest, UnknownAttributeIsSkipped) {
    // The total is 2 + 6 + 4 + 3 = 15. The known attribute sits between two unknown ones, so
    // natType is found only if the first is skipped by exactly its length.
    const Bytes bytes = {0x0F, 0x00,                   // total 15
                         0x63, 0x03, 0x00, 1,    2, 3, // unknown code 99
                         0x10, 0x01, 0x00, 0x32,       // natType 50
                         0x7F, 0x00, 0x00};            // unknown, empty
    const Peer p = Peer::ParsePeer(bytes.data(), 0, static_cast<int>(bytes.size()));
    EXPECT_EQ(p.natType, 50);
}

// Catches reads past the record or the buffer: each malformed record must be refused with its code.
TEST(PeerTest, MalformedRecordsAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        int code;
    };
    // Faults in the total, or in an attribute's head or length, give 5527; a value that does not
    // fit its field gives 9927. In the property case the attribute has 5 bytes, but its entry
    // claims 3 + 4 + 1 = 8.
    const std::vector<Case> cases = {
        {"one byte", {0x02}, 5527},
        {"length field past the data", {0x40, 0x00, 0x0F, 0x01, 0x00, 0x03}, 5527},
        {"length field below its own size", {0x01, 0x00}, 5527},
        {"attribute head cut by the total", {0x04, 0x00, 0x0F, 0x01}, 5527},
        {"attribute value past the total", {0x06, 0x00, 0x15, 0x10, 0x00, 0x41}, 5527},
        {"Guid value of 4 bytes", {0x09, 0x00, 0x0C, 0x04, 0x00, 1, 2, 3, 4}, 9927},
        {"end point value of 2 bytes", {0x07, 0x00, 0x0D, 0x02, 0x00, 1, 2}, 9927},
        {"empty state value", {0x05, 0x00, 0x0F, 0x00, 0x00}, 9927},
        {"property entry past its attribute",
         {0x0A, 0x00, 0x18, 0x05, 0x00, 0x04, 0x01, 0x00, 'M', 'o'},
         9927},
        {"property with an empty name", {0x09, 0x00, 0x18, 0x04, 0x00, 0x00, 0x01, 0x00, 'x'}, 9927},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseCode(c.bytes), c.code) << c.what;
    }
    // A null buffer is refused even though the length claims 10 bytes.
    EXPECT_THROW(Peer::ParsePeer(nullptr, 0, 10), nodara_exception);
}

// Catches a refused record leaving no trace of what was read before the fault.
TEST(PeerTest, RefusedRecordKeepsEarlierFields) {
    // The total of 10 is correct, so the parse gets through natType and stops at hostName, which
    // claims 16 bytes where 1 is left. Parse fills the object as it goes, so after an exception
    // the peer may be partly changed.
    const Bytes bytes = {0x0A, 0x00, 0x10, 0x01, 0x00, 0x64, // natType 100
                         0x15, 0x10, 0x00, 0x41};            // hostName claiming 16 bytes
    Peer p;
    EXPECT_THROW(p.Parse(bytes.data(), 0, static_cast<int>(bytes.size())), nodara_exception);
    EXPECT_EQ(p.natType, 100);
    EXPECT_TRUE(p.hostName.empty());
}

// Catches property names outside 1..255 bytes being accepted, or a refused name changing the map.
TEST(PeerTest, PropertyNameLimits) {
    // The record stores a name's length in one byte, so 255 is the longest name that can be
    // written.
    Peer p;
    p[std::string(255, 'n')] = "ok";
    EXPECT_EQ(p.AllPropertiesCount(), 1);
    // FAIL is reached only if the assignment did not throw. A name that is too long and an empty
    // one have different codes.
    try {
        p[std::string(256, 'n')] = "too long";
        FAIL();
    } catch (const nodara_exception& e) {
        EXPECT_EQ(e.code, 9925);
    }
    try {
        p[""] = "empty";
        FAIL();
    } catch (const nodara_exception& e) {
        EXPECT_EQ(e.code, 6625);
    }
    EXPECT_THROW(p.Get(""), nodara_exception);
    EXPECT_EQ(p.AllPropertiesCount(), 1);
    // Reading an absent name returns "" but also leaves an empty entry behind: the first removal
    // below finds it, the second does not. The count is therefore checked before this line.
    EXPECT_EQ(p.Get("absent"), "");
    EXPECT_TRUE(p.RemoveProperty("absent"));
    EXPECT_FALSE(p.RemoveProperty("absent"));
    p.Set("Mode", "Server");
    EXPECT_EQ(p.Get("Mode"), "Server");
}

// Catches a record over 65535 bytes written with a wrapped length field, and a null buffer accepted.
TEST(PeerTest, OversizedRecordIsRefusedAtWrite) {
    Peer p;
    p["Blob"] = std::string(70000, 'x');
    // By the layout this record needs 2 + 3 + 3 + 4 + 70000 = 70012 bytes, more than the two-byte
    // total can express.
    EXPECT_GT(p.GetSerializationLength(true), Peer::MaxRecordLength);
    EXPECT_THROW(p.new_GetBytes(nullptr, true), nodara_exception);
    // Without the oversized property the same peer can be written: the 6 bytes are the total and
    // the default state.
    EXPECT_EQ(Write(p, false).size(), 6u);

    try {
        p.WriteBytes(nullptr, 0, false);
        FAIL();
    } catch (const nodara_exception& e) {
        EXPECT_EQ(e.code, 9926);
    }
}

// Catches copies that drop the in-memory fields, and ClearValues clearing what it must keep.
TEST(PeerTest, CopiesAndClearing) {
    // These four fields are not part of the record, so ExpectSameRecord does not cover them and
    // they are compared one by one.
    Peer p = FullPeer();
    p.workingValue1 = 5;
    p.socketHandle = 42;
    p.triedMethods = {4, 5};
    p.sessionKey[31] = 9;
    Peer copy(p);
    ExpectSameRecord(copy, p);
    EXPECT_EQ(copy.workingValue1, 5);
    EXPECT_EQ(copy.socketHandle, 42);
    EXPECT_EQ(copy.triedMethods, p.triedMethods);
    EXPECT_EQ(copy.sessionKey, p.sessionKey);

    // Clearing resets the record's fields and wipes the session key, but keeps workingValue1 and
    // the tried methods.
    copy.ClearValues();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.state, 0);
    EXPECT_EQ(copy.workingValue1, 5);
    EXPECT_EQ(copy.triedMethods.size(), 2u);
    EXPECT_EQ(copy.sessionKey[31], 0);
    // Source and target are the same object here; the assignment must neither hang nor change the
    // values.
    copy = copy;
    EXPECT_TRUE(copy.IsEmpty());
}

// Catches a lock-order deadlock when two threads assign two peers to each other.
TEST(PeerTest, CrossAssignmentDoesNotDeadlock) {
    Peer a = FullPeer();
    Peer b;
    b["Mode"] = "Server";
    // The threads copy in opposite directions, and 2000 rounds make it likely that they overlap. A
    // deadlock would show as a join that never returns.
    std::thread one([&] {
        for (int i = 0; i < 2000; ++i) {
            a = b;
        }
    });
    std::thread two([&] {
        for (int i = 0; i < 2000; ++i) {
            b = a;
        }
    });
    one.join();
    two.join();
    // Whichever assignment finishes first makes the peers alike, and later ones copy equal values,
    // so this holds for any interleaving.
    EXPECT_EQ(a.properties, b.properties);
}
