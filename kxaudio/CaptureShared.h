#pragma once

#include "kxaudio/KXAudio.h"
#include "platform/sound/WaveFormat.h"
#include "platform/sync/NamedSemaphore.h"

#include <atomic>

// What the board and its capture thread share. It lives as long as either, so a
// capture thread that could not be stopped never reaches freed memory.
struct CaptureShared {
    // PCM, mono, 8000 Hz, 16 bits: 16000 bytes a second.
    plat::WAVEFORMATEX format = plat::MakePcmFormat(8000, 16);
    // Set by the host before it opens a channel; read on the capture thread.
    std::atomic<PFNAUDIOCALLBACK> callback{nullptr};
    // Held around every callback, so blocks reach the host one at a time.
    plat::NamedSemaphore semaphore{"Audio Callback", 1, 1};
};
