/*
 * Forwards mixer counting and opening to the current sound backend, emptying the caller's pointer
 * before the backend is asked.
 */
#include "platform/sound/Mixer.h"

#include "platform/sound/SoundBackend.h"

namespace plat {

uint32_t Mixer::GetNumDevs() {
    return CurrentSoundBackend()->MixerCount();
}

MMRESULT Mixer::Open(uint32_t mixerId, MixerCallback callback, std::unique_ptr<Mixer>& out) {
    out.reset();
    return CurrentSoundBackend()->OpenMixer(mixerId, std::move(callback), out);
}

} // namespace plat
