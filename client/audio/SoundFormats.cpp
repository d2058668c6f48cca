/*
 * Builds the GSM and PCM format records once and maps a block's format index to the address of the
 * matching PCM record.
 */
#include "client/audio/SoundFormats.h"

CSoundFormats::CSoundFormats()
    : m_gsm(plat::MakeGsm610Format()), m_pcm8(plat::MakePcmFormat(8000, 8)),
      m_pcm16(plat::MakePcmFormat(8000, 16)), m_pcm16k(plat::MakePcmFormat(16000, 16)) {}

const plat::WAVEFORMATEX* CSoundFormats::PcmRecord(int soundFormat) const {
    switch (soundFormat) {
    case SOUND_FORMAT_PCM8:
        return &m_pcm8;
    case SOUND_FORMAT_PCM16:
        return &m_pcm16;
    case SOUND_FORMAT_PCM16K:
        return &m_pcm16k;
    // SOUND_FORMAT_GSM610 ends here too.
    default:
        return nullptr;
    }
}
