#pragma once

#include "platform/time/SystemTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The remote playback dialog as the host sessions feed it. Each call names
// the calling session by its client id; the dialog takes only its own
// session's calls.
class IRemotePlaybackDlg {
public:
    virtual ~IRemotePlaybackDlg() = default;
    virtual void SetCurrentCamera(uint64_t clientId, int window) = 0;
    virtual void OnPlayFrame(uint64_t clientId, bool present, const plat::SYSTEMTIME& time, int window) = 0;
    virtual void SetCameraName(uint64_t clientId, int camera, const std::string& title) = 0;
    // 0 paused, 1 playing, 2 fast forward, 3 fast rewind.
    virtual void SetPlayState(uint64_t clientId, int state) = 0;
    // The host refused a time; the dialog takes the 16-byte time block.
    virtual void PostPlayCommand(uint64_t clientId, std::array<uint8_t, 16> time) = 0;
};

// The host archive wizard as the host sessions feed it.
class IHostRecWizard {
public:
    virtual ~IHostRecWizard() = default;
    virtual void SetGenerateProgress(int percent) = 0;
    virtual void SetGenerateStatus(const std::string& text) = 0;
    virtual void SetArchiveSize(uint32_t size) = 0;
    virtual void OnArchiveError(int result) = 0;
    virtual void OnArchiveReady(uint32_t bytesPerSecond) = 0;
    // A block of the archive at a byte offset, from the session clientId. The
    // wizard takes it on the calling worker: once it has taken the block, and
    // before it writes it, it calls askNext with the offset of the block to
    // ask for next, so the host sends that block while this one is written.
    // It calls askNext not at all when the block was not taken, ended the
    // archive or could not be stored (the wizard then tells the operator on
    // its own thread). askNext runs before the session lets go of the
    // wizard's lock, so a wizard that is let go of has no request sent for it
    // afterwards.
    virtual void OnArchiveData(uint64_t clientId, uint32_t offset, std::span<const uint8_t> block,
                               const std::function<void(uint32_t)>& askNext) = 0;
};

// What a host sent about its settings, rights and outputs, as the main view
// keeps its copies of them outside group mode.
struct HostSettingsCopy {
    uint8_t item2 = 0;
    uint8_t item3 = 0;
    uint8_t controlRight = 0;          // 313
    uint8_t operatorAudioAccepted = 0; // 318
};
struct AccessSettingsCopy {
    uint8_t item4 = 0, item5 = 0, item6 = 0, item279 = 0, item293 = 0, item309 = 0, item314 = 0, item316 = 0;
};

// The windows that own what hosts send beyond the live pictures: the camera
// windows' alarms, the main view's copies and audio, the status window's PTZ
// queue, the remote playback dialog and the archive wizard. The main view
// installs one for the whole run; tests a double. Called on session workers
// with the session lock held, so nothing here may wait for a session.
class ISessionOwners {
public:
    virtual ~ISessionOwners() = default;

    // Kinds 1 motion, 2 no signal, 3 dry contact, 4 IP camera event.
    virtual void OnAlarm(int window, int kind) = 0;
    virtual void SetViewHostSettings(const HostSettingsCopy& values) = 0;
    virtual void SetViewAccessSettings(const AccessSettingsCopy& values) = 0;
    virtual void SetViewOutput(int output, uint8_t state, const std::string& name, uint8_t flag) = 0;
    virtual void QueuePTZCommand(int32_t ptzCode, int32_t hostCamera, const std::string& text) = 0;
    virtual void OnAudioReceived(std::vector<uint8_t> block, uint32_t format) = 0;

    // Runs `use` with the open dialog (or wizard) while holding the lock that
    // guards it; false, and `use` not run, when it is closed or closing.
    virtual bool WithRemotePlayback(const std::function<void(IRemotePlaybackDlg&)>& use) = 0;
    virtual bool WithArchiveWizard(const std::function<void(IHostRecWizard&)>& use) = 0;
};

void SetSessionOwners(std::shared_ptr<ISessionOwners> owners);
std::shared_ptr<ISessionOwners> GetSessionOwners();
