/*
 * Turns requests from other threads into work on one thread: a request fills a single pending
 * slot, a signal wakes ThreadProc, and ProcNewCommand copies the slot and runs the matching
 * handler. Between requests the loop polls; while playing, a poll shows a block and returns how
 * long to wait before the next step. Handlers and polls share the play state, speed, clock offset
 * and resync flag, so both run under the state lock. Switching readers takes that lock too and
 * then posts a go-to-time, which finds a position in the new reader.
 */
#include "client/playback/Player.h"

#include "client/audio/SoundMgr.h"
#include "client/core/LogFile.h"
#include "client/playback/RecExtract.h"
#include "client/recording/RecManager.h"
#include "platform/messages/MessageTarget.h"

#include <exception>

namespace {

// The worker never waits longer than this, so that a gap in the recordings
// shows its time running on second by second.
constexpr int64_t kMaxWait = kSpanSecond;
constexpr int64_t kPausedPoll = 250 * kSpanMs;

} // namespace

// m_manager is chosen from m_services, so m_services must stay declared before it in the class:
// members are initialised in declaration order, not in the order written here.
CPlayer::CPlayer(Services services)
    : m_services(std::move(services)),
      m_manager(m_services.manager ? *m_services.manager : GetRecManager()),
      m_signals(m_services.clock) {
    // Until a block with a time is shown, the play time is the local time at construction.
    m_playTime = plat::GetLocalTime();
    m_savedTime = m_playTime;
    m_pAllReader = std::make_shared<CRecExtract>(nullptr, m_manager);
    m_pCurrent = m_pAllReader;
    if (m_services.sound) {
        const int device = m_services.view ? m_services.view->GetSoundOutputDevice() : -1;
        const int format = m_services.view ? m_services.view->GetPlaybackSoundFormat() : SOUND_FORMAT_PCM8;
        m_services.sound->StartPlayback(device, format);
    }
    // Started last, because the thread uses the readers and services set up above.
    m_worker.Start([this] { ThreadProc(); });
}

CPlayer::~CPlayer() {
    // The worker must be gone before the members it uses are destroyed. It drops the readers on
    // its way out, so a FeedSound call that comes between the join and StopPlayback finds no
    // reader and returns.
    m_signals.SetStop();
    m_worker.Join();
    if (m_services.sound) {
        m_services.sound->StopPlayback();
    }
}

// --- Commands ---

void CPlayer::PostCommand(int command, const plat::SYSTEMTIME* time, int speed) {
    {
        std::lock_guard guard(m_commandLock);
        m_nPendingCommand = command;
        m_pendingTime = time ? *time : plat::SYSTEMTIME{};
        m_nPendingSpeed = speed;
    }
    // Signalled after the slot is filled, so the woken worker finds the complete request, and
    // outside the lock, so it need not wait for this thread to release it.
    m_signals.SetCommand();
}

void CPlayer::Play(int speed) {
    PostCommand(kPlay, nullptr, speed);
}

void CPlayer::Pause() {
    PostCommand(kPause, nullptr, 0);
}

void CPlayer::GoToTime(const plat::SYSTEMTIME* time, bool pause) {
    {
        std::lock_guard guard(m_commandLock);
        m_bPauseOnGoTo = pause;
    }
    PostCommand(kGoToTime, time, 0);
}

void CPlayer::GoToTimeOrStart(const plat::SYSTEMTIME* time) {
    plat::SYSTEMTIME t{};
    if (time) {
        t = *time;
    } else if (std::shared_ptr<CRecExtract> reader = GetCurrentReader()) {
        reader->GetStartTime(t); // no recording: all zero, which finds nothing
    }
    GoToTime(&t, false);
}

void CPlayer::NextRecording() {
    PostCommand(kNextRecording, nullptr, 0);
}

void CPlayer::PrevRecording() {
    PostCommand(kPrevRecording, nullptr, 0);
}

void CPlayer::StepForward() {
    PostCommand(kStepForward, nullptr, 0);
}

void CPlayer::StepBack() {
    PostCommand(kStepBack, nullptr, 0);
}

// --- Single-recording mode ---

void CPlayer::SetRecording(CRecording* recording) {
    {
        // The state lock keeps the switch out of the middle of a command or a poll. The share lock
        // inside it covers just the pointer that the sound thread copies.
        std::lock_guard state(m_stateLock);
        auto single = std::make_shared<CRecExtract>(recording, m_manager);
        {
            std::lock_guard share(m_shareLock);
            m_pCurrent = single;
        }
        // The reader made before goes here, or with the sound thread's last copy.
        m_pSingleReader = std::move(single);
        std::lock_guard time(m_timeLock);
        m_savedTime = m_playTime;
    }
    // Posted with the locks released. The start time comes from the reader installed above, so the
    // switch has to come first.
    GoToTimeOrStart(nullptr);
}

void CPlayer::RestoreAllRecordings() {
    plat::SYSTEMTIME saved{};
    {
        std::lock_guard state(m_stateLock);
        {
            std::lock_guard share(m_shareLock);
            // Switched before the go-to-time is posted, because the saved time is to be searched
            // for in the whole store and not in the single recording.
            m_pCurrent = m_pAllReader;
        }
        m_pSingleReader.reset();
        SetCaptions(*m_pAllReader);
        std::lock_guard time(m_timeLock);
        saved = m_savedTime;
    }
    GoToTime(&saved, true);
}

// Acts when what was removed is on screen: with recording 7 and file 3 shown, the removal of (7,
// 0) or (7, 3) steps on, while (7, 4) does nothing. Recording id 0 is ignored, so it cannot match
// a position that has no recording. The step is asked of the view, not run here.
void CPlayer::OnRecordingRemoved(uint64_t recordingId, uint64_t fileId) {
    CPlayPosition shown = GetPosition();
    if (shown.GetRecordingId() != recordingId || recordingId == 0) {
        return;
    }
    if ((fileId == 0 || fileId == shown.GetFileId()) && m_services.view) {
        m_services.view->StepForwardCommand();
    }
}

// --- Read by others ---

plat::SYSTEMTIME CPlayer::GetPlayTime() {
    std::lock_guard guard(m_timeLock);
    return m_playTime;
}

CPlayPosition CPlayer::GetPosition() {
    std::lock_guard guard(m_shareLock);
    return m_position;
}

std::shared_ptr<CRecExtract> CPlayer::GetCurrentReader() {
    std::lock_guard guard(m_shareLock);
    return m_pCurrent;
}

// --- Worker ---

void CPlayer::ThreadProc() {
    CLogFile& log = m_services.log ? *m_services.log : g_ExceptionsLog;
    int64_t nextWait = 0;
    int64_t timeLeft = 0;
    for (;;) {
        const CEngineSignals::Wake wake = m_signals.Wait(nextWait);
        if (wake == CEngineSignals::Wake::Stop) {
            break;
        }
        if (wake == CEngineSignals::Wake::Command) {
            std::lock_guard state(m_stateLock);
            try {
                ProcNewCommand();
            } catch (const std::exception& e) {
                log.WriteEx(CLogFile::kPrefixAll, "Exception in ProcNewCommand() called from CPlayer::ThreadProc() - %s\n",
                            e.what());
            }
            // A command cuts short whatever wait was running: the next wait has zero length and,
            // unless another signal comes, is followed by a poll.
            nextWait = timeLeft = 0;
            continue;
        }
        // Zero means that the wait just ended was the last part, so a new step is due. Otherwise
        // one slice of a longer wait has passed.
        if (timeLeft == 0) {
            std::lock_guard state(m_stateLock);
            try {
                timeLeft = PollPlayer();
            } catch (const std::exception& e) {
                log.WriteEx(CLogFile::kPrefixAll, "Exception in PollPlayer() called from CPlayer::ThreadProc() - %s\n",
                            e.what());
            }
        } else {
            // A long wait for the next block: the shown time runs on meanwhile.
            {
                std::lock_guard time(m_timeLock);
                uint64_t key = 0;
                // The second is added on the file-time scale, so that it carries into minutes,
                // hours and dates. It equals kMaxWait, the slice just waited; changing one without
                // the other would make the shown time drift.
                if (plat::SystemTimeToFileTime(m_playTime, key)) {
                    plat::FileTimeToSystemTime(key + kSpanSecond, m_playTime);
                }
            }
            PostPlayTime();
        }
        // A wait of 3.5 s is cut into slices of 1, 1, 1 and 0.5 s. The shown time moves on after
        // the first three, and the poll follows the last.
        if (timeLeft <= kMaxWait) {
            nextWait = timeLeft;
            timeLeft = 0;
        } else {
            nextWait = kMaxWait;
            timeLeft -= kMaxWait;
        }
    }
    std::lock_guard state(m_stateLock);
    {
        std::lock_guard share(m_shareLock);
        // m_pCurrent shares ownership with one of the two readers below, so it is cleared along
        // with them. A copy that the sound thread still holds keeps its reader alive until that
        // call ends.
        m_pCurrent.reset();
    }
    m_pSingleReader.reset();
    m_pAllReader.reset();
}

void CPlayer::PostPlayTime() {
    if (m_services.view) {
        plat::PostMessage(m_services.view->GetPlaybackDialog(), WTM_PLAYTIME);
    }
}

void CPlayer::ProcNewCommand() {
    {
        // Copied in one go, so that command, time and speed belong together. The handlers then
        // read the taken copies without this lock.
        std::lock_guard guard(m_commandLock);
        m_nTakenCommand = m_nPendingCommand;
        m_takenTime = m_pendingTime;
        m_nTakenSpeed = m_nPendingSpeed;
    }
    switch (m_nTakenCommand) {
    case kPlay:
        OnPlay();
        break;
    case kPause:
        OnPause();
        break;
    case kGoToTime:
        OnGoToTime();
        break;
    case kNextRecording:
        OnNeighbourRecording(true);
        break;
    case kPrevRecording:
        OnNeighbourRecording(false);
        break;
    case kStepForward:
        OnStep(false);
        break;
    case kStepBack:
        OnStep(true);
        break;
    default:
        break;
    }
}

int64_t CPlayer::PollPlayer() {
    switch (m_nState.load()) {
    case kPlaying:
        return StepPlayback(false);
    case kPaused:
        return kPausedPoll;
    default:
        return 0;
    }
}

void CPlayer::FlushSound() {
    if (m_services.sound) {
        m_services.sound->FlushPlayback();
    }
}

void CPlayer::OnPlay() {
    m_nState = kPlaying;
    m_nSpeed = m_nTakenSpeed;
    m_nClockOffset = 0;
    // The flag makes PlayBloc show the block again although it is the current one, and tie its
    // time to the clock afresh. Otherwise the time spent paused would count as delay and blocks
    // would be skipped.
    m_bResync = true;
    PlayBloc(GetPosition(), 0);
    // Recorded sound goes with real-time play alone; a fast mode flushes what is queued.
    if (m_nSpeed.load() == 0) {
        FeedSound();
    } else {
        FlushSound();
    }
}

void CPlayer::OnPause() {
    m_nState = kPaused;
    m_nSpeed = 0;
    FlushSound();
}

void CPlayer::OnGoToTime() {
    bool pause = false;
    {
        std::lock_guard guard(m_commandLock);
        pause = m_bPauseOnGoTo;
    }
    // Pausing comes before the search, so it takes effect even when no block is found for the
    // time; the block on screen then stays.
    if (pause) {
        OnPause();
    }
    std::shared_ptr<CRecExtract> reader = GetCurrentReader();
    CPlayPosition found;
    if (!reader || !reader->FindPosition(m_takenTime, found)) {
        return;
    }
    FlushSound();
    m_nClockOffset = 0;
    m_bResync = true;
    PlayBloc(found, 0);
    if (m_nState.load() == kPlaying && m_nSpeed.load() == 0) {
        FeedSound();
    }
}

void CPlayer::OnNeighbourRecording(bool next) {
    OnPause();
    std::shared_ptr<CRecExtract> reader = GetCurrentReader();
    if (!reader) {
        return;
    }
    CPlayPosition at;
    bool found = false;
    {
        // Held over the lookup and the walk together, since recording is a raw pointer and the two
        // reader calls take no lock themselves. When the shown recording is gone, next starts from
        // the store's first recording and previous has nothing to start from.
        std::lock_guard manager(m_manager.GetLock());
        const CPlayPosition shown = GetPosition();
        // The shown recording is followed only while the manager still holds it.
        CRecording* recording = m_manager.FindRecordingById(shown.GetRecordingId());
        found = next ? reader->GetNextRecordingPosition(at, recording)
                     : reader->GetPrevRecordingPosition(at, recording);
    }
    if (found) {
        PlayBloc(at, 0);
    }
}

void CPlayer::OnStep(bool backward) {
    // Pausing sets the speed to 0, so StepPlayback moves by one block whatever fast mode was
    // running, and passes over no late ones.
    OnPause();
    StepPlayback(backward);
}

void CPlayer::SetCaptions(CRecExtract& reader) {
    if (!m_services.view) {
        return;
    }
    const int windows = m_services.view->GetCameraWindowCount();
    for (int i = 0; i < windows; ++i) {
        if (m_services.view->GetPlaybackPicture(i)) {
            // No name when the reader has no whole file yet (an empty store,
            // files without blocks) or the window is past the stored channels.
            const char* name = reader.GetCameraName(i);
            m_services.view->SetCameraCaption(i, name != nullptr ? name : std::string());
        }
    }
}
