#pragma once

#include "platform/bytes/LittleEndian.h"

#include <cstdint>
#include <vector>

namespace plat {

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_GSM610 = 49;

// The wave format record. The extra bytes that follow the record in files and
// in the product's memory layout (cbSize of them) are held in extra.
struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    std::vector<uint8_t> extra;

    uint16_t cbSize() const { return static_cast<uint16_t>(extra.size()); }
};

// PCM with block align and average rate computed from the other fields.
inline WAVEFORMATEX MakePcmFormat(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels = 1) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = samplesPerSec;
    f.wBitsPerSample = bitsPerSample;
    f.nBlockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * samplesPerSec;
    return f;
}

// GSM 6.10 at 8 kHz mono in 65-byte blocks of 320 samples (1625 bytes a second).
inline WAVEFORMATEX MakeGsm610Format() {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_GSM610;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.nAvgBytesPerSec = 1625;
    f.nBlockAlign = 65;
    f.wBitsPerSample = 0;
    f.extra = {0x40, 0x01}; // samples per block: 320, little-endian
    return f;
}

// Samples per block of a GSM 6.10 record (0 when the record does not say).
inline uint16_t GsmSamplesPerBlock(const WAVEFORMATEX& f) {
    if (f.extra.size() < 2) {
        return 0;
    }
    return LoadU16(f.extra.data());
}

// The value a silent byte has in a PCM format: 0x80 for 8-bit, 0 otherwise.
inline uint8_t PcmSilenceByte(const WAVEFORMATEX& f) {
    return f.wBitsPerSample == 8 ? 0x80 : 0x00;
}

} // namespace plat
