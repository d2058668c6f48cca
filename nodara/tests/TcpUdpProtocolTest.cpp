#include "nodara/tcpudp/TcpUdpProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using nodaralib::tcpudp::TcpUdpLink;
using nodaralib::tcpudp::TcpUdpProtocol;

namespace {

// The datagram layout written out by hand: seq u32, B u32, 4 bitmap bytes, flags, u16 length.
std::vector<uint8_t> Datagram(uint32_t seq, uint32_t base, uint32_t bitmap, bool control, uint8_t window,
                              const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> d(15 + payload.size());
    for (int i = 0; i < 4; ++i) {
        d[0 + i] = static_cast<uint8_t>(seq >> (8 * i));
        d[4 + i] = static_cast<uint8_t>(base >> (8 * i));
    }
    // Byte 8 holds B+1..B+8 with B+1 in its top bit: the bitmap reads most significant first.
    d[8] = static_cast<uint8_t>(bitmap >> 24);
    d[9] = static_cast<uint8_t>(bitmap >> 16);
    d[10] = static_cast<uint8_t>(bitmap >> 8);
    d[11] = static_cast<uint8_t>(bitmap);
    d[12] = static_cast<uint8_t>((control ? 1 : 0) | (window << 1));
    d[13] = static_cast<uint8_t>(payload.size());
    d[14] = static_cast<uint8_t>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), d.begin() + 15);
    return d;
}

std::vector<uint8_t> Data(uint32_t seq, const std::string& text) {
    return Datagram(seq, 0, 0, false, 8, std::vector<uint8_t>(text.begin(), text.end()));
}

uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
uint16_t U16(const std::vector<uint8_t>& d, size_t at) {
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}
bool Missing(const std::vector<uint8_t>& d, uint32_t k) {
    return (d[8 + (k - 1) / 8] & (0x80 >> ((k - 1) % 8))) != 0;
}

struct RecordingLink : TcpUdpLink {
    std::vector<std::vector<uint8_t>> sent;
    std::string stream;
    void SendDatagram(std::span<const uint8_t> d) override { sent.emplace_back(d.begin(), d.end()); }
    void WriteStream(std::span<const uint8_t> b) override { stream.append(b.begin(), b.end()); }
};

class TcpUdpProtocolTest : public ::testing::Test {
protected:
    static constexpr uint64_t kStart = 100000;
    void SetUp() override { protocol.Start(kStart); }

    // Delivers data packets seq .. last in order.
    void Receive(uint32_t first, uint32_t last, uint64_t now = kStart) {
        for (uint32_t s = first; s <= last; ++s) {
            protocol.OnDatagram(Data(s, "x"), now);
        }
    }
    // Queues and sends n one-byte packets, one per send step, 20 ms apart from start.
    uint64_t SendPackets(int n, uint64_t start) {
        uint64_t t = start;
        for (int i = 0; i < n; ++i) {
            const uint8_t byte = static_cast<uint8_t>('a' + i);
            protocol.QueueStreamBlock(std::span<const uint8_t>(&byte, 1));
            protocol.SendStep(t);
            t += 20;
        }
        return t;
    }

    RecordingLink link;
    TcpUdpProtocol protocol{link};
};

} // namespace

// Catches sequences that start anywhere but 33 and pure acknowledgements that carry a sequence
// or a length.
TEST_F(TcpUdpProtocolTest, FirstPacketIs33AndPureAckIsBareHeader) {
    const std::string text = "hello";
    protocol.QueueStreamBlock(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    protocol.SendStep(kStart + 20);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(U32(link.sent[0], 0), 33u);
    EXPECT_EQ(U16(link.sent[0], 13), 5);
    EXPECT_EQ(link.sent[0][12] & 1, 0);
    EXPECT_EQ(link.sent[0][12] >> 1, 8) << "the sender's window travels in bits 1..7";
    EXPECT_EQ(std::string(link.sent[0].begin() + 15, link.sent[0].end()), "hello");

    link.sent.clear();
    Receive(33, 34, kStart + 21); // two arrivals since the last send make an acknowledgement due
    protocol.SendStep(kStart + 22);
    ASSERT_EQ(link.sent.size(), 1u);
    const auto& ack = link.sent[0];
    ASSERT_EQ(ack.size(), 15u);
    EXPECT_EQ(U32(ack, 0), 0u);
    EXPECT_EQ(U16(ack, 13), 0);
    EXPECT_EQ(U32(ack, 4), 34u - 32u);
}

// Catches a wrong acknowledgement base rule or a loss bitmap with the wrong bit order.
TEST_F(TcpUdpProtocolTest, AckBaseAndLossBitmap) {
    struct Case {
        const char* name;
        std::vector<uint32_t> outOfOrder; // after 33..90 in order
        uint32_t expectedBase;
        std::set<uint32_t> received;      // sequences above 90 that the bitmap shows as present
    };
    const std::vector<Case> cases = {
        {"highest 100", {100}, 68, {100}},
        {"highest 200", {120, 150, 180, 200}, 90, {120}},
        {"in order only", {}, 58, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLink l;
        TcpUdpProtocol p(l);
        p.Start(kStart);
        for (uint32_t s = 33; s <= 90; ++s) {
            p.OnDatagram(Data(s, "x"), kStart);
        }
        for (uint32_t s : c.outOfOrder) {
            p.OnDatagram(Data(s, "x"), kStart);
        }
        std::vector<uint8_t> header(15, 0);
        p.WriteAckInformation(header.data());
        const uint32_t base = U32(header, 4);
        EXPECT_EQ(base, c.expectedBase);
        for (uint32_t k = 1; k <= 32; ++k) {
            const uint32_t seq = base + k;
            const bool shouldMiss = seq > 90 && !c.received.contains(seq);
            EXPECT_EQ(Missing(header, k), shouldMiss) << "sequence " << seq;
        }
    }
}

// Catches a receiver that takes a packet far ahead of the window (and its acknowledgement) or
// one that refuses the packet right at the window's edge.
TEST_F(TcpUdpProtocolTest, PacketBeyondWindowIsDroppedWithoutAckProcessing) {
    SendPackets(3, kStart + 20); // 33..35 sent
    ASSERT_EQ(protocol.SendMapSize(), 3u);
    // Highest received is 32: 65 is 33 above it.
    protocol.OnDatagram(Datagram(65, 35, 0, false, 8, {'z'}), kStart + 200);
    EXPECT_EQ(protocol.SendMapSize(), 3u) << "the acknowledgement of a dropped packet was used";
    EXPECT_EQ(protocol.HighestReceived(), 32u);
    EXPECT_EQ(protocol.OutOfOrderSize(), 0u);
    protocol.OnDatagram(Datagram(64, 35, 0, false, 8, {'z'}), kStart + 201);
    EXPECT_EQ(protocol.SendMapSize(), 0u);
    EXPECT_EQ(protocol.HighestReceived(), 64u);
    EXPECT_EQ(protocol.OutOfOrderSize(), 1u);
}

// Catches duplicates written twice to the application, or duplicates that do not count
// toward the next acknowledgement (the peer would keep resending).
TEST_F(TcpUdpProtocolTest, DuplicateIsDroppedButCountsTowardAck) {
    protocol.OnDatagram(Data(33, "once"), kStart + 1);
    protocol.SendStep(kStart + 2);
    EXPECT_TRUE(link.sent.empty()) << "one fresh arrival is acknowledged only after peer RTT / window";
    protocol.OnDatagram(Data(33, "once"), kStart + 3);
    protocol.SendStep(kStart + 4);
    EXPECT_EQ(link.stream, "once");
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(U16(link.sent[0], 13), 0);
}

// Catches a wrong cut of application blocks into packets for each packet-size divisor.
TEST_F(TcpUdpProtocolTest, BlocksAreCutByDivisor) {
    struct Case {
        int divisor;
        size_t block;
        std::vector<uint16_t> sizes;
    };
    const std::vector<Case> cases = {
        {1, 1000, {1000}},
        {2, 1000, {719, 281}},
        {4, 1000, {360, 360, 280}},
        {1, 3000, {1437, 1437, 126}},
        {1, 1437, {1437}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("divisor " + std::to_string(c.divisor) + " block " + std::to_string(c.block));
        RecordingLink l;
        TcpUdpProtocol p(l);
        p.Start(kStart);
        p.SetDivisor(c.divisor);
        const std::vector<uint8_t> block(c.block, 0x5A);
        p.QueueStreamBlock(block);
        ASSERT_EQ(p.SendMapSize(), c.sizes.size());
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const auto* packet = p.SentPacket(static_cast<uint32_t>(33 + i));
            ASSERT_NE(packet, nullptr);
            EXPECT_EQ(packet->PayloadLength(), c.sizes[i]);
        }
    }
}

// Catches round-trip samples that are not limited to 2800 ms before averaging.
TEST_F(TcpUdpProtocolTest, LongRoundTripSampleCountsAs2800) {
    const uint64_t t0 = kStart + 20;
    // One packet every 200 ms, each acknowledged on its own 100 ms after it left; the last
    // one after 5000 ms.
    for (uint32_t i = 0; i < 17; ++i) {
        const uint8_t byte = 'a';
        protocol.QueueStreamBlock(std::span<const uint8_t>(&byte, 1));
        const uint64_t sentAt = t0 + 200 * i;
        protocol.SendStep(sentAt);
        const uint64_t ackAt = sentAt + (i == 16 ? 5000 : 100);
        protocol.OnDatagram(Datagram(0, 33 + i, 0xFFFFFFFF, false, 8, {}), ackAt);
    }
    ASSERT_EQ(link.sent.size(), 17u);
    ASSERT_EQ(protocol.SendBase(), 49u);
    protocol.StatisticsStep(t0 + 9000);
    EXPECT_DOUBLE_EQ(protocol.RoundTripMs(), 1.25 * (16 * 100 + 2800) / 17.0);
    ASSERT_EQ(protocol.PendingControls(), 1) << "a statistics packet is queued";
    const auto* stats = protocol.SentPacket(50);
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->IsControl());
    EXPECT_EQ(stats->Payload()[0], 2);
    EXPECT_EQ(stats->Payload()[1] | (stats->Payload()[2] << 8), static_cast<int>(protocol.RoundTripMs()));
}

// Catches a hostile or corrupt acknowledgement base that makes the walk run for billions of
// steps, or that moves the send base past what was ever assigned.
TEST_F(TcpUdpProtocolTest, HostileAckBaseIsClamped) {
    for (const uint32_t hostile : {0xFFFFFFFFu, 0xFFFFFFE0u, 1000000u, 40u}) {
        SCOPED_TRACE(hostile);
        RecordingLink l;
        TcpUdpProtocol p(l);
        p.Start(kStart);
        const std::vector<uint8_t> block(1437 * 4, 1);
        p.QueueStreamBlock(block); // 33..36
        p.SendStep(kStart + 20);   // only 33 has left
        const auto started = std::chrono::steady_clock::now();
        p.OnDatagram(Datagram(0, hostile, 0, false, 8, {}), kStart + 30);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_LE(p.SendBase(), p.LastAssigned());
        // The stream goes on with the next sequence after what was assigned.
        p.QueueStreamBlock(std::span<const uint8_t>(block.data(), 10));
        EXPECT_EQ(p.LastAssigned(), 37u);
        EXPECT_NE(p.SentPacket(37), nullptr);
    }
}

// Catches datagrams whose length field promises more than arrived (read past the buffer) and
// lengths beyond one packet.
TEST_F(TcpUdpProtocolTest, MalformedDatagramsStopReading) {
    auto shortBody = Data(33, "abcdef");
    shortBody.resize(18); // length says 6, three arrived
    auto tooLong = Datagram(33, 0, 0, false, 8, std::vector<uint8_t>(1438, 1));
    const std::vector<std::vector<uint8_t>> cases = {{}, std::vector<uint8_t>(14, 0), shortBody, tooLong};
    for (const auto& d : cases) {
        EXPECT_EQ(protocol.OnDatagram(d, kStart), TcpUdpProtocol::DatagramResult::Stop) << d.size();
    }
    EXPECT_TRUE(link.stream.empty());
    EXPECT_EQ(protocol.LastInOrder(), 32u);
}

// Catches a close that never ends the loop, and a loop that waits on a silent peer longer than
// 3500 ms after our close.
TEST_F(TcpUdpProtocolTest, CloseEndsLoop) {
    // Our close acknowledged, nothing else outstanding: the loop ends at once.
    protocol.EndStream(kStart);
    protocol.SendStep(kStart + 20);
    EXPECT_FALSE(protocol.LoopShouldEnd(kStart + 21));
    protocol.OnDatagram(Datagram(0, 33, 0, false, 8, {}), kStart + 30);
    EXPECT_TRUE(protocol.Closing());
    EXPECT_TRUE(protocol.LoopShouldEnd(kStart + 31));

    // A silent peer: 3500 ms after the close was queued, even with data outstanding.
    RecordingLink l;
    TcpUdpProtocol p(l);
    p.Start(kStart);
    const std::vector<uint8_t> block(100, 1);
    p.QueueStreamBlock(block);
    p.EndStream(kStart + 1000);
    EXPECT_FALSE(p.LoopShouldEnd(kStart + 1000 + 3500));
    EXPECT_TRUE(p.LoopShouldEnd(kStart + 1000 + 3501));

    // The peer's close: closing from then on; ends 4000 ms later if data stays unacknowledged.
    RecordingLink l2;
    TcpUdpProtocol q(l2);
    q.Start(kStart);
    q.QueueStreamBlock(block);
    q.SendStep(kStart + 20);
    q.OnDatagram(Datagram(33, 0, 0xFFFFFFFF, true, 8, {1}), kStart + 50);
    EXPECT_TRUE(q.Closing());
    EXPECT_FALSE(q.LoopShouldEnd(kStart + 50 + 4000));
    EXPECT_TRUE(q.LoopShouldEnd(kStart + 50 + 4001));
    // While closing every acknowledgement goes out three times.
    l2.sent.clear();
    q.SendStep(kStart + 60);
    EXPECT_EQ(l2.sent.size(), 3u);
}

// Catches a loop that never gives up on a peer that went silent.
TEST_F(TcpUdpProtocolTest, SilenceEndsLoopAfter12Seconds) {
    protocol.OnDatagram(Data(33, "x"), kStart + 10);
    EXPECT_FALSE(protocol.LoopShouldEnd(kStart + 10 + 12000));
    EXPECT_TRUE(protocol.LoopShouldEnd(kStart + 10 + 12001));
}

// Catches a lost packet that waits for the slow timer although the peer reported it missing
// at the front of its bitmap.
TEST_F(TcpUdpProtocolTest, FrontLossMarksFastRetransmit) {
    SendPackets(4, kStart + 20); // 33..36 sent at +20, +40, +60, +80
    link.sent.clear();
    // The peer got 34..36 but not 33: B = 32, only B+1 missing.
    const uint64_t now = kStart + 200;
    protocol.OnDatagram(Datagram(0, 32, 0x80000000u, false, 8, {}), now);
    EXPECT_EQ(protocol.SendMapSize(), 1u);
    ASSERT_NE(protocol.SentPacket(33), nullptr);
    EXPECT_TRUE(protocol.SentPacket(33)->fastRetransmit);
    // Round trip 200: resent 181 ms after its last send, well before 1.41 * 200.
    protocol.SendStep(now + 1);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(U32(link.sent[0], 0), 33u);
}

// Catches a packet reported lost that waits for the slow timer (1.41 x round trip) although the
// report says it is missing: a front-loss report that came while the packet was young and no
// acknowledgement after it (the stalled sender's case), a packet missing behind three later
// arrivals, and timers rounded to whole milliseconds. Also catches a loss report that keeps
// resending the packet every round trip / 1.73 instead of once.
TEST_F(TcpUdpProtocolTest, ReportedLossIsResentAfterRoundTripOver1Point73) {
    // Round trip 200 ms (the start value): the mark comes due 66.7 ms after a send, the fast
    // resend 115.607 ms after it, the timer's 282 ms after it.
    constexpr double kFast = 200 / 1.73;
    constexpr double kTimer = 1.41 * 200;
    struct Case {
        const char* name;
        int packets;        // 33.. sent 20 ms apart, the first at t33
        double reportAfter; // the one acknowledgement, relative to t33 (none when < 0)
        uint32_t base;
        uint32_t bitmap;
        double resendAfter; // when 33 goes again, relative to t33
    };
    const std::vector<Case> cases = {
        {"front report while the packet is young", 4, 30, 32, 0x80000000u, kFast},
        {"front report for an older packet", 4, 70, 32, 0x80000000u, kFast},
        // As the receiver writes it: B = highest - 32, 33 is B+29 and 34..36 arrived.
        {"missing behind three arrivals", 4, 61, 4, 0x00000008u, kFast},
        {"missing behind two arrivals", 3, 41, 3, 0x00000004u, kTimer},
        {"no report", 1, -1, 0, 0, kTimer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLink l;
        TcpUdpProtocol p(l);
        p.Start(kStart);
        // A send time between two milliseconds: whole-millisecond timers would be off by it.
        const double t33 = kStart + 20.25;
        for (int i = 0; i < c.packets; ++i) {
            const uint8_t byte = static_cast<uint8_t>('a' + i);
            p.QueueStreamBlock(std::span<const uint8_t>(&byte, 1));
            p.SendStep(t33 + 20 * i);
        }
        ASSERT_EQ(l.sent.size(), static_cast<size_t>(c.packets));
        double now = t33 + 20 * (c.packets - 1);
        if (c.reportAfter >= 0) {
            now = t33 + c.reportAfter;
            p.OnDatagram(Datagram(0, c.base, c.bitmap, false, 8, {}), now);
        }
        EXPECT_NEAR(p.NextDeadline(now, 1000), t33 + c.resendAfter, 1e-6) << "the loop would sleep past it";
        const auto resends = [&] {
            size_t n = 0;
            for (const auto& d : l.sent) {
                n += d.size() > 15 && U32(d, 0) == 33 ? 1 : 0;
            }
            return n - 1;
        };
        p.SendStep(t33 + c.resendAfter - 0.01);
        EXPECT_EQ(resends(), 0u) << "resent too early";
        p.SendStep(t33 + c.resendAfter + 0.01);
        EXPECT_EQ(resends(), 1u) << "not resent when due";
        // The report stands for the first send only: the resend waits for the timer.
        p.SendStep(t33 + c.resendAfter + kTimer - 0.1);
        EXPECT_EQ(resends(), 1u) << "resent again on the same report";
        p.SendStep(t33 + c.resendAfter + kTimer + 0.1);
        EXPECT_EQ(resends(), 2u);
    }
}

// Catches a loop that ends once our close is acknowledged and only control packets are left,
// although data after a lost statistics packet was acknowledged out of order: the peer delivers
// in order and would never pass that data (or our close) to its application.
TEST_F(TcpUdpProtocolTest, CloseWaitsForAControlPacketThatDataFollows) {
    double t = static_cast<double>(SendPackets(17, kStart + 20)); // 33..49
    protocol.OnDatagram(Datagram(0, 49, 0xFFFFFFFFu, false, 8, {}), t);
    protocol.StatisticsStep(t);
    ASSERT_EQ(protocol.PendingControls(), 1) << "statistics packet 50";
    const uint8_t byte = 'z';
    protocol.QueueStreamBlock(std::span<const uint8_t>(&byte, 1)); // data 51
    protocol.EndStream(t);                                         // close 52
    ASSERT_EQ(protocol.LastAssigned(), 52u);
    for (int i = 0; i < 10 && protocol.SentPacket(52)->sendCount == 0; ++i) {
        t += 100;
        protocol.SendStep(t);
    }
    ASSERT_EQ(protocol.SentPacket(50)->sendCount, 1);
    ASSERT_EQ(protocol.SentPacket(52)->sendCount, 1);

    // As the peer writes it after 51 and 52: B = 52 - 32, the statistics packet 50 (B+30) missing.
    t += 1;
    protocol.OnDatagram(Datagram(0, 20, 0x00000004u, false, 8, {}), t);
    EXPECT_TRUE(protocol.Closing()) << "our close was acknowledged";
    ASSERT_EQ(protocol.SendMapSize(), 1u);
    EXPECT_FALSE(protocol.LoopShouldEnd(t)) << "the peer still holds data 51 behind the gap";
    // The resend arrives: nothing that data follows is left.
    protocol.OnDatagram(Datagram(0, 52, 0xFFFFFFFFu, false, 8, {}), t + 300);
    EXPECT_EQ(protocol.SendMapSize(), 0u);
    EXPECT_TRUE(protocol.LoopShouldEnd(t + 300));
}
