/*
 * Checks the stream that turns plain bytes into encrypted units and back. Plain data goes in with
 * WriteForCrypt and comes out as units with ReadCrypted; a second stream with the same key takes
 * those units through WriteForDeCrypt and gives the plain blocks back through ReadDeCrypted. A
 * unit is one length byte, holding the plain length minus one, followed by up to 256 plain bytes
 * encrypted and padded to 16-byte chunks. Both read calls hand out whole units or blocks, so a
 * buffer that is too small gets nothing and the data stays queued.
 */
#include "nodara/crypto/AESNetworkStream.h"
#include "nodara/tests/RandomBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nodaralib;

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Sender and receiver come from the same key, mode and null vector, which is what lets one decrypt
// the other's output.
AESNetworkStream MakeStream() {
    return AESNetworkStream(AES::KeySize::Bits128, kKey.data(), AES::Mode::CBC, nullptr);
}

using nodaratest::RandomBytes;

// Drains the stream into one wire image. Each chunk is sized by AvailableCrypted, so the next unit
// fits, and is then cut to the count really read.
Bytes ReadAllCrypted(AESNetworkStream& s) {
    Bytes out;
    while (s.AvailableCrypted() > 0) {
        Bytes chunk(static_cast<size_t>(s.AvailableCrypted()));
        const int n = s.ReadCrypted(chunk.data(), 0, static_cast<int>(chunk.size()));
        EXPECT_GT(n, 0);
        chunk.resize(static_cast<size_t>(n));
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

} // namespace

// Catches wrong framing: length byte, unit sizes and each block encrypted on its own.
TEST(AesNetworkStreamTest, FramesThreeHundredBytes) {
    AESNetworkStream sender = MakeStream();
    const Bytes plain = RandomBytes(300, 1);
    EXPECT_EQ(sender.WriteForCrypt(plain.data(), 0, 300), 300);
    // 300 bytes split into 256 and 44. The first unit is 1 + 256 = 257 bytes; the 44 are padded to
    // 48, giving 1 + 48 = 49.
    EXPECT_EQ(sender.AvailableCrypted(), 257 + 49);
    const Bytes wire = ReadAllCrypted(sender);
    ASSERT_EQ(wire.size(), 306u);
    // The length byte stores the count minus one so that 256 fits in it: 255 means 256 and 43
    // means 44.
    EXPECT_EQ(wire[0], 255);
    EXPECT_EQ(wire[257], 43);

    // A plain AES object with zero padding is the reference. Its two separate Crypt calls each
    // start from the initial vector, so a stream that carried chaining over from the first block
    // would differ in the second.
    AES alone(AES::KeySize::Bits128, kKey.data(), AES::Padding::Zero, AES::Mode::CBC);
    Bytes first(256);
    alone.Crypt(plain.data(), 0, 256, first.data(), 0);
    EXPECT_EQ(Bytes(wire.begin() + 1, wire.begin() + 257), first);
    Bytes second(48);
    alone.Crypt(plain.data(), 256, 44, second.data(), 0);
    EXPECT_EQ(Bytes(wire.begin() + 258, wire.end()), second);

    AESNetworkStream receiver = MakeStream();
    // The result is 300, not 304, because the length byte tells the receiver to leave out the four
    // padding bytes.
    EXPECT_EQ(receiver.WriteForDeCrypt(wire.data(), 0, static_cast<int>(wire.size())), 300);
    EXPECT_EQ(receiver.AvailableDeCrypted(), 300);
    Bytes back(300);
    EXPECT_EQ(receiver.ReadDeCrypted(back.data(), 0, 300), 300);
    EXPECT_EQ(back, plain);
}

// Catches AvailableCrypted under-reporting an incomplete block of a whole number of 16-byte
// chunks, which overflows a buffer sized by it.
TEST(AesNetworkStreamTest, AvailableCryptedIsTheRealSize) {
    // The lengths sit on and around the 16-byte chunk and the 256-byte block. For example 16 gives
    // 17 wire bytes, 256 gives 257, and 257 gives 257 + 17 = 274.
    for (int length : {1, 16, 32, 200, 255, 256, 257, 512}) {
        AESNetworkStream s = MakeStream();
        const Bytes plain = RandomBytes(static_cast<size_t>(length), static_cast<unsigned>(length));
        s.WriteForCrypt(plain.data(), 0, length);
        const int available = s.AvailableCrypted();
        Bytes out(static_cast<size_t>(available));
        int total = 0;
        while (s.AvailableCrypted() > 0) {
            total += s.ReadCrypted(out.data(), total, available - total);
        }
        EXPECT_EQ(total, available) << length;
    }
}

// Catches small writes not gathered into one block, and a unit handed out when it does not fit.
TEST(AesNetworkStreamTest, SmallWritesFillOneBlock) {
    AESNetworkStream s = MakeStream();
    const Bytes plain = RandomBytes(260, 3);
    // Thirteen writes of 20 bytes make 260. The last one straddles the block limit: 16 of its
    // bytes complete the first 256 and 4 start the next block.
    for (size_t pos = 0; pos < plain.size(); pos += 20) {
        s.WriteForCrypt(plain.data(), static_cast<int>(pos), 20);
    }
    EXPECT_EQ(s.AvailableCrypted(), 257 + 17);
    Bytes tooSmall(100);
    // The first unit needs 257 bytes, so a 100-byte buffer gets none of it. The full round trip
    // below shows that the refused read lost nothing.
    EXPECT_EQ(s.ReadCrypted(tooSmall.data(), 0, 100), 0);
    const Bytes wire = ReadAllCrypted(s);
    AESNetworkStream r = MakeStream();
    r.WriteForDeCrypt(wire.data(), 0, static_cast<int>(wire.size()));
    Bytes back(260);
    EXPECT_EQ(r.ReadDeCrypted(back.data(), 0, 260), 260);
    EXPECT_EQ(back, plain);
}

// Catches a split unit yielding bytes early, or its completion being lost.
TEST(AesNetworkStreamTest, SplitUnitCompletesOnSecondWrite) {
    AESNetworkStream s = MakeStream();
    const Bytes plain = RandomBytes(100, 4);
    s.WriteForCrypt(plain.data(), 0, 100);
    const Bytes wire = ReadAllCrypted(s);
    ASSERT_EQ(wire.size(), 1u + 112u);

    // The cuts fall after the length byte alone, inside the ciphertext, and one byte before the
    // end of the 113-byte unit.
    for (size_t split : {size_t{1}, size_t{50}, size_t{112}}) {
        AESNetworkStream r = MakeStream();
        EXPECT_EQ(r.WriteForDeCrypt(wire.data(), 0, static_cast<int>(split)), 0) << split;
        EXPECT_EQ(r.AvailableDeCrypted(), 0);
        Bytes none(100);
        EXPECT_EQ(r.ReadDeCrypted(none.data(), 0, 100), 0);
        // A block finished from an earlier write is not counted by the finishing call.
        EXPECT_EQ(
            r.WriteForDeCrypt(wire.data(), static_cast<int>(split), static_cast<int>(wire.size() - split)),
            0);
        // The finished block is nevertheless available to read, so a caller should ask this and
        // not rely on the write's return value.
        EXPECT_EQ(r.AvailableDeCrypted(), 100);
        Bytes back(100);
        EXPECT_EQ(r.ReadDeCrypted(back.data(), 0, 100), 100);
        EXPECT_EQ(back, plain);
    }
}

// Catches ReadDeCrypted splitting a block, and copies that share (and double-free) blocks.
TEST(AesNetworkStreamTest, WholeBlocksOnlyAndIndependentCopies) {
    AESNetworkStream s = MakeStream();
    const Bytes plain = RandomBytes(300, 5);
    s.WriteForCrypt(plain.data(), 0, 300);
    const Bytes wire = ReadAllCrypted(s);

    AESNetworkStream r = MakeStream();
    r.WriteForDeCrypt(wire.data(), 0, static_cast<int>(wire.size()));
    // The copy is taken while both blocks are still queued, so reading from r must not change what
    // it holds.
    AESNetworkStream copy(r);
    Bytes out(300);
    // With room for 299 the 256-byte block fits, but the 44-byte block does not fit in the
    // remaining 43. One byte more, and it is delivered.
    EXPECT_EQ(r.ReadDeCrypted(out.data(), 0, 299), 256);
    EXPECT_EQ(r.ReadDeCrypted(out.data(), 256, 43), 0);
    EXPECT_EQ(r.ReadDeCrypted(out.data(), 256, 44), 44);
    EXPECT_EQ(out, plain);

    EXPECT_EQ(copy.AvailableDeCrypted(), 300);
    copy.Clear();
    EXPECT_EQ(copy.AvailableDeCrypted(), 0);
    AESNetworkStream assigned = MakeStream();
    // The source was drained earlier, so the assigned stream must report nothing to read.
    assigned = s;
    EXPECT_EQ(assigned.AvailableCrypted(), 0);
}
