#pragma once

#include "platform/time/SystemTime.h"

#include <cstdint>

// What the sound manager needs of the main view. The manager holds it by
// shared ownership, so a call running on the capture or playback thread keeps
// the object alive while the view lets go of it.
class ISoundMgrView {
public:
    virtual ~ISoundMgrView() = default;

    // The program is closing: captured blocks are ignored.
    virtual bool IsExiting() const = 0;
    // A captured block for the hosts (lent for the call; capture thread).
    virtual void OnAudioCaptured(int channel, const uint8_t* data, int length, int format) = 0;
    // "Audio Compression": which block a recording gets of 16-bit capture.
    virtual int GetAudioCompression() const = 0;
    // The output device of "Sound Device Out" (-1: none, the default device).
    virtual int GetSoundOutputDevice() const = 0;
    // Asks the open playback dialog's player, if there is one, for more sound
    // (playback thread). The player answers with PlaySoundBlock or
    // NotifyWhenPlayed.
    virtual void FeedPlaybackSound() = 0;
};

// What the sound manager needs of the recording store: the current recorder,
// looked up by the implementation each time.
class ISoundRecorder {
public:
    virtual ~ISoundRecorder() = default;

    // A current recorder is recording and the record-audio setting is on.
    virtual bool IsRecordingSound() const = 0;
    // Queues a copy of the block with the current recorder.
    virtual void AddSoundBlock(uint32_t channel, const uint8_t* bytes, int32_t length,
                               const plat::SYSTEMTIME* time) = 0;
};
