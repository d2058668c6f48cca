/*
 * Answers the capture library's calls from one global record and, apart from ExpPlayLive, counts
 * them there; a test gets the record from FakeBoardState, sets the answers beforehand and checks
 * counts and last arguments afterwards.
 */
#include "client/audio/tests/fakeboard/FakeBoard.h"

// Built twice: complete, and (KX_FAKE_BOARD_PARTIAL) without the close exports.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
FakeBoard g_state;
}

FAKE_EXPORT FakeBoard* FakeBoardState() {
    return &g_state;
}

FAKE_EXPORT int ExpAudioBoardPresent() {
    ++g_state.presentCalls;
    return g_state.present;
}

FAKE_EXPORT int ExpGetNumAudioChannels() {
    ++g_state.getNumCalls;
    return g_state.channels;
}

FAKE_EXPORT void ExpSetAudioCallback(PFNAUDIOCALLBACK callback) {
    ++g_state.setCallbackCalls;
    g_state.callback = callback;
}

FAKE_EXPORT int ExpOpenChannel(int device, int channel, int inputVolume) {
    ++g_state.openCalls;
    g_state.lastDevice = device;
    g_state.lastChannel = channel;
    g_state.lastVolume = inputVolume;
    return 1;
}

#ifndef KX_FAKE_BOARD_PARTIAL
// The partial build leaves out this function and the next, so a lookup of their names in that
// library finds nothing.
FAKE_EXPORT int ExpCloseChannel(int channel) {
    ++g_state.closeCalls;
    g_state.lastChannel = channel;
    return 1;
}

FAKE_EXPORT int ExpCloseAllChannels() {
    ++g_state.closeAllCalls;
    return 1;
}
#endif

FAKE_EXPORT void ExpPlayLive(int, int, int) {}
