/*
 * Checks Ed25519 signatures through nettle and reads a public key from hexadecimal text into the
 * array that the check takes.
 */
#include "platform/crypto/Ed25519.h"

#include <nettle/eddsa.h>

namespace plat {

bool VerifyEd25519(const Ed25519PublicKey& key, std::span<const uint8_t> message, const Ed25519Signature& signature) {
    return ed25519_sha512_verify(key.data(), message.size(), message.data(), signature.data()) != 0;
}

std::optional<Ed25519PublicKey> ParseEd25519PublicKey(std::string_view hex) {
    // The fixed length keeps 2 * i + 1 at 63 or below in the loop.
    if (hex.size() != 64) {
        return std::nullopt;
    }
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    Ed25519PublicKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        const int hi = digit(hex[2 * i]);
        const int lo = digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        // The first digit is the high half: "a3" gives 10 << 4 | 3 = 163.
        key[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return key;
}

} // namespace plat
