#pragma once

#include "platform/sound/SoundTypes.h"
#include "platform/sound/WaveFormat.h"

#include <cstdint>
#include <memory>
#include <span>

namespace plat {

constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;

// A conversion stream between two wave formats, converting synchronously into
// the caller's buffer. It converts
// - PCM at 8000 Hz mono (8 or 16 bits) to GSM 6.10 and back, in whole 65-byte
//   blocks of 320 samples;
// - PCM to PCM with the same channel count: 8 <-> 16 bits, and the rate kept or
//   divided by a whole number (low-pass filtered, then every n-th sample kept,
//   so that the filter's delay of about 16 output samples shifts the sound).
// Other pairs are refused with ACMERR_NOTPOSSIBLE. Codec state carries over from
// one call to the next, so a stream is for one flow of sound.
class AcmStream {
public:
    virtual ~AcmStream() = default;
    AcmStream(const AcmStream&) = delete;
    AcmStream& operator=(const AcmStream&) = delete;

    static MMRESULT Open(const WAVEFORMATEX& source, const WAVEFORMATEX& destination,
                         std::unique_ptr<AcmStream>& out);

    // Converts as much of the source as fits into the destination, in whole
    // units (blocks, or frames times the rate ratio); the counts say how much of
    // each was used.
    virtual MMRESULT Convert(std::span<const uint8_t> source, std::span<uint8_t> destination,
                             uint32_t& sourceUsed, uint32_t& destinationUsed) = 0;
    // Destination bytes that sourceBytes of source convert to.
    virtual uint32_t DestinationSize(uint32_t sourceBytes) const = 0;

protected:
    AcmStream() = default;
};

} // namespace plat
