#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto/Ed25519.h"
#include "platform/crypto/Md5.h"
#include "platform/crypto/RandomBytes.h"
#include "platform/crypto/Rc4.h"
#include "platform/crypto/Sha256.h"

namespace {

template <typename Bytes> std::string Hex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct DigestCase {
    std::string input;
    const char* md5;
};

// Catches a wrong MD5 (padding, length encoding, block boundaries): RFC 1321 test suite.
TEST(Md5, Rfc1321Vectors) {
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(plat::Md5(c.input)), c.md5) << '"' << c.input << '"';
        EXPECT_EQ(Hex(plat::Md5(AsBytes(c.input))), c.md5) << '"' << c.input << '"';
    }
}

// Catches an incremental hasher that loses bytes across Update calls or does not
// start afresh after Finish.
TEST(Md5, IncrementalMatchesOneShotAtEverySplit) {
    const std::string text(150, 'x'); // spans more than two 64-byte blocks
    const auto expected = plat::Md5(text);
    plat::Md5Hasher hasher;
    for (std::size_t split = 0; split <= text.size(); ++split) {
        hasher.Update(std::string_view(text).substr(0, split));
        hasher.Update(std::string_view(text).substr(split));
        ASSERT_EQ(hasher.Finish(), expected) << "split at " << split;
    }
}

// Catches a wrong SHA-256 (FIPS 180-2 examples, including the two-block one).
TEST(Sha256, KnownVectors) {
    EXPECT_EQ(Hex(plat::Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex(plat::Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(plat::Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    plat::Sha256Hasher hasher;
    hasher.Update("ab");
    hasher.Update(AsBytes("c"));
    EXPECT_EQ(Hex(hasher.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Catches a wrong PBKDF2 (iteration loop, block counter, output length): RFC 7914
// section 11 and the common 4096-round vector.
TEST(Pbkdf2HmacSha256, KnownVectors) {
    struct Case {
        std::string_view password;
        std::string_view salt;
        std::uint32_t iterations;
        std::size_t length;
        const char* expected;
    };
    const Case cases[] = {
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef31"
         "7c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b317"
         "6a272bdebba1d078478f62b397f33c8d"},
        {"password", "salt", 4096, 32, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(c.length);
        plat::Pbkdf2HmacSha256(AsBytes(c.password), AsBytes(c.salt), c.iterations, out);
        EXPECT_EQ(Hex(out), c.expected) << c.password << " / " << c.iterations;
    }
}

// Catches a wrong RC4 key schedule or a key stream that restarts between calls:
// RFC 6229, 40-bit key 0102030405, key stream at offsets 0 and 16, read in two calls.
TEST(Rc4, Rfc6229KeyStreamAcrossCalls) {
    const std::uint8_t key[] = {1, 2, 3, 4, 5};
    plat::Rc4 rc4(key);
    std::vector<std::uint8_t> first(16, 0);
    std::vector<std::uint8_t> second(16, 0);
    rc4.Process(first);
    rc4.Process(second);
    EXPECT_EQ(Hex(first), "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(Hex(second), "6982944f18fc82d589c403a47a0d0919");
}

// Catches a cipher that is not its own inverse (decrypting with a fresh object).
TEST(Rc4, SameKeyDeciphers) {
    const std::uint8_t key[] = {9, 8, 7};
    std::string text = "thirty-one characters of text!!";
    std::vector<std::uint8_t> data(text.begin(), text.end());
    plat::Rc4(key).Process(data);
    EXPECT_NE(std::string(data.begin(), data.end()), text);
    plat::Rc4(key).Process(data);
    EXPECT_EQ(std::string(data.begin(), data.end()), text);
}

// Catches a derivation that keeps more than 40 bits, adds a terminator to the pass
// phrase or salts with non-zero bytes: MD5("GloamTidewaterKnots") computed by hand is
// 02e735d1266b50101d8bbff54401eefc, so the key is 02e735d126 and eleven zeros; "abc"
// under it enciphers to 5a8a05 on every machine.
TEST(DeriveRc4Key40FromMd5, DefaultPassPhrase) {
    const plat::Rc4Key128 key = plat::DeriveRc4Key40FromMd5("GloamTidewaterKnots");
    EXPECT_EQ(Hex(key), "02e735d126"
                        "0000000000000000000000");
    EXPECT_EQ(plat::DeriveRc4Key40FromMd5(AsBytes("GloamTidewaterKnots")), key);

    std::vector<std::uint8_t> text{'a', 'b', 'c'};
    plat::Rc4(key).Process(text);
    EXPECT_EQ(Hex(text), "5a8a05");
}

// Catches a random source that leaves the buffer unfilled or repeats itself.
TEST(RandomBytes, FillsWithFreshBytes) {
    std::vector<std::uint8_t> a(32, 0);
    std::vector<std::uint8_t> b(32, 0);
    ASSERT_TRUE(plat::RandomBytes(a));
    ASSERT_TRUE(plat::RandomBytes(b));
    EXPECT_NE(a, std::vector<std::uint8_t>(32, 0));
    EXPECT_NE(a, b);
    EXPECT_TRUE(plat::RandomBytes({}));
}

// Catches a publisher key of small order accepted: under it the signature
// "neutral point, zero scalar" verifies every message.
TEST(Ed25519, SmallOrderKeysAreRefused) {
    const std::string ff(60, 'f');
    for (const std::string& hex :
         {"01" + std::string(62, '0'), std::string(64, '0'), std::string(62, '0') + "80",
          "01" + std::string(60, '0') + "80", "ec" + ff + "7f", "ed" + ff + "ff", "ee" + ff + "7f",
          std::string("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"),
          std::string("C7176A703D4DD84FBA3C0B760D10670F2A2053FA2C39CCC64EC7FD7792AC03FA")}) {
        SCOPED_TRACE(hex);
        EXPECT_FALSE(plat::ParseEd25519PublicKey(hex));
        plat::Ed25519PublicKey key{};
        for (size_t i = 0; i < key.size(); ++i) {
            key[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
        }
        EXPECT_TRUE(plat::IsSmallOrderEd25519Key(key));
    }
    plat::Ed25519PublicKey neutral{};
    neutral[0] = 1;
    plat::Ed25519Signature forged{};
    forged[0] = 1; // R = the neutral point, S = 0
    const std::vector<std::uint8_t> message{'a', 'n', 'y'};
    EXPECT_FALSE(plat::VerifyEd25519(neutral, message, forged));
    // An ordinary key (RFC 8032, test 1) still parses.
    EXPECT_TRUE(plat::ParseEd25519PublicKey("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
}

} // namespace
