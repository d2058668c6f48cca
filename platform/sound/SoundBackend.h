#pragma once

#include "platform/sound/Mixer.h"
#include "platform/sound/WaveIn.h"
#include "platform/sound/WaveOut.h"

#include <memory>
#include <string>
#include <vector>

namespace plat {

// Where WaveOut, WaveIn and Mixer find their devices. The process uses the ALSA
// backend unless something else was put in place (tests use MemorySoundBackend).
class SoundBackend {
public:
    virtual ~SoundBackend() = default;

    // Product names of the devices; a device's id is its index.
    virtual std::vector<std::string> WaveOutDevices() = 0;
    virtual std::vector<std::string> WaveInDevices() = 0;

    virtual MMRESULT QueryWaveOut(uint32_t deviceId, const WAVEFORMATEX& format) = 0;
    virtual MMRESULT OpenWaveOut(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                                 std::unique_ptr<WaveOut>& out) = 0;
    virtual MMRESULT QueryWaveIn(uint32_t deviceId, const WAVEFORMATEX& format) = 0;
    virtual MMRESULT OpenWaveIn(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                                std::unique_ptr<WaveIn>& out) = 0;

    virtual uint32_t MixerCount() = 0;
    virtual MMRESULT OpenMixer(uint32_t mixerId, MixerCallback callback, std::unique_ptr<Mixer>& out) = 0;
};

// The backend in use (created on first use: ALSA).
std::shared_ptr<SoundBackend> CurrentSoundBackend();

// Puts a backend in place for the guard's lifetime; devices opened meanwhile keep
// working after the guard ends.
class ScopedSoundBackend {
public:
    explicit ScopedSoundBackend(std::shared_ptr<SoundBackend> backend);
    ~ScopedSoundBackend();
    ScopedSoundBackend(const ScopedSoundBackend&) = delete;
    ScopedSoundBackend& operator=(const ScopedSoundBackend&) = delete;

private:
    std::shared_ptr<SoundBackend> m_previous;
};

} // namespace plat
