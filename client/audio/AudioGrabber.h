#pragma once

#include "kxaudio/KXAudio.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/time/SystemTime.h"

#include <cstdint>
#include <string>

// String 223, the board name of a bound capture library.
inline constexpr uint32_t IDS_SOUND_BOARD_NAME = 223;
inline constexpr const char* kSoundBoardName = "Windows Based Sound Board";

// Who gets the captured blocks: the sound manager, while the main view exists.
class IBoardAudioSink {
public:
    virtual void OnBoardAudio(int channel, const uint8_t* data, int byteCount, int format,
                              const plat::SYSTEMTIME* startTime) = 0;

protected:
    ~IBoardAudioSink() = default;
};

// Set when the main view exists and cleared (nullptr) when it goes; clearing
// waits for a block being handed over, so the sink is never used after that.
void SetBoardAudioSink(IBoardAudioSink* sink);
// Clears the sink only when it is this one (an owner going away).
void ClearBoardAudioSink(IBoardAudioSink* sink);

// The program's capture callback: passes blocks to the sink, drops them without one.
void AudioBoardCallback(int channel, int soundFormat, uint32_t byteCount, uint8_t* data,
                        plat::SYSTEMTIME* startTime);

// Loads the capture library and forwards channel requests to it. The library is
// loaded from the program folder by absolute path, never through the search path.
class CAudioGrabber {
public:
    CAudioGrabber() = default;
    // Closes all channels and frees the library.
    ~CAudioGrabber();
    CAudioGrabber(const CAudioGrabber&) = delete;
    CAudioGrabber& operator=(const CAudioGrabber&) = delete;

    // Loads and binds the library of the program folder.
    void Init();
    // The same with the library at this absolute path.
    void Init(const std::string& libraryPath);

    // -1 until the library was asked.
    int GetNumChannels();
    bool OpenChannel(int device, int channel, int inputVolume);
    bool CloseChannel(int channel);
    bool CloseAllChannels();
    // From the volume file in the user's configuration folder; 75 by default.
    int GetInputVolume(int channel);

    bool IsBound() const { return m_bBound; }
    const std::string& GetBoardName() const { return m_strBoardName; }

    // The volume file: "pelto16.ini" in the user's configuration folder.
    static std::string VolumeFilePath();

private:
    // Keeps the library only when it reports a capture device.
    bool LoadBoard(const std::string& libraryPath);
    bool CanOperate(const void* operation) const;

    plat::DynamicLibrary m_library;
    int m_nChannels = -1;
    bool m_bCallbackSet = false;
    bool m_bBound = false;
    std::string m_strBoardName;
    PFNEXPGETNUMAUDIOCHANNELS m_pfnGetNumChannels = nullptr;
    PFNEXPSETAUDIOCALLBACK m_pfnSetCallback = nullptr;
    PFNEXPOPENCHANNEL m_pfnOpenChannel = nullptr;
    PFNEXPCLOSECHANNEL m_pfnCloseChannel = nullptr;
    PFNEXPCLOSEALLCHANNELS m_pfnCloseAllChannels = nullptr;
    PFNEXPPLAYLIVE m_pfnPlayLive = nullptr;
};
