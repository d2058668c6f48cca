#pragma once

// Internal to the ALSA backend.

#include "platform/sound/SoundTypes.h"
#include "platform/sound/WaveFormat.h"
#include "platform/sound/WaveIn.h"
#include "platform/sound/WaveOut.h"

#include <memory>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace plat::alsa {

// Opens the PCM non-blocking and sets it up for the format. On success pcm holds
// the handle.
MMRESULT OpenPcm(const std::string& name, bool capture, const WAVEFORMATEX& format, snd_pcm_t*& pcm);
// Whether the PCM is ALSA's null device (no real time of its own).
bool IsNullPcm(snd_pcm_t* pcm);

std::unique_ptr<WaveOut> MakeWaveOut(snd_pcm_t* pcm, const WAVEFORMATEX& format, WaveCallback callback);
std::unique_ptr<WaveIn> MakeWaveIn(snd_pcm_t* pcm, const WAVEFORMATEX& format, WaveCallback callback);

} // namespace plat::alsa
