#pragma once

#include "platform/sound/WaveFormat.h"

#include <cstdint>

// The format index that travels with every block of sound.
inline constexpr int SOUND_FORMAT_PCM8 = 0;   // PCM 8000 Hz, 8 bits unsigned, mono
inline constexpr int SOUND_FORMAT_PCM16 = 1;  // PCM 8000 Hz, 16 bits signed, mono
inline constexpr int SOUND_FORMAT_PCM16K = 2; // PCM 16000 Hz, 16 bits signed, mono
inline constexpr int SOUND_FORMAT_GSM610 = 3; // GSM 6.10 8000 Hz mono: host audio on the wire only

// One second of sound in each format.
inline constexpr int kPcm8SecondBytes = 8000;
inline constexpr int kPcm16SecondBytes = 16000;
inline constexpr int kPcm16kSecondBytes = 32000;
inline constexpr int kGsmSecondBytes = 1625;

// The fixed format records of the system. They live as long as their owner and
// are handed out by address (the playback thread keeps the pointer).
class CSoundFormats {
public:
    CSoundFormats();

    const plat::WAVEFORMATEX& Gsm() const { return m_gsm; }
    const plat::WAVEFORMATEX& Pcm8() const { return m_pcm8; }
    const plat::WAVEFORMATEX& Pcm16() const { return m_pcm16; }
    const plat::WAVEFORMATEX& Pcm16k() const { return m_pcm16k; }

    // The PCM record of formats 0 to 2; null for any other value.
    const plat::WAVEFORMATEX* PcmRecord(int soundFormat) const;

private:
    plat::WAVEFORMATEX m_gsm;
    plat::WAVEFORMATEX m_pcm8;
    plat::WAVEFORMATEX m_pcm16;
    plat::WAVEFORMATEX m_pcm16k;
};
