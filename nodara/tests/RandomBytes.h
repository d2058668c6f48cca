#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace nodaratest {

// n bytes that are the same for the same seed, so a failing case can be replayed.
inline std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> b(n);
    for (auto& x : b) {
        x = static_cast<uint8_t>(rng());
    }
    return b;
}

} // namespace nodaratest
