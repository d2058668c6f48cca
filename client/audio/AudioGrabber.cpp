/*
 * Binds the capture library at run time and hands the blocks it captures to one registered sink.
 * Init must find a capture device before channel requests do anything; until then they return
 * false. Captured audio takes a separate path: the library calls AudioBoardCallback, which passes
 * the block to the sink shared by the whole process under a mutex.
 */
#include "client/audio/AudioGrabber.h"

#include "platform/file/KnownFolders.h"
#include "platform/file/Path.h"
#include "platform/ini/PrivateProfile.h"

#include <mutex>

namespace {

// Held while the sink handles a block, so a sink must not set or clear itself from inside
// OnBoardAudio: this mutex is not recursive.
std::mutex g_sinkMutex;
IBoardAudioSink* g_sink = nullptr;

} // namespace

void SetBoardAudioSink(IBoardAudioSink* sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = sink;
}

void ClearBoardAudioSink(IBoardAudioSink* sink) {
    std::lock_guard lock(g_sinkMutex);
    // If B has replaced A, a late clear by A leaves B in place.
    if (g_sink == sink) {
        g_sink = nullptr;
    }
}

void AudioBoardCallback(int channel, int soundFormat, uint32_t byteCount, uint8_t* data,
                        plat::SYSTEMTIME* startTime) {
    std::lock_guard lock(g_sinkMutex);
    if (g_sink != nullptr) {
        g_sink->OnBoardAudio(channel, data, static_cast<int>(byteCount), soundFormat, startTime);
    }
}

CAudioGrabber::~CAudioGrabber() {
    // The close function lives in the library, so it has to run before the unload.
    CloseAllChannels();
    m_library.Unload();
}

std::string CAudioGrabber::VolumeFilePath() {
    return plat::PathJoin(plat::UserConfigFolder(), "pelto16.ini");
}

void CAudioGrabber::Init() {
    Init(plat::PathJoin(plat::ProgramFolder(), kKXAudioLibraryFile));
}

void CAudioGrabber::Init(const std::string& libraryPath) {
    // Does nothing once bound; after a failed load Init may be called again.
    if (m_bBound || !LoadBoard(libraryPath)) {
        return;
    }
    m_strBoardName = kSoundBoardName;
    m_bBound = true;
    m_pfnGetNumChannels = m_library.Symbol<PFNEXPGETNUMAUDIOCHANNELS>("ExpGetNumAudioChannels");
    m_pfnSetCallback = m_library.Symbol<PFNEXPSETAUDIOCALLBACK>("ExpSetAudioCallback");
    m_pfnOpenChannel = m_library.Symbol<PFNEXPOPENCHANNEL>("ExpOpenChannel");
    m_pfnCloseChannel = m_library.Symbol<PFNEXPCLOSECHANNEL>("ExpCloseChannel");
    m_pfnCloseAllChannels = m_library.Symbol<PFNEXPCLOSEALLCHANNELS>("ExpCloseAllChannels");
    // Bound like the others; nothing in this program calls it.
    m_pfnPlayLive = m_library.Symbol<PFNEXPPLAYLIVE>("ExpPlayLive");
}

bool CAudioGrabber::LoadBoard(const std::string& libraryPath) {
    if (!m_library.Load(libraryPath)) {
        return false;
    }
    auto present = m_library.Symbol<PFNEXPAUDIOBOARDPRESENT>("ExpAudioBoardPresent");
    // Only the low byte of the answer counts: 0x100 reads as no device, 0x101 as present.
    if (present != nullptr && static_cast<uint8_t>(present()) != 0) {
        return true;
    }
    m_library.Unload();
    return false;
}

bool CAudioGrabber::CanOperate(const void* operation) const {
    // Even closing needs the callback setter to have been found.
    return m_bBound && m_pfnSetCallback != nullptr && operation != nullptr;
}

int CAudioGrabber::GetNumChannels() {
    if (m_bBound && m_pfnGetNumChannels != nullptr) {
        m_nChannels = m_pfnGetNumChannels();
    }
    return m_nChannels;
}

bool CAudioGrabber::OpenChannel(int device, int channel, int inputVolume) {
    if (!CanOperate(reinterpret_cast<const void*>(m_pfnOpenChannel))) {
        return false;
    }
    // Registered once, before the first open, so that no channel delivers blocks without a
    // receiver.
    if (!m_bCallbackSet) {
        m_pfnSetCallback(&AudioBoardCallback);
        m_bCallbackSet = true;
    }
    return static_cast<uint8_t>(m_pfnOpenChannel(device, channel, inputVolume)) != 0;
}

bool CAudioGrabber::CloseChannel(int channel) {
    if (!CanOperate(reinterpret_cast<const void*>(m_pfnCloseChannel))) {
        return false;
    }
    return static_cast<uint8_t>(m_pfnCloseChannel(channel)) != 0;
}

bool CAudioGrabber::CloseAllChannels() {
    if (!CanOperate(reinterpret_cast<const void*>(m_pfnCloseAllChannels))) {
        return false;
    }
    return static_cast<uint8_t>(m_pfnCloseAllChannels()) != 0;
}

int CAudioGrabber::GetInputVolume(int channel) {
    std::string key = "Channel" + std::to_string(channel);
    return static_cast<int>(plat::GetPrivateProfileInt("InVolume", key.c_str(), 75, VolumeFilePath()));
}
