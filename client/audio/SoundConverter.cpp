/*
 * Converts sound between fixed pairs of formats through streams opened on demand. The public
 * conversions differ only in the Stream they pass to Convert, which locks it, opens it if needed
 * and runs the conversion. Close drops the streams but keeps the format pairs, so later calls can
 * reopen them.
 */
#include "client/audio/SoundConverter.h"

#include <span>

// Stores the addresses of the format records, which must outlive this object.
CSoundConverter::CSoundConverter(const CSoundFormats& formats)
    : m_encodeGsm{&formats.Pcm8(), &formats.Gsm(), {}, {}},
      m_encodeGsmFrom16{&formats.Pcm16(), &formats.Gsm(), {}, {}}, m_decodeGsm{&formats.Gsm(),
                                                                               &formats.Pcm8(),
                                                                               {},
                                                                               {}},
      m_pcm16To8{&formats.Pcm16(), &formats.Pcm8(), {}, {}}, m_pcm16kTo8{&formats.Pcm16k(),
                                                                         &formats.Pcm8(),
                                                                         {},
                                                                         {}} {}

int CSoundConverter::Convert(Stream& s, uint8_t* dst, int dstLen, const uint8_t* src, int srcLen) {
    std::lock_guard lock(s.lock);
    // Opening comes before the argument check, so even an empty call returns -1 when the stream
    // cannot open.
    if (!s.stream && plat::AcmStream::Open(*s.from, *s.to, s.stream) != plat::MMSYSERR_NOERROR) {
        return -1;
    }
    if (dst == nullptr || src == nullptr || dstLen <= 0 || srcLen <= 0) {
        return 0;
    }
    uint32_t used = 0;
    uint32_t wrote = 0;
    if (s.stream->Convert(std::span<const uint8_t>(src, static_cast<size_t>(srcLen)),
                          std::span<uint8_t>(dst, static_cast<size_t>(dstLen)), used,
                          wrote) != plat::MMSYSERR_NOERROR) {
        // A failed conversion also gives -1, but the stream is kept.
        return -1;
    }
    // The count in `used` is not passed on: 400 bytes of 8-bit sound give one 65-byte GSM block
    // for 320 of them.
    return static_cast<int>(wrote);
}

int CSoundConverter::EncodeGsm(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen) {
    return Convert(m_encodeGsm, dst, dstLen, src, srcLen);
}

int CSoundConverter::EncodeGsmFrom16(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen) {
    return Convert(m_encodeGsmFrom16, dst, dstLen, src, srcLen);
}

int CSoundConverter::DecodeGsm(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen) {
    return Convert(m_decodeGsm, dst, dstLen, src, srcLen);
}

int CSoundConverter::ConvertPcm16To8(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen) {
    return Convert(m_pcm16To8, dst, dstLen, src, srcLen);
}

int CSoundConverter::ConvertPcm16kTo8(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen) {
    return Convert(m_pcm16kTo8, dst, dstLen, src, srcLen);
}

void CSoundConverter::Close() {
    for (Stream* s : {&m_encodeGsm, &m_encodeGsmFrom16, &m_decodeGsm, &m_pcm16To8, &m_pcm16kTo8}) {
        // Waits for a conversion running on this stream.
        std::lock_guard lock(s->lock);
        s->stream.reset();
    }
}
