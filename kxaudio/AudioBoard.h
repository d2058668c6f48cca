#pragma once

#include "kxaudio/CaptureShared.h"

#include <memory>

// A capture board as the library's exports see it. The base does nothing and
// reports no board.
class CAudioBoard {
public:
    CAudioBoard();
    virtual ~CAudioBoard();
    CAudioBoard(const CAudioBoard&) = delete;
    CAudioBoard& operator=(const CAudioBoard&) = delete;

    // The present flag: 1 when a capture device was found at load.
    virtual int GetNumChannels() { return m_nPresent; }
    virtual bool OpenChannel(int device, int channel, int inputVolume);
    virtual bool CloseChannel(int channel);
    virtual bool CloseAllChannels();
    virtual void SetCallback(PFNAUDIOCALLBACK callback);
    virtual bool IsBoardPresent() { return false; }
    virtual void PlayLive(int on, int unused1, int unused2);

protected:
    int m_nPresent = 0;
    std::shared_ptr<CaptureShared> m_shared;
};
