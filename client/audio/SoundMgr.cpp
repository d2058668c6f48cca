/*
 * Takes captured sound blocks and passes them to a running sound test, or to the view and a
 * recording. Init binds the capture library before it fills the device tables, because the input
 * table depends on that binding. OnBoardAudio makes an 8-bit copy of 16-bit sound and hands the
 * block on; MixAndRecord then picks the original or the copy, mixes in host audio and gives the
 * result to the recorder. View and recorder are fetched as shared pointers under a lock and called
 * after it is released.
 */
#include "client/audio/SoundMgr.h"

#include "client/audio/PlaySound.h"
#include "client/core/LogFile.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "platform/file/KnownFolders.h"
#include "platform/file/Path.h"
#include "platform/sync/ThisThread.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

CSoundMgr* g_pSoundMgr = nullptr;

namespace {

// The largest captured block a recording takes: one second at 16 kHz, 16-bit.
constexpr int kMaxRecordedBlock = kPcm16kSecondBytes;

} // namespace

CSoundMgr::CSoundMgr() : CSoundMgr(Options{}) {}

CSoundMgr::CSoundMgr(Options options) : m_options(std::move(options)) {
    RemoveSoundFiles({"Test8.wav", "Test16.wav"});
    // The thread calls back into this object, so it starts last, when the other members are
    // constructed.
    m_playSound = std::make_unique<CPlaySound>(this);
    m_playSound->Start();
}

CSoundMgr::~CSoundMgr() {
    ClearBoardAudioSink(this);
    // The watch's callback, AbandonSoundTest, posts to m_playSound, so the watch is stopped before
    // the playback thread is told to quit.
    m_testWatch.Stop();
    m_converter.Close();
    m_playSound->RequestQuit();
    if (!m_playSound->GetThread().Join(m_options.playbackQuitWaitMs)) {
        // The thread reports to this object: it must end before either goes.
        g_ExceptionsLog.WriteEx(0xFF, "Sound playback thread did not end within %u ms; waiting for it",
                                m_options.playbackQuitWaitMs);
        m_playSound->GetThread().Join(plat::INFINITE);
    }
    m_playSound.reset();
    // The capture library is unbound by m_grabber's destructor, after this.
}

std::string CSoundMgr::SoundFilePath(const char* fileName) {
    return plat::PathJoin(plat::AppDataFolder(), fileName);
}

void CSoundMgr::RemoveSoundFiles(std::initializer_list<const char*> fileNames) {
    for (const char* name : fileNames) {
        // With an error code, remove does not throw for a file that cannot be deleted; the failure
        // is ignored.
        std::error_code ec;
        std::filesystem::remove(SoundFilePath(name), ec);
    }
}

std::string CSoundMgr::TestSoundPath() {
    return plat::PathJoin(plat::PathJoin(plat::ProgramFolder(), "Sounds"), "test.kxs");
}

void CSoundMgr::Init() {
    Init(plat::PathJoin(plat::ProgramFolder(), kKXAudioLibraryFile));
}

void CSoundMgr::Init(const std::string& captureLibraryPath) {
    m_grabber.Init(captureLibraryPath);
    EnumDevices();
    RegSetBool(g_strSettingsKey, "MultiChannelSoundCard", false);
    RegSetInt(g_strSettingsKey, "MultiChannelSoundCardChannels", 0);
}

void CSoundMgr::EnumDevices() {
    // Without a capture library there is nothing to capture with: the input
    // table stays unlisted.
    if (m_grabber.IsBound()) {
        m_inputs.FillInputs(m_formats.Pcm8());
    }
    // Outputs are listed by 8000 Hz 8-bit PCM alone; StartPlayback tests the device again with the
    // format it will really play.
    m_outputs.FillOutputs(m_formats.Pcm8());
}

void CSoundMgr::SetView(std::shared_ptr<ISoundMgrView> view) {
    std::lock_guard lock(m_peersLock);
    m_view = std::move(view);
}

void CSoundMgr::SetRecorder(std::shared_ptr<ISoundRecorder> recorder) {
    std::lock_guard lock(m_peersLock);
    m_recorder = std::move(recorder);
}

std::shared_ptr<ISoundMgrView> CSoundMgr::View() const {
    std::lock_guard lock(m_peersLock);
    return m_view;
}

std::shared_ptr<ISoundRecorder> CSoundMgr::Recorder() const {
    std::lock_guard lock(m_peersLock);
    return m_recorder;
}

void CSoundMgr::Sleep(uint32_t ms) const {
    if (m_options.sleep) {
        m_options.sleep(ms);
    } else {
        plat::Sleep(ms);
    }
}

bool CSoundMgr::StartCapture(int inputDevice) {
    // GetInputDeviceId gives -1 for an unknown name, so its result can be passed straight in.
    if (inputDevice == -1) {
        return false;
    }
    m_grabber.OpenChannel(inputDevice, 1, -1);
    std::lock_guard lock(m_captureLock);
    m_bCapturing = true;
    return true;
}

void CSoundMgr::StopCapture(int channel) {
    if (channel != kAllSoundChannels) {
        m_grabber.CloseChannel(channel);
        return;
    }
    m_grabber.CloseAllChannels();
    std::lock_guard lock(m_captureLock);
    m_bCapturing = false;
}

bool CSoundMgr::IsCapturing() const {
    std::lock_guard lock(m_captureLock);
    return m_bCapturing;
}

void CSoundMgr::OnBoardAudio(int channel, const uint8_t* data, int byteCount, int format,
                             const plat::SYSTEMTIME* startTime) {
    // Held for the whole call, so the view outlives it even if SetView replaces it meanwhile.
    std::shared_ptr<ISoundMgrView> view = View();
    if (view && view->IsExiting()) {
        return;
    }
    // A null block counts as empty: nothing is converted, sent to the view or recorded, though a
    // running test still counts it as a block.
    if (data == nullptr) {
        byteCount = 0;
    }
    byteCount = std::max(byteCount, 0);

    // The 8-bit copy a recording may take. A block longer than a second is cut
    // to the copy's size instead of running past it.
    std::array<uint8_t, kPcm8SecondBytes> copy8{};
    // Stays at this value for 8-bit input, where MixAndRecord uses the original block and not the
    // copy.
    int copy8Length = kPcm8SecondBytes;
    if (format == SOUND_FORMAT_PCM16) {
        // Two bytes become one: 1000 bytes give 500. A block of 20000 would give 10000, so it is
        // cut to 8000 and only its first 16000 bytes are converted.
        copy8Length = std::min(byteCount / 2, kPcm8SecondBytes);
        int converted = ConvertPcm16To8(copy8.data(), copy8Length, data, copy8Length * 2);
        copy8Length = converted >= 0 ? converted : copy8Length;
    } else if (format == SOUND_FORMAT_PCM16K) {
        // Half the sample rate and half the sample width make one byte out of four: 32000 bytes
        // become 8000.
        copy8Length = std::min(byteCount / 4, kPcm8SecondBytes);
        int converted = ConvertPcm16kTo8(copy8.data(), copy8Length, data, copy8Length * 4);
        copy8Length = converted >= 0 ? converted : copy8Length;
    }

    if (!m_options.viewer) {
        // A test takes the block for itself: neither the view nor a recording gets it.
        if (m_bTestMode.load()) {
            OnTestAudio(format, data, byteCount);
            return;
        }
        if (byteCount > 0 && view) {
            view->OnAudioCaptured(channel, data, byteCount, format);
        }
    }
    MixAndRecord(channel, format, data, byteCount, copy8.data(), copy8Length, startTime);
}

void CSoundMgr::MixAndRecord(int channel, int format, const uint8_t* data, int byteCount,
                             const uint8_t* copy8, int copy8Length, const plat::SYSTEMTIME* startTime) {
    std::shared_ptr<ISoundRecorder> recorder = Recorder();
    if (!recorder || byteCount <= 0 || data == nullptr || !recorder->IsRecordingSound()) {
        return;
    }
    const uint8_t* chosen = data;
    int length = byteCount;
    int samplesPerMixSample = 0; // 0: 8-bit samples, mixed byte by byte
    switch (format) {
    case SOUND_FORMAT_PCM8:
        break;
    case SOUND_FORMAT_PCM16: {
        std::shared_ptr<ISoundMgrView> view = View();
        // Without a view the setting counts as 0, which records the 8-bit copy. A value of 1 keeps
        // the 16-bit block, with one sample for each mix sample; other values record nothing of
        // this format.
        int compression = view ? view->GetAudioCompression() : 0;
        if (compression == 0) {
            chosen = copy8;
            length = copy8Length;
        } else if (compression == 1) {
            samplesPerMixSample = 1;
        } else {
            return;
        }
        break;
    }
    case SOUND_FORMAT_PCM16K:
        // 16000 Hz has twice the samples of 8000 Hz, so one mix sample covers two samples of the
        // block.
        samplesPerMixSample = 2;
        break;
    default:
        return;
    }
    // Mixed in a copy of our own: the captured block is only lent to us.
    std::array<uint8_t, kMaxRecordedBlock> block;
    // Keeps the copy within the array: of a 40000-byte 8-bit block, the first 32000 bytes are
    // recorded.
    length = std::min(length, kMaxRecordedBlock);
    std::memcpy(block.data(), chosen, static_cast<size_t>(length));
    if (samplesPerMixSample == 0) {
        m_mix.MixInto(block.data(), length);
    } else {
        // Host audio is 8-bit: widened and added sample by sample, never byte
        // by byte into 16-bit sound.
        m_mix.MixInto16(block.data(), length, samplesPerMixSample);
    }
    recorder->AddSoundBlock(static_cast<uint32_t>(channel), block.data(), length, startTime);
}

// This and the four conversions below take no lock of the manager; the converter's streams have
// their own.
int CSoundMgr::EncodeGsm(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen) {
    return m_converter.EncodeGsm(dst, dstLen, src, srcLen);
}

int CSoundMgr::EncodeGsmFrom16(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen) {
    return m_converter.EncodeGsmFrom16(dst, dstLen, src, srcLen);
}

int CSoundMgr::DecodeGsm(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen) {
    return m_converter.DecodeGsm(dst, dstLen, src, srcLen);
}

int CSoundMgr::ConvertPcm16To8(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen) {
    return m_converter.ConvertPcm16To8(dst, dstLen, src, srcLen);
}

int CSoundMgr::ConvertPcm16kTo8(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen) {
    return m_converter.ConvertPcm16kTo8(dst, dstLen, src, srcLen);
}
