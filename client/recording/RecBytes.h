#pragma once

#include "platform/time/SystemTime.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

// Little-endian field access for the recording files and the index. Callers
// check the bounds before they read.
namespace recbytes {

inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetU64(const uint8_t* p) {
    return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}
inline plat::SYSTEMTIME GetTime(const uint8_t* p) {
    plat::SYSTEMTIME t{};
    plat::ReadLE(std::span<const uint8_t, 16>(p, 16), t);
    return t;
}

inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
inline void PutU64(uint8_t* p, uint64_t v) {
    PutU32(p, static_cast<uint32_t>(v));
    PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutTime(uint8_t* p, const plat::SYSTEMTIME& t) {
    plat::WriteLE(t, std::span<uint8_t, 16>(p, 16));
}

// Appending forms for writers that build a record in memory.
inline void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    const size_t at = out.size();
    out.resize(at + 4);
    PutU32(out.data() + at, v);
}
inline void AppendBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace recbytes
