#pragma once

#include "kxaudio/AudioBoard.h"
#include "kxaudio/CaptureSound.h"

#include <cstdint>
#include <memory>

// The board behind the library: the sound card's wave-in devices.
class CWindowsBoard : public CAudioBoard {
public:
    // Probes for a device that takes the capture format.
    CWindowsBoard();
    // Mutes the line-in, ends the capture thread (waiting at most the stop
    // time-out) and goes.
    ~CWindowsBoard() override;

    bool OpenChannel(int device, int channel, int inputVolume) override;
    bool CloseChannel(int channel) override;
    bool CloseAllChannels() override;
    bool IsBoardPresent() override;
    // Line-in monitoring on the speakers: on > 0 unmutes, otherwise mutes.
    void PlayLive(int on, int unused1, int unused2) override;

    static constexpr uint32_t kStopTimeoutMs = 5000;
    void SetStopTimeout(uint32_t ms) { m_stopTimeoutMs = ms; }

private:
    std::unique_ptr<CCaptureSound> m_pThread;
    uint32_t m_stopTimeoutMs = kStopTimeoutMs;
};
