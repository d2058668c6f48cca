#include "platform/sound/WaveOut.h"

#include "platform/sound/SoundBackend.h"

namespace plat {

uint32_t WaveOut::GetNumDevs() {
    return static_cast<uint32_t>(CurrentSoundBackend()->WaveOutDevices().size());
}

std::string WaveOut::GetDevName(uint32_t deviceId) {
    auto names = CurrentSoundBackend()->WaveOutDevices();
    return deviceId < names.size() ? names[deviceId] : std::string();
}

MMRESULT WaveOut::Query(uint32_t deviceId, const WAVEFORMATEX& format) {
    return CurrentSoundBackend()->QueryWaveOut(deviceId, format);
}

MMRESULT WaveOut::Open(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                       std::unique_ptr<WaveOut>& out) {
    out.reset();
    return CurrentSoundBackend()->OpenWaveOut(deviceId, format, std::move(callback), out);
}

MMRESULT WaveOut::PrepareHeader(WAVEHDR& header) {
    if (header.lpData == nullptr && header.dwBufferLength != 0) {
        return MMSYSERR_INVALPARAM;
    }
    header.dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOut::UnprepareHeader(WAVEHDR& header) {
    if (header.dwFlags & WHDR_INQUEUE) {
        return WAVERR_STILLPLAYING;
    }
    header.dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOut::Write(WAVEHDR& header) {
    if (!(header.dwFlags & WHDR_PREPARED)) {
        return WAVERR_UNPREPARED;
    }
    if (header.dwFlags & WHDR_INQUEUE) {
        return WAVERR_STILLPLAYING;
    }
    header.dwFlags = (header.dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    MMRESULT r = DoWrite(header);
    if (r != MMSYSERR_NOERROR) {
        header.dwFlags &= ~WHDR_INQUEUE;
    }
    return r;
}

MMRESULT WaveOut::Reset() {
    return DoReset();
}

void WaveOut::Close() {
    DoClose();
}

} // namespace plat
