/*
 * Opens an ALSA device for a wave format and translates ALSA's errors into the MMRESULT codes of
 * the wave interface. The format is checked before the device is touched, and pcm is set only when
 * both opening and setup succeed.
 */
#include "platform/sound/AlsaPcm.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace plat::alsa {

namespace {
// Half a second of device buffer: room for the writer thread's short waits.
constexpr unsigned kLatencyUs = 500000;
} // namespace

MMRESULT OpenPcm(const std::string& name, bool capture, const WAVEFORMATEX& format, snd_pcm_t*& pcm) {
    pcm = nullptr;
    // The block size must agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4 bytes
    // per frame.
    if (format.wFormatTag != WAVE_FORMAT_PCM || (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) ||
        format.nChannels == 0 || format.nSamplesPerSec == 0 ||
        format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) {
        return WAVERR_BADFORMAT;
    }
    snd_pcm_t* p = nullptr;
    // In non-blocking mode a device in use answers -EBUSY at once instead of making the caller
    // wait.
    int r = snd_pcm_open(&p, name.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                         SND_PCM_NONBLOCK);
    if (r < 0) {
        return r == -EBUSY ? MMSYSERR_ALLOCATED : (r == -ENOENT ? MMSYSERR_BADDEVICEID : MMSYSERR_ERROR);
    }
    snd_pcm_format_t sampleFormat = format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // The 1 permits ALSA to resample, so a rate the hardware lacks can still be accepted.
    r = snd_pcm_set_params(p, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                           format.nSamplesPerSec, 1, kLatencyUs);
    if (r < 0) {
        snd_pcm_close(p);
        return WAVERR_BADFORMAT;
    }
    pcm = p;
    return MMSYSERR_NOERROR;
}

bool IsNullPcm(snd_pcm_t* pcm) {
    return snd_pcm_type(pcm) == SND_PCM_TYPE_NULL;
}

} // namespace plat::alsa
