#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace plat {

using Md5Digest = std::array<std::uint8_t, 16>;

Md5Digest Md5(std::span<const std::uint8_t> data);
Md5Digest Md5(std::string_view text);

// Incremental MD5: Update any number of times, then Finish (which resets the
// hasher for a new message).
class Md5Hasher {
public:
    Md5Hasher();
    ~Md5Hasher();
    Md5Hasher(Md5Hasher&&) noexcept;
    Md5Hasher& operator=(Md5Hasher&&) noexcept;

    void Update(std::span<const std::uint8_t> data);
    void Update(std::string_view text);
    Md5Digest Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace plat
