#pragma once

#include <cstdint>

// Result codes and time-out values of the wait functions, with the numbers the
// product code compares against.
namespace plat {

inline constexpr uint32_t WAIT_OBJECT_0 = 0;
inline constexpr uint32_t WAIT_ABANDONED_0 = 0x80;
inline constexpr uint32_t WAIT_TIMEOUT = 258;
inline constexpr uint32_t WAIT_FAILED = 0xFFFFFFFF;
inline constexpr uint32_t INFINITE = 0xFFFFFFFF;

// The most objects one wait may name, as on the original platform.
inline constexpr uint32_t MAXIMUM_WAIT_OBJECTS = 64;

} // namespace plat
