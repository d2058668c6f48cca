#pragma once

#include "client/audio/SoundFormats.h"
#include "platform/acm/AcmStream.h"

#include <cstdint>
#include <memory>
#include <mutex>

// The sound manager's five conversions between the system's formats. Each has
// a stream of its own, opened on first use and kept; a stream that cannot be
// opened is tried again at the next call. Each stream has its own lock, since
// host audio from several sessions may be converted at once.
//
// Every conversion takes (destination, destination length, source, source
// length) and returns the bytes written to the destination, or -1 when its
// stream cannot be opened. Only whole units are converted (65-byte GSM blocks
// of 320 samples; one 8 kHz sample for the PCM conversions), so a destination
// smaller than the fixed ratio gives fewer bytes, never an overrun.
class CSoundConverter {
public:
    explicit CSoundConverter(const CSoundFormats& formats);

    // PCM 8 kHz 8-bit to GSM 6.10.
    int EncodeGsm(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen);
    // PCM 8 kHz 16-bit to GSM 6.10.
    int EncodeGsmFrom16(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen);
    // GSM 6.10 to PCM 8 kHz 8-bit.
    int DecodeGsm(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen);
    // PCM 8 kHz 16-bit to 8-bit: each sample (s >> 8) + 128.
    int ConvertPcm16To8(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen);
    // PCM 16 kHz 16-bit to 8 kHz 8-bit, low-pass filtered before every second
    // sample is dropped.
    int ConvertPcm16kTo8(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen);

    // Closes every open stream (the next call opens it again).
    void Close();

private:
    struct Stream {
        const plat::WAVEFORMATEX* from;
        const plat::WAVEFORMATEX* to;
        std::mutex lock;
        std::unique_ptr<plat::AcmStream> stream;
    };

    static int Convert(Stream& s, uint8_t* dst, int dstLen, const uint8_t* src, int srcLen);

    Stream m_encodeGsm;
    Stream m_encodeGsmFrom16;
    Stream m_decodeGsm;
    Stream m_pcm16To8;
    Stream m_pcm16kTo8;
};
