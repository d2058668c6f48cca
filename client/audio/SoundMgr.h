#pragma once

#include "client/audio/AudioGrabber.h"
#include "client/audio/PlaybackDrainedSink.h"
#include "client/audio/SoundConverter.h"
#include "client/audio/SoundDeviceTable.h"
#include "client/audio/SoundFormats.h"
#include "client/audio/SoundMgrPeers.h"
#include "client/audio/SoundMixBuffer.h"
#include "client/audio/SoundTestWatch.h"
#include "client/audio/WaveFile.h"
#include "platform/messages/Message.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

class CPlaySound;

// Messages to the window that runs a sound test.
inline constexpr plat::UINT WTM_SOUNDTESTPLAY = 0x507; // the test seconds are recorded; playback starts
inline constexpr plat::UINT WTM_SOUNDTESTDONE = 0x508; // the test playback has ended (or the test gave up)

// StopCapture's channel value for all channels.
inline constexpr int kAllSoundChannels = 999;

// The program's one sound manager: the capture library binding, the wave-out
// playback thread, the device tables, the format records and conversions, the
// mix buffer that carries host audio into recordings, and the sound test.
//
// Threads: captured blocks arrive on the capture library's thread (one at a
// time); the playback thread reports a drained queue; everything else comes
// from the user-interface, session and player threads.
//
// Locks, all taken alone and never while calling out (view, recorder, playback
// thread, posting): the capture lock (capturing), the play lock (playing,
// flushing), the peers lock (view and recorder), the test lock (test state;
// it may take the test watch's lock inside), the mix buffer's and each
// conversion stream's own lock.
class CSoundMgr : public IBoardAudioSink, public IPlaybackDrainedSink {
public:
    struct Options {
        // KXViewer's build: captured blocks neither feed a test nor go to hosts.
        bool viewer = false;
        // The waits that give the playback thread time to open the device.
        std::function<void(uint32_t ms)> sleep;
        // A sound test ends when it makes no progress for this long.
        uint32_t testTimeoutMs = 10000;
        // How long the destructor waits for the playback thread before it logs
        // and goes on waiting.
        uint32_t playbackQuitWaitMs = 5000;
    };

    // Deletes old test files and starts the playback thread.
    CSoundMgr();
    explicit CSoundMgr(Options options);
    // Ends the playback thread (never destroying it while it still runs), then
    // unbinds the capture library.
    ~CSoundMgr();
    CSoundMgr(const CSoundMgr&) = delete;
    CSoundMgr& operator=(const CSoundMgr&) = delete;

    // Binds the capture library (the program folder's, or the one at the path),
    // fills the device tables and writes the multi-channel settings.
    void Init();
    void Init(const std::string& captureLibraryPath);
    void EnumDevices();

    // Peers; either may be null. Set by whoever owns them, cleared before they go.
    void SetView(std::shared_ptr<ISoundMgrView> view);
    void SetRecorder(std::shared_ptr<ISoundRecorder> recorder);

    // --- Devices ---
    const CSoundDeviceTable& GetInputDevices() const { return m_inputs; }
    const CSoundDeviceTable& GetOutputDevices() const { return m_outputs; }
    int GetInputDeviceId(const std::string& name) const { return m_inputs.FindId(name); }
    int GetOutputDeviceId(const std::string& name) const { return m_outputs.FindId(name); }
    bool IsBoardLoaded() const { return m_grabber.IsBound(); }
    int GetInputVolume(int channel) { return m_grabber.GetInputVolume(channel); }

    // --- Capture ---
    // False only for device -1; the library tells acceptance by the blocks it sends.
    bool StartCapture(int inputDevice);
    // kAllSoundChannels closes all channels and clears capturing; any other
    // channel is closed alone and capturing stays.
    void StopCapture(int channel);
    bool IsCapturing() const;
    void OnBoardAudio(int channel, const uint8_t* data, int byteCount, int format,
                      const plat::SYSTEMTIME* startTime) override;
    // Records a captured block (with the held host audio mixed in) while a
    // recording with sound runs.
    void MixAndRecord(int channel, int format, const uint8_t* data, int byteCount, const uint8_t* copy8,
                      int copy8Length, const plat::SYSTEMTIME* startTime);

    // --- Conversions (bytes written, -1 when the conversion is not available) ---
    int EncodeGsm(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen);
    int EncodeGsmFrom16(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen);
    int DecodeGsm(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen);
    int ConvertPcm16To8(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen);
    int ConvertPcm16kTo8(uint8_t* dst, int dstLen, const uint8_t* src, int srcLen);

    // --- Mix buffer ---
    void SetMixBuffer(const uint8_t* data, int length) { m_mix.Set(data, length); }
    void AppendMixBuffer(const uint8_t* data, int length) { m_mix.Append(data, length); }
    void MixInto(uint8_t* block, int length) { m_mix.MixInto(block, length); }

    // --- Playback ---
    // Formats 0 to 2 give the thread the device and the format's record; any
    // other value is only remembered.
    void SetPlayFormat(int outputDevice, int format);
    // Nothing changes when already playing this format. Otherwise the device must
    // take the format; then playback is set up and the caller waits 500 ms for
    // the thread to open the device (on the caller's thread).
    bool StartPlayback(int outputDevice, int format);
    void StopPlayback();
    // Copies the block into the playback queue while playing; a new format first
    // restarts playback on the view's output device.
    void PlaySoundBlock(const uint8_t* data, int length, int format);
    // Drops what is queued; a drained device then does not ask for more.
    void FlushPlayback();
    // Empties the queue and resets the device now, on the caller's thread.
    void ResetPlayback();
    // While playing: report a drained queue after that many ms if nothing is queued.
    void NotifyWhenPlayed(int ms);
    int GetQueuedBlockCount() const;
    bool IsPlaying() const;
    int GetPlayFormat() const { return m_nPlayFormat.load(); }
    void OnPlaybackDrained() override;

    // --- Sound test ---
    // Records five captured blocks into the test file, then plays them to the
    // output device; the window hears WTM_SOUNDTESTPLAY and WTM_SOUNDTESTDONE.
    // The seconds are not used: a test is five blocks. Returns 0.
    int StartSoundTest(plat::TargetId notify, int inputDevice, int outputDevice, int seconds, int channel,
                       int inputVolume);
    void OnTestAudio(int format, const uint8_t* data, int length);
    // KXViewer's test: plays the stored test sound; 0 played, 3 not found.
    int PlayTestSound(plat::TargetId notify, int outputDevice);
    // Plays a wave file's data (or, failing that, the file's raw bytes) in the
    // format the playback thread has, after a 1000 ms wait on the caller's thread.
    bool PlaySoundFile(const std::string& fileName);
    bool IsTestMode() const { return m_bTestMode.load(); }

    // Where the fixed sound files live: the application data folder.
    static std::string SoundFilePath(const char* fileName);
    // The stored test sound of KXViewer, below the program folder.
    static std::string TestSoundPath();

    CPlaySound& PlaybackThread() { return *m_playSound; }

private:
    static void RemoveSoundFiles(std::initializer_list<const char*> fileNames);
    std::shared_ptr<ISoundMgrView> View() const;
    std::shared_ptr<ISoundRecorder> Recorder() const;
    void Sleep(uint32_t ms) const;
    // Leaves test mode; false when no test ran.
    bool LeaveSoundTest();
    // Ends a test that will not finish by itself, telling its window.
    void AbandonSoundTest();
    plat::TargetId TestNotifyTarget();
    // Queues the test playback and watches for its end; false when nothing
    // could be queued.
    bool PlayTestFile(const std::string& fileName);

    Options m_options;
    CSoundFormats m_formats;
    CSoundConverter m_converter{m_formats};
    CSoundMixBuffer m_mix;
    CSoundDeviceTable m_inputs;
    CSoundDeviceTable m_outputs;
    CAudioGrabber m_grabber;

    mutable std::mutex m_peersLock;
    std::shared_ptr<ISoundMgrView> m_view;
    std::shared_ptr<ISoundRecorder> m_recorder;

    mutable std::mutex m_captureLock;
    bool m_bCapturing = false;

    mutable std::mutex m_playLock;
    bool m_bPlaying = false;
    std::atomic<bool> m_bFlushing{false};
    std::atomic<int> m_nPlayFormat{-1};

    std::mutex m_testLock;
    std::atomic<bool> m_bTestMode{false};
    bool m_bTestPlaying = false; // the test's own playback is queued
    plat::TargetId m_testNotify = plat::kNoTarget;
    int m_nTestOutputDevice = -1;
    int m_nTestBlocks = 0;
    bool m_bTestFileOpen = false;
    CWaveFile m_testFile;
    CSoundTestWatch m_testWatch{[this] { AbandonSoundTest(); }};

    std::unique_ptr<CPlaySound> m_playSound;
};

// The one sound manager, created by the application's start-up.
extern CSoundMgr* g_pSoundMgr;
