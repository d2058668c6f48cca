/*
 * Passes device lookup and opening to the backend current at the time of the call, and lets a
 * block reach the device's DoWrite only when it is prepared and not already queued.
 */
#include "platform/sound/WaveOut.h"

#include "platform/sound/SoundBackend.h"
#include "platform/sound/WaveHeader.h"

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
    // The old device goes before the new one is asked for, so the two are not open together.
    out.reset();
    return CurrentSoundBackend()->OpenWaveOut(deviceId, format, std::move(callback), out);
}

MMRESULT WaveOut::PrepareHeader(WAVEHDR& header) {
    return PrepareWaveHeader(header);
}

MMRESULT WaveOut::UnprepareHeader(WAVEHDR& header) {
    return UnprepareWaveHeader(header);
}

MMRESULT WaveOut::Write(WAVEHDR& header) {
    // When DoWrite refuses, the block stays prepared and can be written again.
    return QueueWaveHeader(header, [&] { return DoWrite(header); });
}

MMRESULT WaveOut::Reset() {
    return DoReset();
}

void WaveOut::Close() {
    DoClose();
}

} // namespace plat
