/*
 * Computes MD5 digests with nettle, whose context sits behind a pointer so that the header needs
 * no nettle types. The free functions each run one short-lived hasher.
 */
#include "platform/crypto/Md5.h"

#include <nettle/md5.h>

namespace plat {

struct Md5Hasher::State {
    md5_ctx ctx;
};

Md5Hasher::Md5Hasher() : state_(std::make_unique<State>()) {
    md5_init(&state_->ctx);
}

// Defaulted here because unique_ptr needs the complete State to delete it. A moved-from hasher has
// no State and must be assigned to before further use.
Md5Hasher::~Md5Hasher() = default;
Md5Hasher::Md5Hasher(Md5Hasher&&) noexcept = default;
Md5Hasher& Md5Hasher::operator=(Md5Hasher&&) noexcept = default;

void Md5Hasher::Update(std::span<const std::uint8_t> data) {
    md5_update(&state_->ctx, data.size(), data.data());
}

void Md5Hasher::Update(std::string_view text) {
    md5_update(&state_->ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
}

Md5Digest Md5Hasher::Finish() {
    Md5Digest digest{};
    md5_digest(&state_->ctx, digest.size(), digest.data()); // also resets the context
    return digest;
}

Md5Digest Md5(std::span<const std::uint8_t> data) {
    Md5Hasher hasher;
    hasher.Update(data);
    return hasher.Finish();
}

Md5Digest Md5(std::string_view text) {
    Md5Hasher hasher;
    hasher.Update(text);
    return hasher.Finish();
}

} // namespace plat
