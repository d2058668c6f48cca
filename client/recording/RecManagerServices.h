#pragma once

#include "platform/messages/Message.h"
#include "platform/time/SystemTime.h"

#include <cstdint>
#include <string>

// Thread messages of the recording manager thread.
inline constexpr plat::UINT WTM_RECSCAN = 0x530;
inline constexpr plat::UINT WTM_RECSTART = 0x531;
inline constexpr plat::UINT WTM_RECSTOP = 0x532;
inline constexpr plat::UINT WTM_RECFRAME = 0x535;
inline constexpr plat::UINT WTM_RECQUIT = 0x536;
// wParam: recording id; WTM_RECREMOVED lParam: file id, 0 for the whole recording.
inline constexpr plat::UINT WTM_RECCHANGED = 0x537;
inline constexpr plat::UINT WTM_RECREMOVED = 0x538;
// The recording settings wizard finished: take the settings handed over
// through CRecManager::ChangeSettings and store them.
inline constexpr plat::UINT WTM_RECSETTINGS = 0x539;
// To the application thread.
inline constexpr plat::UINT WTM_RECSCANNING = 0x52F;
inline constexpr plat::UINT WTM_RECSTARTED = 0x533;
inline constexpr plat::UINT WTM_RECSTOPPED = 0x534;
// Codes of WTM_RECSTOPPED: 0 stopped, 1 was not recording, 2 start failed,
// 3 no camera, and a recording stopped by a write error (a full disk), whose
// lParam is the OS error number.
inline constexpr plat::WPARAM kRecStoppedWriteError = 4;

// String ids the manager shows.
inline constexpr int IDS_REC_CANNOT_DELETE = 320;

// The recorder as the manager drives it (built on the manager's lock).
class IRecorder {
public:
    virtual ~IRecorder() = default;
    virtual bool IsRecording() const = 0;
    // The recording being written (0 when none) and its folder (empty when none).
    virtual uint64_t GetCurrentRecordingId() const = 0;
    virtual std::string GetCurrentFolder() const = 0;
    virtual void StartRecording(plat::WPARAM wParam, plat::LPARAM cookie) = 0;
    // Closes the current file completely before it returns.
    virtual void StopRecording(bool silent, plat::LPARAM cookie) = 0;
    virtual void OnFrame(int cameraIndex, bool force) = 0;
    virtual void ReleaseEncoders() = 0;
    // From the sound manager's capture thread, without the manager's lock:
    // queues a copy of one block of captured sound while recording runs.
    virtual void AddSoundBlock(uint32_t channel, const uint8_t* bytes, int32_t length,
                               const plat::SYSTEMTIME* time) = 0;
    // Any thread: the running recording takes captured sound.
    virtual bool IsRecordingSound() const { return false; }
};

// A reader of recordings (owned by the player, export or search).
class IRecReader {
public:
    virtual ~IRecReader() = default;
    // Closes what it holds of that recording (fileId 0) or of that one file.
    virtual void CloseIfOpen(uint64_t recordingId, uint64_t fileId) = 0;
    // The list of recordings was rebuilt: every position it holds is stale.
    virtual void Invalidate() = 0;
};

// What the manager shows: message boxes and the drive status bar.
class IRecManagerUi {
public:
    virtual ~IRecManagerUi() = default;
    virtual void ShowMessage(int stringId) = 0;
    virtual void SetRecordingState(bool overwriting) = 0;
    virtual void SetDriveSpace(char letter, double usableGB, double usableTotalGB) = 0;
    virtual void SetUsageBars(double usedGB, double usedTotalGB) = 0;
    virtual void SetStartTime(const plat::SYSTEMTIME& oldest) = 0;
};

// The playback dialog's notices, run on the manager thread; the receiver
// decides whether local playback is on.
class IRecPlaybackSink {
public:
    virtual ~IRecPlaybackSink() = default;
    virtual void OnRecordingChanged(uint64_t recordingId) = 0;
    virtual void OnRecordingRemoved(uint64_t recordingId, uint64_t fileId) = 0;
};
