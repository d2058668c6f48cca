#pragma once

#include "platform/bytes/LittleEndian.h"
#include "platform/time/SystemTime.h"

#include <cstdint>
#include <span>
#include <vector>

// Time stamps and appending helpers for the recording files and the index, on
// top of the shared little-endian field access. Callers check the bounds first.
namespace recbytes {

inline plat::SYSTEMTIME GetTime(const uint8_t* p) {
    plat::SYSTEMTIME t{};
    plat::ReadLE(std::span<const uint8_t, 16>(p, 16), t);
    return t;
}

inline void PutTime(uint8_t* p, const plat::SYSTEMTIME& t) {
    plat::WriteLE(t, std::span<uint8_t, 16>(p, 16));
}

// Appending forms for writers that build a record in memory.
inline void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    const size_t at = out.size();
    out.resize(at + 4);
    plat::StoreU32(out.data() + at, v);
}
inline void AppendBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace recbytes
