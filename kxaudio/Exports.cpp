/*
 * Forwards C calls from a host program to the library's one board, turning its bool results into 1
 * or 0. Without a board, before load or after unload, calls return 0 or do nothing.
 */
#include "kxaudio/KXAudio.h"
#include "kxaudio/Library.h"
#include "kxaudio/WindowsBoard.h"

// The seven functions host programs look up by name.
#define KXAUDIO_EXPORT extern "C" __attribute__((visibility("default")))

KXAUDIO_EXPORT int ExpGetNumAudioChannels() {
    CWindowsBoard* board = kxaudio::Board();
    return board ? board->GetNumChannels() : 0;
}

KXAUDIO_EXPORT void ExpSetAudioCallback(PFNAUDIOCALLBACK callback) {
    if (CWindowsBoard* board = kxaudio::Board()) {
        board->SetCallback(callback);
    }
}

KXAUDIO_EXPORT int ExpOpenChannel(int device, int channel, int inputVolume) {
    CWindowsBoard* board = kxaudio::Board();
    // A 1 doesn't mean that recording began: the capture thread opens the device later, so a
    // nonexistent device 5 still gives 1.
    return board && board->OpenChannel(device, channel, inputVolume) ? 1 : 0;
}

KXAUDIO_EXPORT int ExpCloseChannel(int channel) {
    CWindowsBoard* board = kxaudio::Board();
    // The board ignores the number: closing channel 7 stops everything.
    return board && board->CloseChannel(channel) ? 1 : 0;
}

KXAUDIO_EXPORT int ExpAudioBoardPresent() {
    CWindowsBoard* board = kxaudio::Board();
    // Queries the devices anew on each call.
    return board && board->IsBoardPresent() ? 1 : 0;
}

KXAUDIO_EXPORT int ExpCloseAllChannels() {
    CWindowsBoard* board = kxaudio::Board();
    // Also 1 when nothing was open.
    return board && board->CloseAllChannels() ? 1 : 0;
}

KXAUDIO_EXPORT void ExpPlayLive(int on, int unused1, int unused2) {
    if (CWindowsBoard* board = kxaudio::Board()) {
        // Works on the calling thread, without an open channel.
        board->PlayLive(on, unused1, unused2);
    }
}
