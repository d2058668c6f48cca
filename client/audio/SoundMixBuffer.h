#pragma once

#include <array>
#include <cstdint>
#include <mutex>

// The last second of host audio (8-bit PCM at 8 kHz), mixed once into the next
// captured block that is recorded. The view stores host audio from session
// threads; the capture thread mixes. One lock guards the bytes, the valid flag
// and the fill slot; nothing else is called while it is held.
class CSoundMixBuffer {
public:
    static constexpr int kSize = 8000;

    // Copies a whole second (at most kSize bytes) and marks the buffer valid.
    void Set(const uint8_t* data, int length);
    // Stores a shorter host block at its slot (slot x length); the block that
    // fills the buffer exactly marks it valid and the next one starts again at
    // slot 0. A block that would end past the buffer is stored at slot 0.
    void Append(const uint8_t* data, int length);

    // Mixes the held audio, when valid, into 8-bit samples: each byte becomes
    // block + mix - 128, clamped to 0..255. Then the buffer is emptied and marked
    // not valid, so that host audio is mixed into at most one recorded block.
    void MixInto(uint8_t* block, int length);
    // The same for 16-bit samples (little-endian): each held 8-bit sample is
    // widened and added to samplesPerMixSample successive samples of the block
    // (1 at 8 kHz, 2 at 16 kHz), clamped to the 16-bit range.
    void MixInto16(uint8_t* block, int length, int samplesPerMixSample);

    bool IsValid() const;

private:
    void Discard();

    mutable std::mutex m_lock;
    std::array<uint8_t, kSize> m_data{};
    bool m_bValid = false;
    int m_nSlot = 0;
};
