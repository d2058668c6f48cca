// The playback side of the sound manager and the sound test.
#include "client/audio/PlaySound.h"
#include "client/audio/SoundMgr.h"
#include "platform/file/File.h"
#include "platform/file/FileSystem.h"
#include "platform/file/KnownFolders.h"
#include "platform/messages/MessageTarget.h"

#include <filesystem>
#include <mutex>

namespace {

constexpr int kTestBlocks = 5;
// Waits that give the playback thread time to open the device before sound is queued.
constexpr uint32_t kOpenWaitMs = 500;
constexpr uint32_t kFileOpenWaitMs = 1000;
// A file played as raw bytes goes to the device as one block.
constexpr uint64_t kMaxRawSoundBytes = uint64_t{64} << 20;

} // namespace

void CSoundMgr::SetPlayFormat(int outputDevice, int format) {
    if (const plat::WAVEFORMATEX* record = m_formats.PcmRecord(format)) {
        // The cast turns -1 into 0xFFFFFFFF, the WAVE_MAPPER number that selects the default
        // output.
        m_playSound->SetDevice(static_cast<uint32_t>(outputDevice));
        // The thread keeps this address. It stays valid because m_formats is declared before
        // m_playSound and is therefore destroyed after it.
        m_playSound->SetFormat(record);
    }
    m_nPlayFormat = format;
}

bool CSoundMgr::StartPlayback(int outputDevice, int format) {
    // Only the format is compared: asking for another device with the same format does not move
    // running playback.
    if (IsPlaying() && format == m_nPlayFormat.load()) {
        return true;
    }
    if (const plat::WAVEFORMATEX* record = m_formats.PcmRecord(format)) {
        if (!m_playSound->TestDevice(static_cast<uint32_t>(outputDevice), record)) {
            // A refusal leaves the format and the playing state as they were.
            return false;
        }
    }
    SetPlayFormat(outputDevice, format);
    {
        std::lock_guard lock(m_playLock);
        m_bPlaying = true;
    }
    // Blocks the caller (often the user-interface thread) while the device opens.
    Sleep(kOpenWaitMs);
    return true;
}

void CSoundMgr::StopPlayback() {
    {
        std::lock_guard lock(m_playLock);
        // Checking and clearing the flag under one lock lets a second call return without posting
        // again. The flag goes down before the queue is emptied, so OnPlaybackDrained no longer
        // asks the view for sound.
        if (!m_bPlaying) {
            return;
        }
        m_bPlaying = false;
    }
    m_playSound->PostThreadMessage(WTM_PLAYRESET);
    m_playSound->ClearQueue();
    m_playSound->PostThreadMessage(WTM_PLAYCLOSE);
}

void CSoundMgr::PlaySoundBlock(const uint8_t* data, int length, int format) {
    if (!IsPlaying()) {
        return;
    }
    // The device has to be reopened for another format. StopPlayback clears m_bPlaying, so
    // StartPlayback goes through its full set-up, including the 500 ms wait on this thread.
    if (format != m_nPlayFormat.load()) {
        FlushPlayback();
        StopPlayback();
        std::shared_ptr<ISoundMgrView> view = View();
        StartPlayback(view ? view->GetSoundOutputDevice() : -1, format);
    }
    // Queued even when the restart failed: the closed device drops it.
    m_bFlushing = false;
    m_playSound->QueueBlock(data, length);
}

void CSoundMgr::FlushPlayback() {
    {
        std::lock_guard lock(m_playLock);
        // Holds until PlaySoundBlock or NotifyWhenPlayed clears it; up to then OnPlaybackDrained
        // does not ask the view for more.
        m_bFlushing = true;
    }
    m_playSound->PostThreadMessage(WTM_PLAYRESET);
    m_playSound->ClearQueue();
}

void CSoundMgr::ResetPlayback() {
    m_playSound->ClearQueue();
    m_playSound->Reset();
}

void CSoundMgr::NotifyWhenPlayed(int ms) {
    if (!IsPlaying()) {
        return;
    }
    m_bFlushing = false;
    // WPARAM is unsigned, so a negative wait would turn into a huge one; -20 is posted as 0.
    m_playSound->PostThreadMessage(WTM_PLAYWAIT, static_cast<plat::WPARAM>(std::max(ms, 0)));
}

int CSoundMgr::GetQueuedBlockCount() const {
    return m_playSound->GetQueuedCount();
}

bool CSoundMgr::IsPlaying() const {
    std::lock_guard lock(m_playLock);
    return m_bPlaying;
}

// Handles two separate matters on the playback thread: the end of a test, then the request for
// more sound. Each decision is made under its own lock and acted on after that lock is released.
void CSoundMgr::OnPlaybackDrained() {
    plat::TargetId notify = plat::kNoTarget;
    bool testEnded = false;
    {
        // Only the test's own playback ends it: other sound draining while the
        // test records must not cut it short.
        std::lock_guard lock(m_testLock);
        if (m_bTestMode.load() && m_bTestPlaying) {
            m_bTestMode = false;
            m_bTestPlaying = false;
            notify = m_testNotify;
            testEnded = true;
        }
    }
    if (testEnded) {
        m_testWatch.Disarm();
        m_playSound->PostThreadMessage(WTM_PLAYCLOSE);
        plat::PostMessage(notify, WTM_SOUNDTESTDONE);
    }
    bool feed = false;
    {
        std::lock_guard lock(m_playLock);
        // A test's playback does not set m_bPlaying, so when it drains the view is asked for sound
        // only if ordinary playback is on as well.
        feed = m_bPlaying && !m_bFlushing.load();
    }
    if (feed) {
        if (std::shared_ptr<ISoundMgrView> view = View()) {
            view->FeedPlaybackSound();
        }
    }
}

int CSoundMgr::StartSoundTest(plat::TargetId notify, int inputDevice, int outputDevice, int /*seconds*/,
                              int channel, int inputVolume) {
    // Old recordings go first, so that a test which cannot write its file finds no Test.wav to
    // play, rather than the one from the previous test.
    RemoveSoundFiles({"Test.snd", "Test.wav", "Test8.wav", "Test16.wav"});
    {
        std::lock_guard lock(m_testLock);
        m_testFile.Close();
        m_bTestFileOpen = false;
        m_bTestPlaying = false;
        m_testNotify = notify;
        m_nTestOutputDevice = outputDevice;
        m_nTestBlocks = 0;
        m_bTestMode = true;
        // Armed before any block arrives, so a device that sends nothing still lets the test end.
        m_testWatch.Arm(m_options.testTimeoutMs);
    }
    // The channel opens after the test state is set, since the first block may arrive on the
    // capture thread at once.
    m_grabber.CloseAllChannels();
    m_grabber.OpenChannel(inputDevice, channel, inputVolume);
    m_playSound->SetDevice(static_cast<uint32_t>(outputDevice));
    return 0;
}

// Runs on the capture thread. The fifth block goes on to play the file from here, so that call
// also contains the 1000 ms wait of PlaySoundFile.
void CSoundMgr::OnTestAudio(int format, const uint8_t* data, int length) {
    std::string path = SoundFilePath("Test.wav");
    plat::TargetId notify = plat::kNoTarget;
    int outputDevice = -1;
    {
        std::lock_guard lock(m_testLock);
        // The count stays at 5 until the next StartSoundTest, so blocks that arrive during the
        // playback are dropped. The fifth block itself enters with a count of 4.
        if (!m_bTestMode.load() || m_nTestBlocks >= kTestBlocks) {
            return;
        }
        ++m_nTestBlocks;
        // Each block restarts the timeout, so it limits the gap between blocks and not the length
        // of the whole test.
        m_testWatch.Arm(m_options.testTimeoutMs);
        if (!m_bTestFileOpen) {
            // The first block that has a PCM record sets the file's format. Blocks are counted
            // even when no file could be opened, so the test still reaches its end.
            if (const plat::WAVEFORMATEX* record = m_formats.PcmRecord(format)) {
                std::error_code ec;
                std::filesystem::create_directories(plat::AppDataFolder(), ec);
                m_bTestFileOpen = m_testFile.Open(path, record, WAVEFILE_WRITE) == S_OK;
            }
        }
        if (m_bTestFileOpen && data != nullptr && length > 0) {
            uint32_t wrote = 0;
            // A failed write only loses sound from the test.
            m_testFile.Write(static_cast<uint32_t>(length), data, &wrote);
        }
        if (m_nTestBlocks < kTestBlocks) {
            return;
        }
        m_testFile.Close();
        m_bTestFileOpen = false;
        notify = m_testNotify;
        outputDevice = m_nTestOutputDevice;
    }
    // The test plays on the device chosen for it.
    SetPlayFormat(outputDevice, format);
    // Posted before anything is queued, so the window hears of the start before WTM_SOUNDTESTDONE.
    plat::PostMessage(notify, WTM_SOUNDTESTPLAY);
    if (!PlayTestFile(path)) {
        AbandonSoundTest();
    }
}

int CSoundMgr::PlayTestSound(plat::TargetId notify, int outputDevice) {
    {
        std::lock_guard lock(m_testLock);
        m_bTestMode = true;
        m_bTestPlaying = false;
        m_testNotify = notify;
        m_nTestOutputDevice = outputDevice;
    }
    m_playSound->SetDevice(static_cast<uint32_t>(outputDevice));
    m_playSound->SetFormat(&m_formats.Pcm8());
    if (PlayTestFile(TestSoundPath())) {
        return 0;
    }
    // The caller shows the failure itself: no end-of-test message.
    LeaveSoundTest();
    return 3;
}

bool CSoundMgr::PlayTestFile(const std::string& fileName) {
    {
        std::lock_guard lock(m_testLock);
        // The watch may have ended the test in the meantime; nothing is queued then.
        if (!m_bTestMode.load()) {
            return false;
        }
        // Marked before queueing: the device may drain the block at once.
        m_bTestPlaying = true;
        m_testWatch.Arm(m_options.testTimeoutMs);
    }
    return PlaySoundFile(fileName);
}

bool CSoundMgr::PlaySoundFile(const std::string& fileName) {
    std::optional<std::vector<uint8_t>> data = CWaveFile::LoadData(fileName);
    // When LoadData yields nothing, the whole file is taken as samples, headers included if it has
    // them. The limit of 64 MiB, 67108864 bytes, fits the int length passed to QueueBlock.
    if (!data) {
        std::vector<uint8_t> raw;
        if (!plat::ReadFileBytes(fileName, plat::File::modeRead, kMaxRawSoundBytes, raw)) {
            return false;
        }
        data = std::move(raw);
    }
    // Blocks the caller while the thread opens the device with the format it was given.
    Sleep(kFileOpenWaitMs);
    m_playSound->QueueBlock(data->data(), static_cast<int>(data->size()));
    return true;
}

// The check and the clearing share one lock. If a timeout and a drained queue meet, only one of
// them finds the test still running, so the window gets a single WTM_SOUNDTESTDONE.
bool CSoundMgr::LeaveSoundTest() {
    {
        std::lock_guard lock(m_testLock);
        if (!m_bTestMode.load()) {
            return false;
        }
        m_bTestMode = false;
        m_bTestPlaying = false;
        m_testFile.Close();
        m_bTestFileOpen = false;
    }
    m_testWatch.Disarm();
    return true;
}

void CSoundMgr::AbandonSoundTest() {
    // Read first, because a test started after LeaveSoundTest would overwrite m_testNotify.
    plat::TargetId notify = TestNotifyTarget();
    if (LeaveSoundTest()) {
        m_playSound->PostThreadMessage(WTM_PLAYCLOSE);
        plat::PostMessage(notify, WTM_SOUNDTESTDONE);
    }
}

plat::TargetId CSoundMgr::TestNotifyTarget() {
    std::lock_guard lock(m_testLock);
    return m_testNotify;
}
