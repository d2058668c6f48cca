/*
 * Checks the AES class against published vectors, against nettle's CBC and against its own
 * decryption. Small helpers make keys and data, and each test builds its own cipher objects, so no
 * state passes between tests. Several tests pair two objects with the same key but different
 * padding: one makes or reads raw blocks, which exposes the padding that the other adds or
 * removes. The rest covers length rounding, the vector derived from the key, and refusal of bad
 * keys and padding by exception.
 */
#include "nodara/crypto/AES.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/tests/RandomBytes.h"

#include <gtest/gtest.h>
#include <nettle/aes.h>
#include <nettle/cbc.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace nodaralib;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes two digits per byte, so "69c4" gives 0x69, 0xC4. The loop condition i + 1 < size drops an
// odd last digit.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Gives 0, 1, 2 and so on, the pattern of the keys in the standard's examples; beyond 256 bytes
// the values would wrap to 0.
Bytes Counting(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(i);
    }
    return b;
}

using nodaratest::RandomBytes;

// The same CBC encryption done by nettle, as a reference.
Bytes NettleCbc(AES::KeySize size, const Bytes& key, const Bytes& iv, const Bytes& plain) {
    Bytes out(plain.size());
    // cbc_encrypt overwrites the vector with the last cipher block, so it works on a copy and the
    // caller's vector stays usable.
    Bytes vector = iv;
    switch (size) {
    case AES::KeySize::Bits128: {
        aes128_ctx ctx;
        aes128_set_encrypt_key(&ctx, key.data());
        // nettle's generic cipher type takes an untyped context, hence the cast of the typed
        // function. Context, key setup and cipher function must all belong to the same key size,
        // and the plain length must be a multiple of 16, since nettle does no padding.
        cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), AES_BLOCK_SIZE,
                    vector.data(), plain.size(), out.data(), plain.data());
        break;
    }
    case AES::KeySize::Bits192: {
        aes192_ctx ctx;
        aes192_set_encrypt_key(&ctx, key.data());
        cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes192_encrypt), AES_BLOCK_SIZE,
                    vector.data(), plain.size(), out.data(), plain.data());
        break;
    }
    case AES::KeySize::Bits256: {
        aes256_ctx ctx;
        aes256_set_encrypt_key(&ctx, key.data());
        cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), AES_BLOCK_SIZE,
                    vector.data(), plain.size(), out.data(), plain.data());
        break;
    }
    }
    return out;
}

} // namespace

// Catches any fault in the cipher core (S-box, key expansion, rounds) against the standard's examples.
TEST(AesTest, StandardExampleVectors) {
    struct Case {
        AES::KeySize size;
        size_t keyLength;
        const char* cipher;
    };
    const Case cases[] = {
        {AES::KeySize::Bits128, 16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {AES::KeySize::Bits192, 24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {AES::KeySize::Bits256, 32, "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        const Bytes key = Counting(c.keyLength);
        // ECB on one block involves neither chaining nor a vector, and 16 bytes need no zero
        // padding, so a mismatch points at the cipher itself.
        AES aes(c.size, key.data(), AES::Padding::Zero, AES::Mode::ECB);
        Bytes out(16);
        EXPECT_EQ(aes.Crypt(plain.data(), 0, 16, out.data(), 0), 16);
        EXPECT_EQ(out, FromHex(c.cipher)) << c.keyLength;
        Bytes back(16);
        EXPECT_EQ(aes.Decrypt(out.data(), 0, 16, back.data(), 0), 16);
        EXPECT_EQ(back, plain);
    }
    // 0x53 maps to 0xED in the standard's table; the last check confirms that the inverse table
    // takes 0x63 back to 0x00.
    EXPECT_EQ(AES::Sbox[0x00], 0x63);
    EXPECT_EQ(AES::Sbox[0x53], 0xED);
    EXPECT_EQ(AES::iSbox[0x63], 0x00);
}

// Catches wrong CBC chaining (first block, carry between blocks) for every key size.
TEST(AesTest, CbcMatchesReferenceImplementation) {
    const AES::KeySize sizes[] = {AES::KeySize::Bits128, AES::KeySize::Bits192, AES::KeySize::Bits256};
    const size_t keyLengths[] = {16, 24, 32};
    for (int i = 0; i < 3; ++i) {
        const Bytes key = RandomBytes(keyLengths[i], 10u + static_cast<unsigned>(i));
        const Bytes iv = RandomBytes(16, 20u + static_cast<unsigned>(i));
        // Seven blocks, 112 bytes, exercise the carry from block to block. A whole number of
        // blocks also keeps zero padding from adding anything, so both outputs have the same
        // length.
        const Bytes plain = RandomBytes(16 * 7, 30u + static_cast<unsigned>(i));
        AES aes(sizes[i], key.data(), AES::Padding::Zero, AES::Mode::CBC, iv.data());
        Bytes out(plain.size());
        aes.Crypt(plain.data(), 0, static_cast<int>(plain.size()), out.data(), 0);
        EXPECT_EQ(out, NettleCbc(sizes[i], key, iv, plain)) << i;
        // Every call starts from the vector again.
        Bytes again(plain.size());
        aes.Crypt(plain.data(), 0, static_cast<int>(plain.size()), again.data(), 0);
        EXPECT_EQ(again, out);
        Bytes back(plain.size());
        EXPECT_EQ(aes.Decrypt(out.data(), 0, static_cast<int>(out.size()), back.data(), 0),
                  static_cast<int>(plain.size()));
        EXPECT_EQ(back, plain);
    }
}

// Catches wrong rounding of encrypted lengths for either padding.
TEST(AesTest, CryptedSizeTable) {
    const Bytes key = Counting(16);
    AES pkcs(AES::KeySize::Bits128, key.data(), AES::Padding::PKCS7, AES::Mode::ECB);
    AES zero(AES::KeySize::Bits128, key.data(), AES::Padding::Zero, AES::Mode::ECB);
    const int lengths[] = {0, 1, 15, 16, 17, 32};
    // PKCS#7 adds between 1 and 16 bytes, so 16 grows to 32 and even 0 becomes 16. Zero padding
    // only rounds up: 16 stays 16, 17 becomes 32 and 0 stays 0.
    const int withPkcs[] = {16, 16, 16, 32, 32, 48};
    const int withZero[] = {0, 16, 16, 16, 32, 32};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pkcs.CryptedSize(lengths[i]), withPkcs[i]) << lengths[i];
        EXPECT_EQ(zero.CryptedSize(lengths[i]), withZero[i]) << lengths[i];
    }
    EXPECT_EQ(AES::ChunkSize(), 16);
}

// Catches PKCS#7 padding lost or kept on the way back, and zero padding stripped.
TEST(AesTest, PaddingRoundTrips) {
    const Bytes key = Counting(32);
    const Bytes iv = Counting(16);
    for (AES::Mode mode : {AES::Mode::ECB, AES::Mode::CBC}) {
        AES pkcs(AES::KeySize::Bits256, key.data(), AES::Padding::PKCS7, mode, iv.data());
        // These lengths need 16, 11, 16 and 1 padding bytes, which covers both ends of the
        // permitted count as well as empty input.
        for (int length : {0, 5, 16, 31}) {
            const Bytes plain = RandomBytes(static_cast<size_t>(length), static_cast<unsigned>(length));
            Bytes cipher(static_cast<size_t>(pkcs.CryptedSize(length)));
            ASSERT_EQ(pkcs.Crypt(plain.data(), 0, length, cipher.data(), 0), static_cast<int>(cipher.size()));
            // The buffer has the full cipher length; the returned count tells how much of it is
            // plain data, and the rest is cut off before comparing.
            Bytes back(cipher.size());
            const int n = pkcs.Decrypt(cipher.data(), 0, static_cast<int>(cipher.size()), back.data(), 0);
            ASSERT_EQ(n, length);
            back.resize(static_cast<size_t>(n));
            EXPECT_EQ(back, plain);
        }
        // The closing block of a whole-block input is the full padding block.
        const Bytes sixteen = RandomBytes(16, 99);
        Bytes cipher(32);
        pkcs.Crypt(sixteen.data(), 0, 16, cipher.data(), 0);
        // An object with zero padding strips nothing on decryption, so the padding block becomes
        // visible. Bytes(16, 16) below means sixteen bytes of value 16.
        AES raw(AES::KeySize::Bits256, key.data(), AES::Padding::Zero, mode, iv.data());
        Bytes plain(32);
        raw.Decrypt(cipher.data(), 0, 32, plain.data(), 0);
        EXPECT_EQ(Bytes(plain.begin() + 16, plain.end()), Bytes(16, 16));
    }

    AES zero(AES::KeySize::Bits128, key.data(), AES::Padding::Zero, AES::Mode::CBC, iv.data());
    const Bytes five = {1, 2, 3, 4, 5};
    Bytes cipher(16);
    EXPECT_EQ(zero.Crypt(five.data(), 0, 5, cipher.data(), 0), 16);
    // The 0xEE fill proves that the eleven zeros checked at the end were written by Decrypt and
    // were not there beforehand. The result is 16, not 5: zero padding leaves no record of the
    // original length, so the caller must know it.
    Bytes back(16, 0xEE);
    EXPECT_EQ(zero.Decrypt(cipher.data(), 0, 16, back.data(), 0), 16);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 5), five);
    EXPECT_EQ(Bytes(back.begin() + 5, back.end()), Bytes(11, 0));
}

// Catches a padding count of 0 or over 16 producing a negative or oversized length.
TEST(AesTest, BadPaddingCountIsRefused) {
    const Bytes key = Counting(16);
    // The raw object encrypts a block exactly as given, which makes it possible to forge a last
    // byte that PKCS#7 encryption would not produce. Same key and ECB mean that the second object
    // decrypts to that very block.
    AES raw(AES::KeySize::Bits128, key.data(), AES::Padding::Zero, AES::Mode::ECB);
    AES pkcs(AES::KeySize::Bits128, key.data(), AES::Padding::PKCS7, AES::Mode::ECB);
    // Subtracting these counts from 16 unchecked would give 16, -1 and -239. The values 0 and 17
    // lie directly outside the valid range of 1 to 16.
    for (uint8_t last : {uint8_t{0}, uint8_t{17}, uint8_t{255}}) {
        Bytes block(16, 3);
        block[15] = last;
        Bytes cipher(16);
        raw.Crypt(block.data(), 0, 16, cipher.data(), 0);
        Bytes out(16);
        try {
            pkcs.Decrypt(cipher.data(), 0, 16, out.data(), 0);
            // ADD_FAILURE records the error and lets the loop go on to the other counts, where
            // FAIL would leave the test.
            ADD_FAILURE() << "count " << int{last} << " accepted";
        } catch (const nodara_exception& e) {
            EXPECT_EQ(e.code, 8990);
        }
    }
}

// Catches a CBC vector derived differently from the key than the other end derives it.
TEST(AesTest, VectorDerivedFromKeyInCbc) {
    Bytes key = RandomBytes(16, 5);
    key[15] = 0xFF;
    key[0] = 0x00; // (0xFF ^ 0x00) mod 255 = 0: the reduction matters
    Bytes iv(16);
    iv[0] = static_cast<uint8_t>((key[15] ^ key[0]) % 255);
    // Each byte mixes the previous vector byte with the key byte at the same index, so the loop
    // must run upwards from the first byte, which wraps round to key[15].
    for (int i = 1; i < 16; ++i) {
        iv[static_cast<size_t>(i)] =
            static_cast<uint8_t>((iv[static_cast<size_t>(i - 1)] ^ key[static_cast<size_t>(i)]) % 255);
    }
    // Cutting to a byte without the reduction would leave 255 here, so this confirms that the
    // chosen key really separates the two rules.
    EXPECT_EQ(iv[0], 0);
    AES derived(AES::KeySize::Bits128, key.data(), AES::Padding::Zero, AES::Mode::CBC);
    EXPECT_EQ(Bytes(derived.InitialVector(), derived.InitialVector() + 16), iv);
    AES given(AES::KeySize::Bits128, key.data(), AES::Padding::Zero, AES::Mode::CBC, iv.data());
    const Bytes plain = RandomBytes(48, 6);
    Bytes a(48);
    Bytes b(48);
    // Equal ciphertext shows that the derived vector is used for encryption and not merely
    // reported by InitialVector.
    derived.Crypt(plain.data(), 0, 48, a.data(), 0);
    given.Crypt(plain.data(), 0, 48, b.data(), 0);
    EXPECT_EQ(a, b);
}

// Catches a null key accepted, and ResetKey not taking effect.
TEST(AesTest, KeyHandling) {
    try {
        AES bad(AES::KeySize::Bits128, nullptr, AES::Padding::Zero, AES::Mode::ECB);
        FAIL();
    } catch (const nodara_exception& e) {
        EXPECT_EQ(e.code, 9928);
    }
    const Bytes k1 = Counting(16);
    const Bytes k2 = RandomBytes(16, 8);
    AES aes(AES::KeySize::Bits128, k1.data(), AES::Padding::Zero, AES::Mode::ECB);
    AES other(AES::KeySize::Bits128, k2.data(), AES::Padding::Zero, AES::Mode::ECB);
    const Bytes plain = Counting(16);
    Bytes expected(16);
    other.Crypt(plain.data(), 0, 16, expected.data(), 0);
    // The object was built with k1; after the reset its output must match that of an object built
    // with k2, so key material from k1 must no longer take part.
    aes.ResetKey(k2.data());
    Bytes out(16);
    aes.Crypt(plain.data(), 0, 16, out.data(), 0);
    EXPECT_EQ(out, expected);
    // The reset refuses a null key with an exception, as the constructor does.
    EXPECT_THROW(aes.ResetKey(nullptr), nodara_exception);
}
