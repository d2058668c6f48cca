#pragma once

#include <cstdint>
#include <functional>

// Result codes, messages and the block header of the wave and mixer functions,
// with the numbers the product code expects.
namespace plat {

using MMRESULT = uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
constexpr MMRESULT MIXERR_INVALVALUE = 1026;

// The system's default device ("default" in ALSA terms).
constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;

// Messages a device sends to its owner.
constexpr uint32_t MM_WOM_DONE = 0x3BD;
constexpr uint32_t MM_WIM_DATA = 0x3C0;
constexpr uint32_t MM_MIXM_LINE_CHANGE = 0x3D0;
constexpr uint32_t MM_MIXM_CONTROL_CHANGE = 0x3D1;

constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_INQUEUE = 0x10;

// One block of sound handed to a device. The owner keeps the header and its data
// alive until the device has returned it (MM_WOM_DONE / MM_WIM_DATA).
struct WAVEHDR {
    uint8_t* lpData = nullptr;
    uint32_t dwBufferLength = 0;
    uint32_t dwBytesRecorded = 0;
    uintptr_t dwUser = 0;
    uint32_t dwFlags = 0;
};

// How a device returns a block: MM_WOM_DONE for a played block, MM_WIM_DATA for a
// recorded one. Called on a device thread or on the thread that drives the device
// (Reset, Close, a test clock); it must not call back into the same device.
using WaveCallback = std::function<void(uint32_t message, WAVEHDR* header)>;

// How a mixer reports a control changed through any handle: MM_MIXM_CONTROL_CHANGE
// with the control id. Called on the thread that made the change.
using MixerCallback = std::function<void(uint32_t message, uint32_t controlId)>;

} // namespace plat
