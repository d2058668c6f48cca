/*
 * Encrypts and decrypts buffers with AES, using substitution tables computed at compile time. The
 * constructor or ResetKey copies the key and expands it into round keys, which EncryptBlock and
 * DecryptBlock then apply to 16 bytes in place. Crypt and Decrypt cut the data into blocks and add
 * the chaining and padding around those two. They chain through a local copy of the vector, so
 * calls do not depend on each other, but both ends need the same key, vector, mode and padding.
 */
#include "nodara/crypto/AES.h"

#include "nodara/base/nodara_exception.h"

#include <algorithm>
#include <cstring>

namespace nodaralib {

namespace {

// Doubles a value in GF(2^8). When the top bit is shifted out, 0x1B is XORed in to reduce the
// result to a byte, so 0x80 becomes 0x1B.
constexpr uint8_t XTime(uint8_t x) {
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// InvMixColumns on one column: multiplications by 9, 11, 13 and 14 built from doublings.
void InvMixColumn(uint8_t* col) {
    uint8_t m9[4], m11[4], m13[4], m14[4];
    for (int i = 0; i < 4; ++i) {
        const uint8_t x1 = col[i];
        const uint8_t x2 = XTime(x1);
        const uint8_t x4 = XTime(x2);
        const uint8_t x8 = XTime(x4);
        m9[i] = static_cast<uint8_t>(x8 ^ x1);
        m11[i] = static_cast<uint8_t>(x8 ^ x2 ^ x1);
        m13[i] = static_cast<uint8_t>(x8 ^ x4 ^ x1);
        m14[i] = static_cast<uint8_t>(x8 ^ x4 ^ x2);
    }
    // All products are ready before the column is overwritten, since each result needs all four
    // old bytes.
    col[0] = static_cast<uint8_t>(m14[0] ^ m11[1] ^ m13[2] ^ m9[3]);
    col[1] = static_cast<uint8_t>(m9[0] ^ m14[1] ^ m11[2] ^ m13[3]);
    col[2] = static_cast<uint8_t>(m13[0] ^ m9[1] ^ m14[2] ^ m11[3]);
    col[3] = static_cast<uint8_t>(m11[0] ^ m13[1] ^ m9[2] ^ m14[3]);
}

constexpr uint8_t RotateLeft(uint8_t x, int n) {
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

// The S-box of FIPS-197 5.1.1: the multiplicative inverse in GF(2^8) followed by the affine
// transformation. Inverses come from powers of the generator 3.
constexpr std::array<uint8_t, 256> MakeSbox() {
    std::array<uint8_t, 256> power{};
    std::array<uint8_t, 256> logarithm{};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        power[static_cast<size_t>(i)] = x;
        logarithm[x] = static_cast<uint8_t>(i);
        // Multiplies by 3, as x ^ 2x. The 255 steps reach every nonzero byte once, which fills
        // both tables.
        x = static_cast<uint8_t>(x ^ XTime(x));
    }
    std::array<uint8_t, 256> box{};
    for (int v = 0; v < 256; ++v) {
        // The inverse of 3^k is 3^(255-k). The modulo matters for v = 1, where k = 0: it selects
        // power[0] = 1 instead of the unfilled power[255], and box[1] becomes 0x1F ^ 0x63 = 0x7C.
        // Zero has no inverse and is mapped to 0.
        const uint8_t inverse =
            (v == 0) ? 0 : power[static_cast<size_t>((255 - logarithm[static_cast<size_t>(v)]) % 255)];
        box[static_cast<size_t>(v)] =
            static_cast<uint8_t>(inverse ^ RotateLeft(inverse, 1) ^ RotateLeft(inverse, 2) ^
                                 RotateLeft(inverse, 3) ^ RotateLeft(inverse, 4) ^ 0x63);
    }
    return box;
}

// Works only because the box is a permutation, so every slot of the inverse is filled exactly
// once.
constexpr std::array<uint8_t, 256> Invert(const std::array<uint8_t, 256>& box) {
    std::array<uint8_t, 256> inverse{};
    for (int x = 0; x < 256; ++x) {
        inverse[box[x]] = static_cast<uint8_t>(x);
    }
    return inverse;
}

constexpr std::array<uint8_t, 256> kSbox = MakeSbox();
constexpr std::array<uint8_t, 256> kInvSbox = Invert(kSbox);

// Key length in 32-bit words. A value outside the enumeration is treated as a 128-bit key.
int KeyWords(AES::KeySize size) {
    switch (size) {
    case AES::KeySize::Bits192:
        return 6;
    case AES::KeySize::Bits256:
        return 8;
    default:
        return 4;
    }
}

void XorBlock(uint8_t* block, const uint8_t* with) {
    for (int i = 0; i < 16; ++i) {
        block[i] ^= with[i];
    }
}

} // namespace

// The initialisers are constants, so the tables are ready before any constructor runs during
// static initialisation.
const std::array<uint8_t, 256> AES::Sbox = kSbox;
const std::array<uint8_t, 256> AES::iSbox = kInvSbox;
// ExpandKey reads this from index 1 on, and reaches index 10 only with 128-bit keys.
const std::array<uint8_t, 11> AES::Rcon = {0x8D, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};
const std::array<uint8_t, 16> AES::PCKS7_FULL_CLOSING_BLOCK = {16, 16, 16, 16, 16, 16, 16, 16,
                                                               16, 16, 16, 16, 16, 16, 16, 16};

// The number of rounds is the key words plus 6, which gives 10, 12 or 14.
AES::AES(KeySize keySize, const uint8_t* keyBytes, Padding padding, Mode mode, const uint8_t* vector)
    : nk_(KeyWords(keySize)), nr_(KeyWords(keySize) + 6), padding_(padding), mode_(mode) {
    if (keyBytes == nullptr) {
        throw nodara_exception(nodara_exception::NullKey);
    }
    std::memcpy(key_.data(), keyBytes, static_cast<size_t>(4 * nk_));
    ExpandKey();
    if (vector != nullptr) {
        std::memcpy(vector_.data(), vector, vector_.size());
    } else if (mode_ == Mode::CBC) {
        // Both ends derive the same vector from the shared key.
        std::memcpy(vector_.data(), key_.data(), vector_.size());
        // vector_[15] still holds key byte 15 here, and each later byte mixes in the one before
        // it. Key bytes 0, 1, 2 up to 15 give 15, 14, 12 and so on. The modulo turns 255 into 0
        // and leaves other values alone; a peer that derives the vector differently would get a
        // wrong first block.
        vector_[0] = static_cast<uint8_t>((vector_[15] ^ vector_[0]) % 255);
        for (int i = 1; i < 16; ++i) {
            vector_[i] = static_cast<uint8_t>((vector_[i - 1] ^ vector_[i]) % 255);
        }
    }
}

// The null check comes first, so a refused call leaves the old key in use. A vector derived from
// the old key is not derived again.
void AES::ResetKey(const uint8_t* keyBytes) {
    if (keyBytes == nullptr) {
        throw nodara_exception(nodara_exception::NullKey);
    }
    std::memcpy(key_.data(), keyBytes, static_cast<size_t>(4 * nk_));
    ExpandKey();
}

int AES::CryptedSize(int length) const {
    if (length < 0) {
        return 0;
    }
    // 20 bytes give 32. With PKCS#7, 16 bytes also give 32 and an empty input gives 16.
    const int rounded = (length + 15) / 16 * 16;
    if (padding_ == Padding::PKCS7 && length % 16 == 0) {
        return rounded + 16;
    }
    return rounded;
}

void AES::ExpandKey() {
    // One round key of four words is needed per round plus one for the start: 44, 52 or 60 words.
    // The last case fills all 240 bytes of expandedKey_.
    const int words = nb_ * (nr_ + 1);
    std::memcpy(expandedKey_.data(), key_.data(), static_cast<size_t>(4 * nk_));
    for (int i = nk_; i < words; ++i) {
        uint8_t temp[4];
        std::memcpy(temp, &expandedKey_[static_cast<size_t>(4 * (i - 1))], 4);
        if (i % nk_ == 0) {
            // Saved because temp[0] is overwritten before the rotation needs it for temp[3].
            const uint8_t first = temp[0];
            temp[0] = static_cast<uint8_t>(Sbox[temp[1]] ^ Rcon[static_cast<size_t>(i / nk_)]);
            temp[1] = Sbox[temp[2]];
            temp[2] = Sbox[temp[3]];
            temp[3] = Sbox[first];
        } else if (nk_ > 6 && i % nk_ == 4) {
            // Only 256-bit keys come here, at words 12, 20 and so on: a substitution without
            // rotation or round constant.
            for (uint8_t& b : temp) {
                b = Sbox[b];
            }
        }
        for (int j = 0; j < 4; ++j) {
            expandedKey_[static_cast<size_t>(4 * i + j)] =
                static_cast<uint8_t>(expandedKey_[static_cast<size_t>(4 * (i - nk_) + j)] ^ temp[j]);
        }
    }
}

// The state is kept in input order: byte r + 4c is row r of column c.
void AES::EncryptBlock(uint8_t* s) const {
    XorBlock(s, &expandedKey_[0]);
    for (int round = 1; round <= nr_; ++round) {
        uint8_t t[16];
        // SubBytes and ShiftRows together: row r moves r columns to the left.
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                t[r + 4 * c] = Sbox[s[r + 4 * ((c + r) % 4)]];
            }
        }
        if (round != nr_) {
            for (int c = 0; c < 4; ++c) {
                uint8_t* col = &t[4 * c];
                const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                // With this sum each output needs just one doubling: a0 ^ all ^ 2(a0 ^ a1) equals
                // 2a0 ^ 3a1 ^ a2 ^ a3.
                const uint8_t all = static_cast<uint8_t>(a0 ^ a1 ^ a2 ^ a3);
                col[0] = static_cast<uint8_t>(a0 ^ all ^ XTime(static_cast<uint8_t>(a0 ^ a1)));
                col[1] = static_cast<uint8_t>(a1 ^ all ^ XTime(static_cast<uint8_t>(a1 ^ a2)));
                col[2] = static_cast<uint8_t>(a2 ^ all ^ XTime(static_cast<uint8_t>(a2 ^ a3)));
                col[3] = static_cast<uint8_t>(a3 ^ all ^ XTime(static_cast<uint8_t>(a3 ^ a0)));
            }
        }
        XorBlock(t, &expandedKey_[static_cast<size_t>(16 * round)]);
        std::memcpy(s, t, 16);
    }
}

// Undoes the rounds from last to first. The round key is removed before InvMixColumn, so the
// encryption round keys serve unchanged.
void AES::DecryptBlock(uint8_t* s) const {
    XorBlock(s, &expandedKey_[static_cast<size_t>(16 * nr_)]);
    for (int round = nr_ - 1; round >= 0; --round) {
        uint8_t t[16];
        // Inverse ShiftRows and SubBytes: row r moves r columns to the right.
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                t[r + 4 * ((c + r) % 4)] = iSbox[s[r + 4 * c]];
            }
        }
        XorBlock(t, &expandedKey_[static_cast<size_t>(16 * round)]);
        // Round 0 has only the starting key to remove, as encryption mixes no columns before its
        // first round.
        if (round != 0) {
            for (int c = 0; c < 4; ++c) {
                uint8_t* col = &t[4 * c];
                InvMixColumn(col);
            }
        }
        std::memcpy(s, t, 16);
    }
}

int AES::Crypt(const uint8_t* input, int offset, int length, uint8_t* output, int outputOffset) {
    if (length < 0) {
        return 0;
    }
    const bool cbc = (mode_ == Mode::CBC);
    const bool pkcs7 = (padding_ == Padding::PKCS7);
    uint8_t previous[16];
    std::memcpy(previous, vector_.data(), 16);
    int written = 0;
    for (int pos = 0; pos < length; pos += 16) {
        const int chunk = std::min(16, length - pos);
        uint8_t block[16];
        std::memcpy(block, input + offset + pos, static_cast<size_t>(chunk));
        // A 20-byte input leaves a last chunk of 4, which PKCS#7 fills with twelve bytes of value
        // 12. A full chunk fills nothing.
        std::memset(block + chunk, pkcs7 ? 16 - chunk : 0, static_cast<size_t>(16 - chunk));
        if (cbc) {
            XorBlock(block, previous);
        }
        EncryptBlock(block);
        std::memcpy(output + outputOffset + written, block, 16);
        std::memcpy(previous, block, 16);
        written += 16;
    }
    // Without this extra block, Decrypt would take the last data byte for a padding count. An
    // empty input also gets one.
    if (pkcs7 && length % 16 == 0) {
        uint8_t block[16];
        std::memcpy(block, PCKS7_FULL_CLOSING_BLOCK.data(), 16);
        if (cbc) {
            XorBlock(block, previous);
        }
        EncryptBlock(block);
        std::memcpy(output + outputOffset + written, block, 16);
        written += 16;
    }
    return written;
}

int AES::Decrypt(const uint8_t* input, int offset, int length, uint8_t* output, int outputOffset) {
    if (length < 16) {
        return 0;
    }
    const bool cbc = (mode_ == Mode::CBC);
    const bool pkcs7 = (padding_ == Padding::PKCS7);
    const int blocks = length / 16;
    uint8_t previous[16];
    std::memcpy(previous, vector_.data(), 16);
    int written = 0;
    for (int i = 0; i < blocks; ++i) {
        uint8_t cipher[16];
        // The cipher block is kept because the next block is chained to it and the output may
        // overwrite the input.
        std::memcpy(cipher, input + offset + 16 * i, 16);
        uint8_t block[16];
        std::memcpy(block, cipher, 16);
        DecryptBlock(block);
        if (cbc) {
            XorBlock(block, previous);
        }
        std::memcpy(previous, cipher, 16);
        int keep = 16;
        if (pkcs7 && i == blocks - 1) {
            // A count of 12 keeps 4 bytes and a count of 16 keeps none. When the count is refused,
            // the earlier blocks have already been written to output.
            const int count = block[15];
            if (count == 0 || count > 16) {
                throw nodara_exception(nodara_exception::InvalidByteSequence);
            }
            keep = 16 - count;
        }
        std::memcpy(output + outputOffset + written, block, static_cast<size_t>(keep));
        written += keep;
    }
    return written;
}

int AES::DecryptedActualDataSize(const uint8_t* data, int /*ignored*/, int length) const {
    if (padding_ != Padding::PKCS7 || data == nullptr || length <= 0) {
        return length;
    }
    const uint8_t last = data[length - 1];
    if (mode_ != Mode::CBC) {
        return length - last;
    }
    // For length 32 this pairs bytes 31 and 15. A single block has no predecessor, so the vector's
    // last byte takes that place.
    const uint8_t before = (length >= 17) ? data[length - 17] : vector_[15];
    return length - static_cast<uint8_t>(last ^ before);
}

} // namespace nodaralib
