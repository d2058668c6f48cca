#pragma once

#include "kxaudio/KXAudio.h"

// A stand-in for the capture library: it records what the binding calls. Tests
// reach its state through FakeBoardState() after loading the same file.
struct FakeBoard {
    int present = 1;
    int channels = 1;
    int presentCalls = 0;
    int getNumCalls = 0;
    int setCallbackCalls = 0;
    int openCalls = 0;
    int closeCalls = 0;
    int closeAllCalls = 0;
    int lastDevice = 0;
    int lastChannel = 0;
    int lastVolume = 0;
    PFNAUDIOCALLBACK callback = nullptr;
};

extern "C" {
typedef FakeBoard* (*PFNFAKEBOARDSTATE)();
}
