#pragma once

// Internal to the ALSA backend: what a playing and a capturing device share.

#include "platform/sound/AlsaPcm.h"
#include "platform/sound/WaveHeader.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace plat::alsa {

using Clock = std::chrono::steady_clock;
// How often the worker looks at the device while it has work.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

class AlsaStream {
protected:
    AlsaStream(snd_pcm_t* pcm, const WAVEFORMATEX& format, WaveCallback callback, uint32_t doneMessage)
        : m_pcm(pcm), m_callback(std::move(callback)), m_doneMessage(doneMessage), m_paced(IsNullPcm(pcm)),
          m_frameBytes(std::max<uint32_t>(1, format.nBlockAlign)), m_rate(format.nSamplesPerSec),
          m_silenceByte(PcmSilenceByte(format)) {}

    // Runs change under the lock, unless the device was closed already.
    template <typename Change> MMRESULT IfOpen(Change change) {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            return MMSYSERR_INVALHANDLE;
        }
        change();
        return MMSYSERR_NOERROR;
    }

    // After close: waits for the worker and lets the handle go.
    void EndWorker() {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            // Closed from its own callback: the worker ends by itself; the handle
            // stays open rather than being pulled from under it.
            m_thread.detach();
            return;
        }
        m_thread.join();
        snd_pcm_close(m_pcm);
    }

    void Return(WAVEHDR* h) {
        MarkWaveHeaderDone(*h);
        if (m_callback) {
            m_callback(m_doneMessage, h);
        }
    }

    snd_pcm_t* m_pcm;
    WaveCallback m_callback;
    const uint32_t m_doneMessage;
    const bool m_paced; // the null device: time comes from our own clock
    const uint32_t m_frameBytes;
    const uint32_t m_rate;
    const uint8_t m_silenceByte;

    std::recursive_mutex m_mutex; // guards the device's state and every call on m_pcm
    std::condition_variable_any m_wake;
    bool m_closed = false;
    std::thread m_thread;
};

} // namespace plat::alsa
