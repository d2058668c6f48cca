#include "platform/sound/WaveIn.h"

#include "platform/sound/SoundBackend.h"

namespace plat {

uint32_t WaveIn::GetNumDevs() {
    return static_cast<uint32_t>(CurrentSoundBackend()->WaveInDevices().size());
}

std::string WaveIn::GetDevName(uint32_t deviceId) {
    auto names = CurrentSoundBackend()->WaveInDevices();
    return deviceId < names.size() ? names[deviceId] : std::string();
}

MMRESULT WaveIn::Query(uint32_t deviceId, const WAVEFORMATEX& format) {
    return CurrentSoundBackend()->QueryWaveIn(deviceId, format);
}

MMRESULT WaveIn::Open(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                      std::unique_ptr<WaveIn>& out) {
    out.reset();
    return CurrentSoundBackend()->OpenWaveIn(deviceId, format, std::move(callback), out);
}

MMRESULT WaveIn::PrepareHeader(WAVEHDR& header) {
    if (header.lpData == nullptr && header.dwBufferLength != 0) {
        return MMSYSERR_INVALPARAM;
    }
    header.dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveIn::UnprepareHeader(WAVEHDR& header) {
    if (header.dwFlags & WHDR_INQUEUE) {
        return WAVERR_STILLPLAYING;
    }
    header.dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveIn::AddBuffer(WAVEHDR& header) {
    if (!(header.dwFlags & WHDR_PREPARED)) {
        return WAVERR_UNPREPARED;
    }
    if (header.dwFlags & WHDR_INQUEUE) {
        return WAVERR_STILLPLAYING;
    }
    header.dwFlags = (header.dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header.dwBytesRecorded = 0;
    MMRESULT r = DoAddBuffer(header);
    if (r != MMSYSERR_NOERROR) {
        header.dwFlags &= ~WHDR_INQUEUE;
    }
    return r;
}

MMRESULT WaveIn::Start() {
    return DoStart();
}
MMRESULT WaveIn::Stop() {
    return DoStop();
}
MMRESULT WaveIn::Reset() {
    return DoReset();
}
void WaveIn::Close() {
    DoClose();
}

} // namespace plat
