/*
 * Computes SHA-256 digests and PBKDF2 keys with nettle. The one-shot functions pass their input
 * through a temporary hasher, while key derivation calls nettle directly and keeps no state.
 */
#include "platform/crypto/Sha256.h"

#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>

namespace plat {

struct Sha256Hasher::State {
    sha256_ctx ctx;
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {
    sha256_init(&state_->ctx);
}

// These need the complete State, which the header only declares. After a move the source holds no
// context, so Update or Finish on it would follow a null pointer.
Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

void Sha256Hasher::Update(std::span<const std::uint8_t> data) {
    sha256_update(&state_->ctx, data.size(), data.data());
}

void Sha256Hasher::Update(std::string_view text) {
    sha256_update(&state_->ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
}

Sha256Digest Sha256Hasher::Finish() {
    Sha256Digest digest{};
    sha256_digest(&state_->ctx, digest.size(), digest.data()); // also resets the context
    return digest;
}

Sha256Digest Sha256(std::span<const std::uint8_t> data) {
    Sha256Hasher hasher;
    hasher.Update(data);
    return hasher.Finish();
}

Sha256Digest Sha256(std::string_view text) {
    Sha256Hasher hasher;
    hasher.Update(text);
    return hasher.Finish();
}

void Pbkdf2HmacSha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                      std::uint32_t iterations, std::span<std::uint8_t> out) {
    if (out.empty()) {
        return;
    }
    // nettle requires a count above 0. Output comes in 32-byte blocks that each run all
    // iterations, so 40 bytes cost twice as much as 32.
    pbkdf2_hmac_sha256(password.size(), password.data(), iterations == 0 ? 1 : iterations, salt.size(),
                       salt.data(), out.size(), out.data());
}

} // namespace plat
