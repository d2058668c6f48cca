#pragma once

#include "platform/sound/SoundTypes.h"

// The life of a block that wave-in and wave-out devices share: prepared once,
// queued while a device holds it, done when it comes back.
namespace plat {

inline MMRESULT PrepareWaveHeader(WAVEHDR& header) {
    if (header.lpData == nullptr && header.dwBufferLength != 0) {
        return MMSYSERR_INVALPARAM;
    }
    header.dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

inline MMRESULT UnprepareWaveHeader(WAVEHDR& header) {
    if (header.dwFlags & WHDR_INQUEUE) {
        return WAVERR_STILLPLAYING;
    }
    header.dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Marks a prepared block queued and hands it on through hand(); a block the
// device refuses is not left marked queued.
template <typename Hand> MMRESULT QueueWaveHeader(WAVEHDR& header, Hand hand) {
    if (!(header.dwFlags & WHDR_PREPARED)) {
        return WAVERR_UNPREPARED;
    }
    if (header.dwFlags & WHDR_INQUEUE) {
        return WAVERR_STILLPLAYING;
    }
    header.dwFlags = (header.dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    const MMRESULT r = hand();
    if (r != MMSYSERR_NOERROR) {
        header.dwFlags &= ~WHDR_INQUEUE;
    }
    return r;
}

inline void MarkWaveHeaderDone(WAVEHDR& header) {
    header.dwFlags = (header.dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
}

} // namespace plat
