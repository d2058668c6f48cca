#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace plat {

using Ed25519PublicKey = std::array<uint8_t, 32>;
using Ed25519Signature = std::array<uint8_t, 64>;

// True when signature is key's Ed25519 signature of message. Always false for
// a key of small order (IsSmallOrderEd25519Key).
bool VerifyEd25519(const Ed25519PublicKey& key, std::span<const uint8_t> message, const Ed25519Signature& signature);

// A key whose point has order 1, 2, 4 or 8 (in any of its encodings): under
// such a key a signature can be made for any message without a private key.
bool IsSmallOrderEd25519Key(const Ed25519PublicKey& key);

// A public key written as 64 hexadecimal digits (either case, nothing else);
// nothing for a key of small order.
std::optional<Ed25519PublicKey> ParseEd25519PublicKey(std::string_view hex);

} // namespace plat
