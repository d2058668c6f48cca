/*
 * Holds host audio under one lock until a mix call adds it to a recorded block. Set and Append
 * fill the bytes and raise m_bValid; both mix calls read them only while it is set and then end in
 * Discard, so a second mix without new audio changes nothing.
 */
#include "client/audio/SoundMixBuffer.h"

#include "platform/bytes/LittleEndian.h"

#include <algorithm>
#include <cstring>

void CSoundMixBuffer::Set(const uint8_t* data, int length) {
    if (data == nullptr || length <= 0) {
        return;
    }
    std::lock_guard lock(m_lock);
    std::memcpy(m_data.data(), data, static_cast<size_t>(std::min(length, kSize)));
    m_bValid = true;
}

void CSoundMixBuffer::Append(const uint8_t* data, int length) {
    if (data == nullptr || length <= 0 || length > kSize) {
        return;
    }
    std::lock_guard lock(m_lock);
    // With 2000-byte blocks, slots 0 to 3 start at 0, 2000, 4000 and 6000; the fourth ends at 8000
    // and sets the flag.
    if ((m_nSlot + 1) * length > kSize) {
        m_nSlot = 0;
    }
    std::memcpy(m_data.data() + m_nSlot * length, data, static_cast<size_t>(length));
    if ((m_nSlot + 1) * length == kSize) {
        m_bValid = true;
        m_nSlot = 0;
    } else {
        ++m_nSlot;
    }
}

void CSoundMixBuffer::MixInto(uint8_t* block, int length) {
    std::lock_guard lock(m_lock);
    if (m_bValid && block != nullptr) {
        int n = std::min(length, kSize);
        for (int i = 0; i < n; ++i) {
            // Silence is 128 in unsigned 8-bit PCM, so one bias is taken off: 200 and 100 give
            // 172.
            block[i] =
                static_cast<uint8_t>(std::clamp(block[i] + m_data[static_cast<size_t>(i)] - 128, 0, 255));
        }
    }
    Discard();
}

void CSoundMixBuffer::MixInto16(uint8_t* block, int length, int samplesPerMixSample) {
    std::lock_guard lock(m_lock);
    if (m_bValid && block != nullptr && samplesPerMixSample > 0) {
        int samples = std::min(length / 2, kSize * samplesPerMixSample);
        for (int i = 0; i < samples; ++i) {
            // Centred on zero and scaled to 16 bits: 192 becomes 16384, which added to 20000 is
            // held at 32767.
            int host = (m_data[static_cast<size_t>(i / samplesPerMixSample)] - 128) * 256;
            int own = static_cast<int16_t>(plat::LoadU16(block + 2 * i));
            plat::StoreU16(block + 2 * i, static_cast<uint16_t>(std::clamp(own + host, -32768, 32767)));
        }
    }
    Discard();
}

bool CSoundMixBuffer::IsValid() const {
    std::lock_guard lock(m_lock);
    return m_bValid;
}

// The caller must hold m_lock; locking it again here would deadlock.
void CSoundMixBuffer::Discard() {
    m_data.fill(0);
    m_bValid = false;
}
