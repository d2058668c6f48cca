#pragma once

// Who hears that the wave-out thread has played everything queued: the sound
// manager, which then asks the player for more sound.
class IPlaybackDrainedSink {
public:
    // Runs on the wave-out thread; may queue new blocks.
    virtual void OnPlaybackDrained() = 0;

protected:
    ~IPlaybackDrainedSink() = default;
};
