/*
 * Passes device lookup and opening to the backend current at the time of the call, and sends an
 * open device's buffers through the shared block checks before its own Do methods see them.
 */
#include "platform/sound/WaveIn.h"

#include "platform/sound/SoundBackend.h"
#include "platform/sound/WaveHeader.h"

namespace plat {

uint32_t WaveIn::GetNumDevs() {
    return static_cast<uint32_t>(CurrentSoundBackend()->WaveInDevices().size());
}

std::string WaveIn::GetDevName(uint32_t deviceId) {
    auto names = CurrentSoundBackend()->WaveInDevices();
    // WAVE_MAPPER is no index either, so it too gives an empty name.
    return deviceId < names.size() ? names[deviceId] : std::string();
}

MMRESULT WaveIn::Query(uint32_t deviceId, const WAVEFORMATEX& format) {
    return CurrentSoundBackend()->QueryWaveIn(deviceId, format);
}

MMRESULT WaveIn::Open(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                      std::unique_ptr<WaveIn>& out) {
    // Destroys a device the caller still held, even if the open then fails.
    out.reset();
    return CurrentSoundBackend()->OpenWaveIn(deviceId, format, std::move(callback), out);
}

MMRESULT WaveIn::PrepareHeader(WAVEHDR& header) {
    return PrepareWaveHeader(header);
}

MMRESULT WaveIn::UnprepareHeader(WAVEHDR& header) {
    return UnprepareWaveHeader(header);
}

MMRESULT WaveIn::AddBuffer(WAVEHDR& header) {
    return QueueWaveHeader(header, [&] {
        // Runs after the flag checks, so a buffer refused as unprepared or still queued keeps its
        // old count.
        header.dwBytesRecorded = 0;
        return DoAddBuffer(header);
    });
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
