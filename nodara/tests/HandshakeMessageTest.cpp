#include "nodara/base/nodara_exception.h"
#include "nodara/handshake/HandshakeMessage.h"
#include "nodara/handshake/HandshakeStream.h"
#include "nodara/handshake/ProbePacket.h"
#include "nodara/tests/HandshakeTestSupport.h"

#include <gtest/gtest.h>

using namespace nodaralib;
using nodaratest::Bytes;
using nodaratest::LogCapture;

namespace {

Bytes Written(const HandshakeMessage& m) {
    Bytes out(static_cast<size_t>(m.Length()));
    EXPECT_EQ(m.Write(out.data()), m.Length());
    return out;
}

} // namespace

// Catches a wrong attribute layout, a zero field written, or a length that disagrees with Write.
TEST(HandshakeMessageTest, ByteFormExamples) {
    struct Case {
        const char* name;
        std::function<void(HandshakeMessage&)> fill;
        Bytes expected;
    };
    const Case cases[] = {
        {"type only", [](HandshakeMessage& m) { m.messageType = 3; }, {0x01, 0x01, 0x00, 0x03}},
        {"step 254", [](HandshakeMessage& m) { m.messageType = 2; m.step = 254; },
         {0x01, 0x01, 0x00, 0x02, 0x0A, 0x01, 0x00, 0xFE}},
        {"ports", [](HandshakeMessage& m) { m.messageType = 2; m.ports = {1000, 2000}; },
         {0x01, 0x01, 0x00, 0x02, 0x09, 0x04, 0x00, 0xE8, 0x03, 0xD0, 0x07}},
        {"relay session and address", [](HandshakeMessage& m) {
             m.messageType = 4; m.publicAddress = IP4Address("192.0.2.7"); m.relaySession = 0x01020304; },
         {0x01, 0x01, 0x00, 0x04, 0x07, 0x04, 0x00, 192, 0, 2, 7, 0x0D, 0x04, 0x00, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        HandshakeMessage m;
        c.fill(m);
        EXPECT_EQ(Written(m), c.expected) << c.name;
        EXPECT_EQ(m.Length(), static_cast<int>(c.expected.size())) << c.name;
    }
    HandshakeMessage zeroStep;
    zeroStep.messageType = 2;
    EXPECT_EQ(Written(zeroStep).size(), 4u);
    EXPECT_THROW(zeroStep.Write(nullptr), nodara_exception);
}

// Catches a field lost or mangled between writing and parsing (every attribute, peer included).
TEST(HandshakeMessageTest, EveryFieldSurvivesTheRoundTrip) {
    HandshakeMessage m;
    m.messageType = 2;
    m.peer.id = Guid::NewGuid();
    m.peer.hostName = "host";
    m.peer.Set("key", "value");
    m.handshakeId = Guid::NewGuid();
    m.method = Relay;
    m.side = Passer;
    m.publicAddress = IP4Address("198.51.100.2");
    m.privateAddress = IP4Address("10.0.0.2");
    m.ports = {40000, 0, 65535};
    m.step = 253;
    m.repeat = 2;
    m.role = 2;
    m.relaySession = -5;
    m.exchange = Guid::NewGuid();
    const Bytes bytes = Written(m);
    HandshakeMessage back;
    back.step = 99;
    EXPECT_EQ(back.Parse(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    EXPECT_EQ(back.Length(), m.Length());
    EXPECT_EQ(Written(back), bytes);
    EXPECT_EQ(back.peer.id, m.peer.id);
    EXPECT_EQ(back.peer.Get("key"), "value");
    EXPECT_EQ(back.relaySession, -5);
    EXPECT_EQ(back.ports, m.ports);
}

// Catches unknown attributes not skipped by their length, a missing warning, a warning for a
// normal repeat, or fields kept from before the parse.
TEST(HandshakeMessageTest, ParseSkipsUnknownAndWarns) {
    LogCapture log;
    const Bytes withType4 = nodaratest::Wire().Byte(1, 4).Add(4, {9, 9, 9, 9, 9}).Byte(10, 7).Byte(11, 4).bytes();
    HandshakeMessage m;
    m.method = 5;
    EXPECT_EQ(m.Parse(withType4.data(), static_cast<int>(withType4.size())), static_cast<int>(withType4.size()));
    EXPECT_EQ(m.messageType, 4);
    EXPECT_EQ(m.step, 7);
    EXPECT_EQ(m.method, 0);
    EXPECT_FALSE(log.Has("Unusual number of repeats"));
    EXPECT_FALSE(log.Has("Parsed data size"));

    const Bytes repeat5 = nodaratest::Wire().Byte(1, 4).Byte(11, 5).bytes();
    m.Parse(repeat5.data(), static_cast<int>(repeat5.size()));
    EXPECT_EQ(m.repeat, 5);
    EXPECT_TRUE(log.Has("HandshakeMessage:ParseAttribute"));
    EXPECT_TRUE(log.Has("WARNING: Unusual number of repeats?"));

    Bytes trailing = repeat5;
    trailing.push_back(0x0A);
    m.Parse(trailing.data(), static_cast<int>(trailing.size()));
    EXPECT_TRUE(log.Has("WARNING: Parsed data size is not equal to passed data size!"));
}

// Catches a read past the given length: every value cut short is read only as far as it goes
// (the exact-size copies make ASan see any overrun).
TEST(HandshakeMessageTest, ParseNeverReadsPastTheGivenLength) {
    const Bytes full = nodaratest::Wire()
                           .Byte(1, 4)
                           .Add(3, Bytes(16, 0xAB))
                           .Address(7, "192.0.2.1")
                           .Ports({1, 2, 3})
                           .Add(13, {1, 2, 3, 4})
                           .Add(14, Bytes(16, 0xCD))
                           .bytes();
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        HandshakeMessage m;
        m.Parse(part.empty() ? nullptr : part.data(), static_cast<int>(part.size()));
        if (cut == full.size()) {
            EXPECT_EQ(m.ports, (std::vector<uint16_t>{1, 2, 3}));
        }
    }
}

// Catches a stream reader that holds back a complete message, splits one wrongly, lets a
// non-message through, or keeps an overlong unfinished message.
TEST(HandshakeStreamTest, DelimitsMessagesOnTheStream) {
    const Bytes a = nodaratest::Wire().Byte(1, 4).Add(3, Bytes(16, 1)).Byte(10, 1).bytes();
    const Bytes b = nodaratest::Wire().Byte(1, 4).Add(3, Bytes(16, 1)).Byte(10, 2).Byte(11, 1).bytes();
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());

    HandshakeStreamReader reader;
    auto r = reader.Feed(both.data(), both.size());
    ASSERT_EQ(r.messages.size(), 2u) << "both messages of one block are handled at once";
    EXPECT_EQ(r.messages[0], a);
    EXPECT_EQ(r.messages[1], b);

    // Cut inside an attribute: nothing until the rest arrives, then both.
    const size_t cut = a.size() + 5;
    EXPECT_TRUE(reader.Feed(both.data(), a.size() - 2).messages.empty());
    r = reader.Feed(both.data() + a.size() - 2, cut - (a.size() - 2));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], a);
    r = reader.Feed(both.data() + cut, both.size() - cut);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], b);
    EXPECT_EQ(reader.Held(), 0u);

    // Garbage behind a good message: the message still comes out, then the fault.
    Bytes bad = a;
    bad.insert(bad.end(), {0x02, 0x01, 0x00, 0x00});
    r = reader.Feed(bad.data(), bad.size());
    EXPECT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.error, HandshakeStreamReader::Error::InvalidSequence);
    EXPECT_EQ(reader.Held(), 0u);
    EXPECT_THROW(HandshakeStreamReader::FirstMessageLength(bad.data() + a.size(), 4), nodara_exception);

    // A message whose declared value never ends fills the buffer.
    HandshakeStreamReader full;
    Bytes open = {0x01, 0x01, 0x00, 0x04, 0x02, 0xFF, 0xFF};
    auto first = full.Feed(open.data(), open.size());
    EXPECT_EQ(first.error, HandshakeStreamReader::Error::None);
    Bytes filler(full.Room(), 0);
    EXPECT_EQ(full.Feed(filler.data(), filler.size()).error, HandshakeStreamReader::Error::Overflow);
}

// Catches a wrong probe or relay packet layout (little-endian numbers after the id).
TEST(HandshakeStreamTest, ProbeAndRelayPackets) {
    const Guid id = Guid::NewGuid();
    const auto probe = ProbePacket{id, 0x11223344, 40000}.Bytes();
    const Bytes idBytes = nodaratest::GuidBytes(id);
    EXPECT_TRUE(std::equal(idBytes.begin(), idBytes.end(), probe.begin()));
    EXPECT_EQ(probe[16], 0x44);
    EXPECT_EQ(probe[19], 0x11);
    EXPECT_EQ(probe[20], 0x40);
    EXPECT_EQ(probe[21], 0x9C);
    EXPECT_FALSE(ProbePacket::Parse(probe.data(), 23));

    const auto hello = RelayHello::Bytes(7, id);
    EXPECT_EQ(hello[0], 7);
    EXPECT_TRUE(std::equal(idBytes.begin(), idBytes.end(), hello.begin() + 4));
    const auto answer = RelayAnswer::Parse(RelayAnswer{id, 2, 5000}.Bytes().data(), 24);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 2u);
    EXPECT_EQ(answer->port, 5000);
}
