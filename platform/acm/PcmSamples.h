#pragma once

#include "platform/bytes/LittleEndian.h"

#include <cstdint>

// Sample values of PCM: 8-bit samples are unsigned around 128, 16-bit samples
// signed little-endian.
namespace plat {

inline int16_t ReadPcmSample(const uint8_t* p, uint16_t bitsPerSample) {
    if (bitsPerSample == 8) {
        return static_cast<int16_t>((p[0] - 128) * 256);
    }
    return static_cast<int16_t>(LoadU16(p));
}

inline void WritePcmSample(uint8_t* p, uint16_t bitsPerSample, int16_t value) {
    if (bitsPerSample == 8) {
        p[0] = static_cast<uint8_t>((value >> 8) + 128);
        return;
    }
    StoreU16(p, static_cast<uint16_t>(value));
}

} // namespace plat
