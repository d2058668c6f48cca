#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace plat {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> data);
Sha256Digest Sha256(std::string_view text);

// Incremental SHA-256: Update any number of times, then Finish (which resets the
// hasher for a new message).
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(Sha256Hasher&&) noexcept;
    Sha256Hasher& operator=(Sha256Hasher&&) noexcept;

    void Update(std::span<const std::uint8_t> data);
    void Update(std::string_view text);
    Sha256Digest Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// PBKDF2 with HMAC-SHA-256. Fills `out` (any length) from password, salt and
// iteration count (at least 1; 0 is treated as 1).
void Pbkdf2HmacSha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                      std::uint32_t iterations, std::span<std::uint8_t> out);

} // namespace plat
