#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/FrameReader.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/KXCommandProtocol.h"
#include "client/hostcomm/PacketDispatch.h"
#include "client/hostcomm/tests/TestSupport.h"
#include "platform/net/SocketError.h"
#include "tools/testhost/ItemWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using hostcomm_test::Hex;
using hostcomm_test::RecordingClient;
using testhost::AppendU16;
using testhost::AppendU32;
using testhost::ItemWriter;
using testhost::MakeFrame;

namespace {

using Bytes = std::vector<uint8_t>;

// Hands out a byte string in chunks of at most `chunk` bytes, then "would block".
class MemorySource : public CByteSource {
public:
    MemorySource(const Bytes& bytes, size_t chunk) : m_bytes(bytes), m_chunk(chunk) {}
    int Receive(uint8_t* dst, uint32_t length, int& wsaError) override {
        if (m_pos == m_bytes.size()) {
            wsaError = plat::WSAEWOULDBLOCK;
            return -1;
        }
        const size_t n = std::min({static_cast<size_t>(length), m_chunk, m_bytes.size() - m_pos});
        std::copy_n(m_bytes.begin() + static_cast<long>(m_pos), n, dst);
        m_pos += n;
        return static_cast<int>(n);
    }
    bool Done() const { return m_pos == m_bytes.size(); }

private:
    const Bytes& m_bytes;
    size_t m_chunk;
    size_t m_pos = 0;
};

// Feeds a byte stream through the frame reader and the dispatcher; returns a
// trace of what the client saw: "cmd[..]", "two[..|..]", "raw[..]", "drop" for
// a complete packet that was not dispatched, "fail" when the reader gave up,
// "partial" when bytes were left in an unfinished frame.
std::string Receive(const Bytes& stream, size_t chunk = 1 << 20) {
    MemorySource source(stream, chunk);
    CFrameReader reader;
    CFrameReader::PacketList received;
    RecordingClient client;
    std::string trace;
    size_t seen = 0;
    // Enough steps for one byte per step, plus the empty frames.
    for (size_t step = 0; step < stream.size() * 2 + 4; ++step) {
        uint32_t counted = 0;
        if (reader.ReadStep(source, received, counted) == 1) {
            trace += "fail;";
            break;
        }
        while (!received.empty()) {
            if (!DispatchPacket(client, nullptr, *received.front())) {
                trace += "drop;";
            }
            received.pop_front();
            const auto packets = client.Packets();
            for (; seen < packets.size(); ++seen) {
                trace += packets[seen].kind + "[" + Hex(packets[seen].bytes) + "];";
            }
        }
        if (source.Done() && reader.GetState() == 0) {
            break;
        }
    }
    if (reader.GetState() == 1) {
        trace += "partial;";
    }
    return trace;
}

Bytes Frame(uint8_t kind, const Bytes& body) {
    return MakeFrame(kind, body);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes LengthWord(uint32_t length) {
    Bytes out;
    AppendU32(out, length);
    return out;
}

Bytes Built(std::unique_ptr<CKXCommandProtocol> packet) {
    return Bytes(packet->GetBuffer(), packet->GetBuffer() + packet->GetSize());
}

Bytes Written(const CInfoCmd& cmd) {
    Bytes out(cmd.GetSize());
    cmd.Write(out.data());
    return out;
}

// Parses command data (count byte first) and lists tag:length per item.
std::string Parsed(const Bytes& data) {
    CInfoCmd cmd(data.data(), static_cast<uint32_t>(data.size()));
    std::string out;
    for (const auto& item : cmd.GetItems()) {
        out += std::to_string(item->GetTag()) + ":" + std::to_string(item->GetLength()) + ";";
    }
    return out;
}

Bytes Repeat(uint8_t value, size_t count) {
    return Bytes(count, value);
}

} // namespace

// One table for the frame format and the tagged items: each row would catch a
// wrong byte on the wire, a frame dispatched that should be dropped (or read
// past its end), or an item misparsed.
TEST(HostWireFormat, FramesAndItemsTable) {
    const Bytes twelve = Repeat(0xAB, 12); // code byte + 11 data bytes: L = 13
    ItemWriter twoItems;
    twoItems.Int(7, 3).Text(8, "cam");
    Bytes countZero = twoItems.Command(0);
    countZero.erase(countZero.begin()); // command data starts at the count byte
    countZero[0] = 0;
    ItemWriter emptyLast;
    emptyLast.Int(7, 1).Binary(9, {});
    Bytes emptyLastData = emptyLast.Command(0);
    emptyLastData.erase(emptyLastData.begin());
    ItemWriter oversize;
    oversize.Int(7, 1).Raw(8, 7, 100, Repeat(1, 10));
    Bytes oversizeData = oversize.Command(0);
    oversizeData.erase(oversizeData.begin());
    CInfoCmd abc(38);
    abc.AddItem(0x01020304, INFO_TYPE_STRING, "abc", 0);
    Bytes twoPartBody;
    AppendU16(twoPartBody, 2);
    twoPartBody.insert(twoPartBody.end(), {0x11, 0x22, 0x33});
    Bytes twoPartTooLong;
    AppendU16(twoPartTooLong, 3);
    twoPartTooLong.insert(twoPartTooLong.end(), {0x11, 0x22});
    Bytes rawBody;
    AppendU32(rawBody, 2);
    rawBody.insert(rawBody.end(), {0x61, 0x62});
    Bytes rawTooLong;
    AppendU32(rawTooLong, 3);
    rawTooLong.insert(rawTooLong.end(), {0x61, 0x62});
    Bytes rawPadded = rawBody;
    rawPadded.push_back(0); // a pad byte behind the data is ignored
    const Bytes keepAlive = Frame(1, {0x26, 0x00});
    const Bytes bigBody = Repeat(0x5A, 500000 - 1);
    const Bytes tooBig = Concat({LengthWord(500001), Repeat(0, 16)});

    struct Case {
        const char* what;
        std::function<std::string()> actual;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Building.
        {"keep-alive on TCP",
         [] {
             return Hex(
                 Built(CKXCommandProtocol::FromInfoCmd(1, CInfoCmd(CMD_TESTCONNECTION), nullptr, false)));
         },
         "03 00 00 00 01 26 00"},
        {"keep-alive on a modem line is the same",
         [] {
             return Hex(
                 Built(CKXCommandProtocol::FromInfoCmd(1, CInfoCmd(CMD_TESTCONNECTION), nullptr, true)));
         },
         "03 00 00 00 01 26 00"},
        {"L = 13 on TCP is not padded",
         [&] { return Hex(Built(CKXCommandProtocol::FromBody(1, twelve.data(), 12, nullptr, false))); },
         "0D 00 00 00 01 " + Hex(twelve)},
        {"L = 13 on a modem line becomes 14 with a pad byte",
         [&] { return Hex(Built(CKXCommandProtocol::FromBody(1, twelve.data(), 12, nullptr, true))); },
         "0E 00 00 00 01 " + Hex(twelve) + " 00"},
        {"L = 269 (low byte 13) is padded on a modem line",
         [] {
             return std::to_string(
                 CKXCommandProtocol::FromBody(1, Bytes(268).data(), 268, nullptr, true)->GetLength());
         },
         "270"},
        {"L = 268 is not padded on a modem line",
         [] {
             return std::to_string(
                 CKXCommandProtocol::FromBody(1, Bytes(267).data(), 267, nullptr, true)->GetLength());
         },
         "268"},
        {"raw packet: kind 2, L = n + 5",
         [] {
             const uint8_t d[] = {0x61, 0x62, 0x63};
             return Hex(Built(CKXCommandProtocol::Raw(d, 3, nullptr, false)));
         },
         "08 00 00 00 02 03 00 00 00 61 62 63"},
        {"command 38 without items writes 26 00",
         [] {
             return Hex(Written(CInfoCmd(CMD_TESTCONNECTION))) + " size " +
                    std::to_string(CInfoCmd(38).GetSize());
         },
         "26 00 size 2"},
        {"text item carries its NUL", [&] { return Hex(Written(abc)); },
         "26 01 04 03 02 01 05 04 00 00 00 61 62 63 00"},
        {"empty block item is 9 bytes",
         [] {
             CInfoCmd c(1);
             c.AddItem(9, INFO_TYPE_BINARY, nullptr, 0);
             return std::to_string(c.GetSize() - 2);
         },
         "9"},
        {"unknown item type is refused",
         [] {
             CInfoCmd c(1);
             return std::to_string(c.AddItem(9, 9, "x", 1)) + " " + std::to_string(c.GetSize());
         },
         "0 2"},

        // Receiving.
        {"keep-alive received whole", [&] { return Receive(keepAlive); }, "cmd[26 00];"},
        {"frame arriving one byte at a time is dispatched once", [&] { return Receive(keepAlive, 1); },
         "cmd[26 00];"},
        {"incomplete frame is never dispatched",
         [&] { return Receive(Bytes(keepAlive.begin(), keepAlive.end() - 1)); }, "partial;"},
        {"L = 500000 is accepted",
         [&] {
             std::string t = Receive(Frame(1, bigBody));
             return t.substr(0, 7) + std::to_string(t.size());
         },
         "cmd[5A " + std::to_string(5 + 3 * bigBody.size())},
        {"L = 500001 is refused with nothing dispatched", [&] { return Receive(tooBig); }, "fail;"},
        {"L = 0 is dropped and the stream stays in step",
         [&] {
             return Receive(Concat({LengthWord(0), keepAlive}));
         },
         "drop;cmd[26 00];"},
        {"command without code byte is dropped", [&] { return Receive(Frame(1, {})); }, "drop;"},
        {"two-part split at m", [&] { return Receive(Frame(0, twoPartBody)); }, "two[11 22 7C 33];"},
        {"two-part whose first part runs past the frame is dropped",
         [&] { return Receive(Frame(0, twoPartTooLong)); }, "drop;"},
        {"two-part shorter than its u16 is dropped", [&] { return Receive(Frame(0, {0x01})); }, "drop;"},
        {"raw with n bytes", [&] { return Receive(Frame(2, rawBody)); }, "raw[61 62];"},
        {"raw with a pad byte behind its data", [&] { return Receive(Frame(2, rawPadded)); }, "raw[61 62];"},
        {"raw claiming more than the frame holds is dropped", [&] { return Receive(Frame(2, rawTooLong)); },
         "drop;"},
        {"raw shorter than its u32 is dropped",
         [&] {
             return Receive(Frame(2, {1, 0, 0}));
         },
         "drop;"},
        {"kind 3 is read fully, dropped, and the next frame still comes",
         [&] {
             return Receive(Concat({Frame(3, Repeat(7, 20)), keepAlive}));
         },
         "drop;cmd[26 00];"},

        // Parsing items.
        {"count byte 0 with two items gives two items", [&] { return Parsed(countZero); }, "7:4;8:4;"},
        {"empty last item is not parsed", [&] { return Parsed(emptyLastData); }, "7:4;"},
        {"item longer than the bytes left stops parsing there", [&] { return Parsed(oversizeData); }, "7:4;"},
        {"two items with one tag: look-ups find the first",
         [&] {
             ItemWriter dup;
             dup.Int(5, 1).Int(5, 2).Int(6, 0);
             Bytes data = dup.Command(0);
             CInfoCmd cmd(data.data() + 1, static_cast<uint32_t>(data.size() - 1));
             uint8_t value[4] = {};
             cmd.GetItem(5, INFO_TYPE_INT, value, 4);
             return Hex(Bytes(value, value + 4));
         },
         "01 00 00 00"},
        {"nothing after the count byte", [] { return Parsed({2}); }, ""},
        {"no bytes at all", [] { return Parsed({}); }, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual(), c.expected) << c.what;
    }
}

// Catches look-ups that take the last duplicate, overrun the destination, or

// Catches a reader that misstates what it still needs: the receive pause would
// then end before the piece the next step reads is whole, or wait on after it is.
TEST(FrameReader, MissingBytesFollowTheFrameBeingRead) {
    const Bytes stream = Concat({Frame(1, Repeat(0x26, 10)), Frame(1, Repeat(0x05, 2))});
    // Bytes handed to the reader so far -> bytes it still needs for its piece.
    const std::pair<size_t, uint32_t> cases[] = {
        {0, 4},  // nothing yet: the length word
        {2, 2},  // half the length word
        {4, 11}, // the word says 11: the whole frame
        {9, 6},  // part of the frame
        {15, 4}, // first frame done: the next length word
        {19, 3}, // second word read
    };
    for (const auto& [given, missing] : cases) {
        const Bytes prefix(stream.begin(), stream.begin() + static_cast<long>(given));
        MemorySource source(prefix, 1 << 20);
        CFrameReader reader;
        CFrameReader::PacketList received;
        uint32_t counted = 0;
        while (!source.Done() && reader.ReadStep(source, received, counted) == 0) {
        }
        EXPECT_EQ(reader.GetMissingBytes(), missing) << given;
    }
}
// touch it when the tag is missing.
TEST(InfoCmd, LookupsTakeFirstItemAndRespectCapacity) {
    ItemWriter items;
    items.Dword(5, 0x11223344)
        .Dword(5, 0x55667788)
        .Text(6, "hello")
        .Raw(7, 5, 4, Bytes{'a', 'b', 0, 'c'})
        .Raw(8, 5, 0, {});
    Bytes data = items.Command(0);
    data.erase(data.begin());
    CInfoCmd cmd(data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_EQ(cmd.GetItems().size(), 4u); // the empty last item is not parsed

    uint8_t value[4] = {};
    EXPECT_TRUE(cmd.GetItem(5, INFO_TYPE_DWORD, value, sizeof value));
    EXPECT_EQ(Hex(Bytes(value, value + 4)), "44 33 22 11");

    char cut[3] = {'x', 'x', 'x'};
    EXPECT_TRUE(cmd.GetItem(6, INFO_TYPE_STRING, cut, 2));
    EXPECT_EQ(std::string(cut, 3), "hex");

    uint8_t untouched[2] = {9, 9};
    EXPECT_FALSE(cmd.GetItem(99, INFO_TYPE_BYTE, untouched, 2));
    EXPECT_EQ(untouched[0], 9);
    EXPECT_EQ(cmd.GetItemLength(99), 0u);
    EXPECT_EQ(cmd.GetItemLength(6), 6u);

    std::string text = "old";
    EXPECT_TRUE(cmd.GetString(7, text));
    EXPECT_EQ(text, "ab"); // ends at the first NUL
    text = "old";
    EXPECT_FALSE(cmd.GetString(99, text));
    EXPECT_EQ(text, "old");
}

// Catches a text read past its item when the host leaves out the NUL.
TEST(InfoCmd, StringWithoutNulEndsAtItsLength) {
    ItemWriter items;
    items.Raw(1, 5, 3, Bytes{'x', 'y', 'z'}).Int(2, 0);
    Bytes data = items.Command(0);
    data.erase(data.begin());
    CInfoCmd cmd(data.data(), static_cast<uint32_t>(data.size()));
    std::string text;
    ASSERT_TRUE(cmd.GetString(1, text));
    EXPECT_EQ(text, "xyz");
}

// Catches a built command that the parser cannot read back item for item.
TEST(InfoCmd, BuiltCommandParsesBack) {
    CInfoCmd built(CMD_LOGIN);
    const int32_t i = -5;
    const double d = 5.42;
    const uint8_t block[3] = {1, 2, 3};
    const uint8_t time[16] = {0xE8, 0x07};
    built.AddItem(282, INFO_TYPE_STRING, "user", 0);
    built.AddItem(1, INFO_TYPE_INT, &i, 0);
    built.AddItem(284, INFO_TYPE_DOUBLE, &d, 0);
    built.AddItem(283, INFO_TYPE_BINARY, block, 3);
    built.AddItem(312, INFO_TYPE_16BYTES, time, 0);
    built.AddItem(2, INFO_TYPE_BYTE, block, 0);
    Bytes bytes = Written(built);
    EXPECT_EQ(bytes[0], CMD_LOGIN);
    EXPECT_EQ(bytes[1], 6);

    // Parsed with values copied, and with values left in the received bytes:
    // both read the same, and written again give the same bytes.
    const CInfoCmd copied(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1));
    const CInfoCmd borrowed(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1), CInfoCmd::BorrowValues{});
    for (const CInfoCmd* parsed : {&copied, &borrowed}) {
        ASSERT_EQ(parsed->GetItems().size(), 6u);
        const uint32_t expectedLengths[] = {5, 4, 8, 3, 16, 1};
        for (size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(parsed->GetItems()[k]->GetTag(), built.GetItems()[k]->GetTag());
            EXPECT_EQ(parsed->GetItems()[k]->GetType(), built.GetItems()[k]->GetType());
            EXPECT_EQ(parsed->GetItems()[k]->GetLength(), expectedLengths[k]);
        }
        uint8_t raw[8];
        ASSERT_TRUE(parsed->GetItem(284, INFO_TYPE_DOUBLE, raw, 8));
        EXPECT_EQ(Hex(Bytes(raw, raw + 8)), "AE 47 E1 7A 14 AE 15 40"); // 5.42, little-endian
        std::string text;
        ASSERT_TRUE(parsed->GetString(282, text));
        EXPECT_EQ(text, "user");
        Bytes again(parsed->GetSize());
        parsed->Write(again.data());
        EXPECT_EQ(Hex(Bytes(again.begin() + 1, again.end())), Hex(Bytes(bytes.begin() + 1, bytes.end())));
    }
    const CInfoCmdItem* block283 = borrowed.FindItem(283);
    ASSERT_NE(block283, nullptr);
    EXPECT_TRUE(block283->GetValue() > bytes.data() && block283->GetValue() < bytes.data() + bytes.size())
        << "a borrowed value is read where it was received";
}
