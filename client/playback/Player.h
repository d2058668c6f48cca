#pragma once

#include "client/playback/EngineSignals.h"
#include "client/playback/PlayPosition.h"
#include "client/playback/PlayerServices.h"
#include "client/recording/RecFileFormat.h"
#include "platform/sync/Thread.h"
#include "platform/time/SystemTime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class CLogFile;
class CRecExtract;
class CRecManager;
class CRecording;
class CSoundMgr;

// The engine of local playback: a worker that carries out the playback
// dialog's commands one at a time, shows blocks of the recordings in the
// camera windows, paces normal-speed play against a monotonic clock, runs the
// fast modes and keeps recorded sound going through the sound manager.
//
// Locks, in this order when more than one is held: the state lock (worker
// while it runs a command or a poll; the reader switches), the time lock (play
// time), the share lock (current reader, position, sound state; a leaf taken
// for copies only). The command lock guards only the pending command. The
// sound thread (FeedSound) and the manager thread (OnRecordingRemoved) take
// only the share lock.
class CPlayer {
public:
    enum Command { kPlay = 0, kPause = 1, kGoToTime = 2, kNextRecording = 3, kPrevRecording = 4,
                   kStepForward = 5, kStepBack = 6 };
    enum State { kPlaying = 0, kPaused = 1 };

    struct Services {
        CRecManager* manager = nullptr; // null: the program's one
        std::shared_ptr<IPlayerView> view;
        CSoundMgr* sound = nullptr; // null: no recorded sound
        std::shared_ptr<IPlayerClock> clock; // null: the steady clock
        CLogFile* log = nullptr; // null: the exceptions log
    };

    // Paused at no position; starts sound playback and the worker.
    explicit CPlayer(Services services);
    // Ends the worker (it ends at its next wait), then stops sound playback.
    virtual ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Commands: the newest one replaces one the worker has not taken yet.
    // speed 0 is real time; N moves N blocks per step, negative backwards.
    void Play(int speed);
    void Pause();
    void GoToTime(const plat::SYSTEMTIME* time, bool pause);
    // To the time, or to the start of what the reader holds; never pauses.
    void GoToTimeOrStart(const plat::SYSTEMTIME* time);
    void NextRecording();
    void PrevRecording();
    void StepForward();
    void StepBack();

    // Plays only that recording, from its start; the play time is kept for
    // RestoreAllRecordings, which returns to it paused.
    void SetRecording(CRecording* recording);
    void RestoreAllRecordings();

    // Manager thread: a recording (fileId 0) or one of its files went.
    void OnRecordingRemoved(uint64_t recordingId, uint64_t fileId);

    // Sound thread (and worker): queues the sound channel's sound at the shown block.
    void FeedSound();

    // The dialog: reads the play time, then answers WTM_PLAYTIME with SetFrameShown.
    plat::SYSTEMTIME GetPlayTime();
    void SetFrameShown() { m_signals.SetFrameShown(); }
    void SetSoundChannel(int channel) { m_nSoundChannel = channel; }
    int GetState() const { return m_nState.load(); }
    int GetSpeed() const { return m_nSpeed.load(); }
    CPlayPosition GetPosition();
    // The reader every operation uses now (the navigator asks it for periods).
    std::shared_ptr<CRecExtract> GetCurrentReader();

private:
    void ThreadProc();
    void ProcNewCommand();
    int64_t PollPlayer();
    void OnPlay();
    void OnPause();
    void OnGoToTime();
    void OnNeighbourRecording(bool next);
    void OnStep(bool backward);
    void PostCommand(int command, const plat::SYSTEMTIME* time, int speed);
    void FlushSound();
    void SetCaptions(CRecExtract& reader);
    void PostPlayTime();

    // Showing blocks and pacing (worker, state lock held).
    void PlayBloc(const CPlayPosition& position, int64_t correction);
    // same: the window's frame is the one shown already.
    void ShowChannel(CRecExtract& reader, int window, const CPlayPosition& position, bool same);
    // Whether the frames of the block at position are those of the shown block.
    bool IsSameFrame(CRecExtract& reader, int channel, const CPlayPosition& position,
                     const tagRECTABLEENTRY540* entry);
    int64_t StepPlayback(bool backward);
    // A position that a rescan of the store made stale is found again by the
    // shown block's time.
    void RefindAfterRescan(CRecExtract& reader, CPlayPosition& q);

    Services m_services;
    CRecManager& m_manager;
    CEngineSignals m_signals;
    plat::Thread m_worker;

    std::mutex m_commandLock;
    int m_nPendingCommand = -1;
    plat::SYSTEMTIME m_pendingTime{};
    int m_nPendingSpeed = 0;
    bool m_bPauseOnGoTo = false;
    int m_nTakenCommand = -1;
    plat::SYSTEMTIME m_takenTime{};
    int m_nTakenSpeed = 0;

    std::mutex m_stateLock;
    std::atomic<int> m_nState{kPaused};
    std::atomic<int> m_nSpeed{0};
    std::shared_ptr<CRecExtract> m_pAllReader;
    std::shared_ptr<CRecExtract> m_pSingleReader;
    int64_t m_nClockOffset = 0;
    bool m_bResync = true;
    // The entry of the shown block: one read per block answers for every channel.
    std::optional<tagRECTABLEENTRY540> m_shownEntry;

    std::mutex m_timeLock;
    plat::SYSTEMTIME m_playTime{};
    plat::SYSTEMTIME m_savedTime{};

    std::mutex m_shareLock;
    std::shared_ptr<CRecExtract> m_pCurrent;
    CPlayPosition m_position;
    plat::SYSTEMTIME m_soundTime{};
    int m_nLastSoundRate = -1;
    int m_nLastSoundBits = -1;

    std::atomic<int> m_nSoundChannel{0};
};
