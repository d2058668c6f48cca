/*
 * Runs RC4 through nettle, changing the caller's bytes in place, and derives a 40-bit key from an
 * MD5 digest.
 */
#include "platform/crypto/Rc4.h"

#include <algorithm>

#include <nettle/arcfour.h>

#include "platform/crypto/Md5.h"

namespace plat {

struct Rc4::State {
    arcfour_ctx ctx;
};

Rc4::Rc4(std::span<const std::uint8_t> key) : state_(std::make_unique<State>()) {
    static constexpr std::uint8_t kZero = 0;
    if (key.empty()) {
        // nettle requires at least one key byte.
        arcfour_set_key(&state_->ctx, 1, &kZero);
    } else {
        arcfour_set_key(&state_->ctx, std::min<std::size_t>(key.size(), ARCFOUR_MAX_KEY_SIZE), key.data());
    }
}

// State is complete here, as its deletion requires. A moved-from object must not process data.
Rc4::~Rc4() = default;
Rc4::Rc4(Rc4&&) noexcept = default;
Rc4& Rc4::operator=(Rc4&&) noexcept = default;

void Rc4::Process(std::span<std::uint8_t> data) {
    if (!data.empty()) {
        arcfour_crypt(&state_->ctx, data.size(), data.data(), data.data());
    }
}

// The zero bytes matter: RC4 mixes in the key length, so passing just the 5 digest bytes would
// give another key stream.
Rc4Key128 DeriveRc4Key40FromMd5(std::span<const std::uint8_t> passphraseBytes) {
    const Md5Digest digest = Md5(passphraseBytes);
    Rc4Key128 key{}; // the 11 bytes after the first 5 stay zero
    std::copy_n(digest.begin(), 5, key.begin());
    return key;
}

Rc4Key128 DeriveRc4Key40FromMd5(std::string_view passphrase) {
    return DeriveRc4Key40FromMd5(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size()));
}

} // namespace plat
