#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <gtest/gtest.h>

#include "client/directory/ZipCompressor.h"
#include "client/directory/tests/DirectoryTestSupport.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/file/File.h"

namespace {

class ZipCompressorTest : public DirectoryTestBase {
protected:
    static uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
        return plat::LoadU32(bytes.data() + offset);
    }
    static void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
        plat::StoreU32(bytes.data() + offset, value);
    }

    const std::string m_text = "[General]\r\nHostEntries=1\r\n[Host0]\r\nName=Office\r\nPassword=secret\r\n";
    CZipCompressor m_zip;
};

// Catches a wrong header (magic, mode, length, checksum over the wrong bytes) or a stream that is not zlib's.
TEST_F(ZipCompressorTest, EmptyPasswordWritesModeOneAndTheStreamsChecksum) {
    WriteText(PathOf("in.ini"), m_text);
    ASSERT_TRUE(m_zip.Compress(PathOf("in.ini"), PathOf("out.qcl"), ""));
    const std::vector<uint8_t> packed = ReadBytes(PathOf("out.qcl"));
    ASSERT_GT(packed.size(), 12u);
    EXPECT_EQ(std::string(packed.begin(), packed.begin() + 3), "qcf");
    EXPECT_EQ(packed[3], 1);
    EXPECT_EQ(U32At(packed, 4), m_text.size());
    EXPECT_EQ(U32At(packed, 8), adler32(1, packed.data() + 12, static_cast<uInt>(packed.size() - 12)));
    // The data is the plain zlib stream of the text.
    std::vector<uint8_t> plain(m_text.size());
    uLongf plainLength = plain.size();
    ASSERT_EQ(uncompress(plain.data(), &plainLength, packed.data() + 12, packed.size() - 12), Z_OK);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), m_text);
}

// Catches a scramble that does not invert, a checksum taken after scrambling, and a wrong password accepted.
TEST_F(ZipCompressorTest, PasswordRoundTripIsByteExactAndWrongPasswordGivesZero) {
    std::vector<uint8_t> binary(5000);
    for (size_t i = 0; i < binary.size(); ++i) {
        binary[i] = static_cast<uint8_t>(i * 7 + i / 13);
    }
    WriteBytes(PathOf("in.bin"), binary);
    ASSERT_TRUE(m_zip.Compress(PathOf("in.bin"), PathOf("out.qcl"), "x"));
    const std::vector<uint8_t> packed = ReadBytes(PathOf("out.qcl"));
    EXPECT_EQ(packed[3], 3);
    EXPECT_EQ(m_zip.Expand(PathOf("out.qcl"), PathOf("back.bin"), "x"), 1);
    EXPECT_EQ(ReadBytes(PathOf("back.bin")), binary);
    EXPECT_EQ(m_zip.Expand(PathOf("out.qcl"), PathOf("wrong.bin"), "y"), 0);
    EXPECT_FALSE(std::filesystem::exists(PathOf("wrong.bin")));
    // The unpacked file may hold credentials: owner-only.
    struct stat status {};
    ASSERT_EQ(stat(PathOf("back.bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// Catches containers that should be refused yet unpack, or that write or damage the target on the way.
TEST_F(ZipCompressorTest, RefusedContainersGiveMinusOneAndLeaveTheTarget) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(m_zip.CompressBytes(std::vector<uint8_t>(m_text.begin(), m_text.end()), "", good));
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const std::vector<Case> cases = {
        {"capital magic", [](auto& b) { b[0] = 'Q', b[1] = 'C', b[2] = 'F'; }},
        {"foreign magic", [](auto& b) { b[0] = 'P', b[1] = 'K'; }},
        {"length smaller than the content",
         [&](auto& b) { PutU32(b, 4, static_cast<uint32_t>(m_text.size() - 1)); }},
        {"length beyond the cap", [](auto& b) { PutU32(b, 4, CZipCompressor::kMaxUnpackedBytes + 1); }},
        {"length 4 GiB", [](auto& b) { PutU32(b, 4, 0xFFFFFFFFu); }},
        {"truncated stream", [](auto& b) { b.resize(b.size() - 6); }},
        {"header only", [](auto& b) { b.resize(12); }},
        {"shorter than a header", [](auto& b) { b.resize(7); }},
        {"corrupt stream", [](auto& b) { b[14] ^= 0xFF; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        WriteBytes(PathOf("bad.qcl"), bytes);
        WriteText(PathOf("target.ini"), "old");
        EXPECT_EQ(m_zip.Expand(PathOf("bad.qcl"), PathOf("target.ini"), ""), -1);
        EXPECT_EQ(ReadBytes(PathOf("target.ini")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
    EXPECT_EQ(m_zip.Expand(PathOf("missing.qcl"), PathOf("target.ini"), ""), -1);
}

// Catches a checksum test applied to unscrambled containers, and a password used on them.
TEST_F(ZipCompressorTest, ModeOneIgnoresChecksumAndPassword) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(m_zip.CompressBytes(std::vector<uint8_t>(m_text.begin(), m_text.end()), "", bytes));
    PutU32(bytes, 8, U32At(bytes, 8) ^ 0x5A5A5A5Au);
    std::vector<uint8_t> out;
    ASSERT_EQ(m_zip.ExpandBytes(bytes, "any password", out), 1);
    EXPECT_EQ(std::string(out.begin(), out.end()), m_text);
}

// Catches an empty source that fails or records a non-zero length.
TEST_F(ZipCompressorTest, EmptySourcePacksWithLengthZeroAndUnpacksEmpty) {
    WriteText(PathOf("empty.ini"), "");
    ASSERT_TRUE(m_zip.Compress(PathOf("empty.ini"), PathOf("empty.qcl"), "pw"));
    const std::vector<uint8_t> packed = ReadBytes(PathOf("empty.qcl"));
    EXPECT_EQ(U32At(packed, 4), 0u);
    EXPECT_EQ(m_zip.Expand(PathOf("empty.qcl"), PathOf("empty.out"), "pw"), 1);
    EXPECT_TRUE(std::filesystem::exists(PathOf("empty.out")));
    EXPECT_TRUE(ReadBytes(PathOf("empty.out")).empty());
}

// Catches packing or unpacking a source that is being written elsewhere or is read-only.
TEST_F(ZipCompressorTest, SourceOpenForWritingOrReadOnlyIsRefused) {
    WriteText(PathOf("in.ini"), m_text);
    ASSERT_TRUE(m_zip.Compress(PathOf("in.ini"), PathOf("in.qcl"), ""));
    {
        plat::File writer;
        ASSERT_TRUE(writer.Open(PathOf("in.qcl"), plat::File::modeReadWrite));
        EXPECT_EQ(m_zip.Expand(PathOf("in.qcl"), PathOf("out.ini"), ""), -1);
    }
    chmod(PathOf("in.ini").c_str(), 0444);
    chmod(PathOf("in.qcl").c_str(), 0444);
    // Root opens read-only files for writing: the check runs as an ordinary user.
    EXPECT_EQ(RunAsOrdinaryUser([&] {
                  CZipCompressor zip;
                  if (zip.Compress(PathOf("in.ini"), PathOf("x.qcl"), "")) {
                      return 10;
                  }
                  return zip.Expand(PathOf("in.qcl"), PathOf("x.ini"), "") == -1 ? 0 : 11;
              }),
              0);
}

// Catches a scramble that differs from XOR with every password character in turn (other installations read
// it).
TEST(ZipCompressorScramble, XorsEveryCharacterInTurnAndEmptyPasswordKeepsData) {
    std::vector<uint8_t> data = {0x00, 0x41, 0xFF};
    CZipCompressor::ScrambleWithPassword(data, "");
    EXPECT_EQ(data, (std::vector<uint8_t>{0x00, 0x41, 0xFF}));
    CZipCompressor::ScrambleWithPassword(data, "ab");
    const uint8_t k = 'a' ^ 'b';
    EXPECT_EQ(data, (std::vector<uint8_t>{static_cast<uint8_t>(0x00 ^ k), static_cast<uint8_t>(0x41 ^ k),
                                          static_cast<uint8_t>(0xFF ^ k)}));
}

} // namespace
