#pragma once

#include <cstdint>

// The picture memory one host session may make the camera windows take (live
// and played pictures together). A host sizes each window's picture by the
// header it sends (up to 4096 x 4096, 48 MiB): without a bound one host
// could take ~3 GiB through 64 windows. Plain rule; the session keeps one
// under its lock.
class CPictureBudget {
public:
    // 64 windows of 1920 x 1080, live and played, fit with room to spare.
    static constexpr uint64_t kDefaultBytes = uint64_t{1} << 30;

    explicit CPictureBudget(uint64_t limit = kDefaultBytes) : m_limit(limit) {}

    // A picture of `current` bytes growing to `wanted` stays within the limit.
    bool Fits(uint64_t current, uint64_t wanted) const {
        return wanted <= current || m_used + (wanted - current) <= m_limit;
    }
    // Counts a growth that took place.
    void Add(uint64_t current, uint64_t wanted) {
        if (wanted > current) {
            m_used += wanted - current;
        }
    }
    uint64_t Used() const { return m_used; }
    uint64_t Limit() const { return m_limit; }
    void SetLimit(uint64_t limit) { m_limit = limit; }

private:
    uint64_t m_limit;
    uint64_t m_used = 0;
};
