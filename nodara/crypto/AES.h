#pragma once

#include <array>
#include <cstdint>

namespace nodaralib {

// The AES block cipher (FIPS-197) with 128, 192 or 256-bit keys, in ECB or CBC mode, with zero
// or PKCS#7 padding. Every Crypt and Decrypt call starts again from the initialisation vector.
// One object must not be used by two threads at once.
class AES {
public:
    enum class KeySize : int { Bits128 = 0, Bits192 = 1, Bits256 = 2 };
    enum class Padding : int { Zero = 0, PKCS7 = 1 };
    enum class Mode : int { ECB = 0, CBC = 1 };

    static const std::array<uint8_t, 256> Sbox;
    static const std::array<uint8_t, 256> iSbox;
    static const std::array<uint8_t, 11> Rcon;
    static const std::array<uint8_t, 16> PCKS7_FULL_CLOSING_BLOCK;

    // Takes 16, 24 or 32 key bytes. Without a vector, CBC derives one from the key. A null key
    // throws nodara_exception 9928.
    AES(KeySize keySize, const uint8_t* keyBytes, Padding padding, Mode mode,
        const uint8_t* vector = nullptr);

    // A new key of the same size; vector, mode and padding stay.
    void ResetKey(const uint8_t* keyBytes);

    static int ChunkSize() { return 16; }
    // The length rounded up to whole blocks; with PKCS#7 a whole extra block when it already is.
    int CryptedSize(int length) const;

    // Returns CryptedSize(length) bytes written at output + outputOffset. Input and output may be
    // the same buffer.
    int Crypt(const uint8_t* input, int offset, int length, uint8_t* output, int outputOffset);
    // Decrypts whole blocks (a trailing partial block is ignored) and returns the bytes written;
    // with PKCS#7 the padding is removed, and a padding count of 0 or above 16 is refused with
    // nodara_exception 8990.
    int Decrypt(const uint8_t* input, int offset, int length, uint8_t* output, int outputOffset);
    int DecryptedActualDataSize(const uint8_t* data, int ignored, int length) const;

    const uint8_t* InitialVector() const { return vector_.data(); }
    uint8_t* InitialVector() { return vector_.data(); }

private:
    void ExpandKey();
    void EncryptBlock(uint8_t* block) const;
    void DecryptBlock(uint8_t* block) const;

    std::array<uint8_t, 16> vector_{};
    int nb_ = 4;
    int nk_ = 4;
    int nr_ = 10;
    std::array<uint8_t, 32> key_{};
    std::array<uint8_t, 240> expandedKey_{};
    Padding padding_ = Padding::Zero;
    Mode mode_ = Mode::ECB;
};

} // namespace nodaralib
