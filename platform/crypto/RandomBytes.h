#pragma once

#include <cstdint>
#include <span>

namespace plat {

// Fills out from the system's cryptographic random source (getrandom). Returns
// false only if the source fails, and out then holds no usable bytes.
bool RandomBytes(std::span<std::uint8_t> out);

} // namespace plat
