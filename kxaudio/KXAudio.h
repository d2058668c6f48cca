#pragma once

#include "platform/time/SystemTime.h"

#include <cstdint>

// The capture library's exported functions, as host programs look them up by name
// after loading it at run time, and the callback they hand it. BOOL results carry
// their value in the low byte.

// Called on the library's capture thread once per captured block: channel 0,
// sound format 1 (PCM 8 kHz 16-bit mono), the bytes (16000 for a full second),
// the data and the local time of the block's first sample. Data and time are
// lent for the call only.
extern "C" {
typedef void (*PFNAUDIOCALLBACK)(int channel, int soundFormat, uint32_t byteCount, uint8_t* data,
                                 plat::SYSTEMTIME* startTime);

typedef int (*PFNEXPGETNUMAUDIOCHANNELS)();
typedef void (*PFNEXPSETAUDIOCALLBACK)(PFNAUDIOCALLBACK callback);
typedef int (*PFNEXPOPENCHANNEL)(int device, int channel, int inputVolume);
typedef int (*PFNEXPCLOSECHANNEL)(int channel);
typedef int (*PFNEXPAUDIOBOARDPRESENT)();
typedef int (*PFNEXPCLOSEALLCHANNELS)();
typedef void (*PFNEXPPLAYLIVE)(int on, int unused1, int unused2);
}

// The library's file in the program folder.
inline constexpr const char* kKXAudioLibraryFile = "libKXAudio.so";
