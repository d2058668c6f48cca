#pragma once

#include "platform/sound/SoundBackend.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

class MixerModel;

// Sound devices through ALSA. Device ids count the PCM devices of the sound cards,
// opened as "plughw:CARD=id,DEV=n" so that any rate and sample size is converted.
// A device's name is its card's and its own name followed by ALSA's stable name
// for it ("HDA Intel PCH: ALC892 Analog (hw:CARD=PCH,DEV=0)"): the settings keep
// device names, and the id form stays the same when cards are numbered anew.
// WAVE_MAPPER opens "default". Without any card, or with KX_SOUND_NULL=1 in the
// environment, the only device is ALSA's "null" device: it takes and gives silence
// in real time, so programs and tests run the same way on machines without sound.
//
// ALSA does not report played blocks one by one: a writer thread feeds the device
// and returns each block once the device has consumed its frames (from the
// frames written and the device's delay).
//
// The mixer has one destination, the speakers, with the wave-out source (its mute
// is the program's own mute, see AppMute.h) and, when the card has a "Line"
// element with a playback switch, the line-in source with that switch as its mute.
class AlsaSoundBackend : public SoundBackend {
public:
    struct Options {
        bool nullOnly = false;
    };

    AlsaSoundBackend();
    explicit AlsaSoundBackend(Options options);
    ~AlsaSoundBackend() override;

    std::vector<std::string> WaveOutDevices() override;
    std::vector<std::string> WaveInDevices() override;
    MMRESULT QueryWaveOut(uint32_t deviceId, const WAVEFORMATEX& format) override;
    MMRESULT OpenWaveOut(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                         std::unique_ptr<WaveOut>& out) override;
    MMRESULT QueryWaveIn(uint32_t deviceId, const WAVEFORMATEX& format) override;
    MMRESULT OpenWaveIn(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                        std::unique_ptr<WaveIn>& out) override;
    uint32_t MixerCount() override;
    MMRESULT OpenMixer(uint32_t mixerId, MixerCallback callback, std::unique_ptr<Mixer>& out) override;

private:
    struct Device {
        std::string pcm;
        std::string name;
    };
    std::vector<Device> Devices(bool capture) const;
    std::vector<std::string> DeviceNames(bool capture) const;
    // The ALSA name for a device id; empty when there is no such device.
    std::string PcmName(uint32_t deviceId, bool capture) const;
    std::shared_ptr<MixerModel> Model();

    Options m_options;
    std::mutex m_mixerMutex;
    std::shared_ptr<MixerModel> m_mixer;
};

} // namespace plat
