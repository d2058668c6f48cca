#pragma once

#include "client/video/PlaybackPicture.h"
#include "platform/messages/Message.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Local playback's window messages.
inline constexpr plat::UINT WTM_PLAYTIME = 0x512;  // to the playback dialog: the play time changed
// From the playback dialog to the main window when the shown play time
// changed: wParam the address of the dialog's current time (valid while the
// dialog exists; the main windows only take note of it), lParam 0.
inline constexpr plat::UINT WTM_PLAYBACKTIME = 0x566;

// What the player needs of the main view, its camera windows and the playback
// dialog. Called on the player's worker thread (and on the sound thread where
// said); anything that touches a widget must be posted by the implementation.
class IPlayerView {
public:
    virtual ~IPlayerView() = default;

    // Camera windows in use; window i shows channel i.
    virtual int GetCameraWindowCount() const = 0;
    // The window's playback picture (null: no such window).
    virtual std::shared_ptr<CPlaybackPicture> GetPlaybackPicture(int window) = 0;
    // Repaints the window with its background erased.
    virtual void InvalidateCameraWindow(int window) = 0;
    virtual void SetCameraCaption(int window, const std::string& caption) = 0;
    // 0 the view's own layout, 1 single camera, 2 quad.
    virtual int GetLayoutMode() const = 0;
    virtual bool IsFullScreenDisplay() const = 0;
    // Runs action under the view's playback-mode lock when the view is in
    // playback mode; the dialog cannot go away meanwhile.
    virtual void InPlaybackMode(const std::function<void()>& action) = 0;
    // The playback dialog (kNoTarget when there is none).
    virtual plat::TargetId GetPlaybackDialog() const = 0;
    // The dialog's end-of-recordings handler: it pauses the dialog and the player.
    virtual void OnEndOfRecordings() = 0;
    // The dialog's step-forward command (manager thread).
    virtual void StepForwardCommand() = 0;
    // The "Sound Device Out" device (-1: the default one) and the view's
    // playback sound format.
    virtual int GetSoundOutputDevice() const = 0;
    virtual int GetPlaybackSoundFormat() const = 0;
};

// Time as the engines pace by: a monotonic clock in 100-ns units and the waits
// measured against it. Tests give a clock that moves only when told, so that
// playback of a minute takes no minute.
class IPlayerClock {
public:
    virtual ~IPlayerClock() = default;
    virtual int64_t Now() = 0;
    // With lock held: waits on cv until ready() or span (100-ns units) passed.
    virtual void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t span,
                         const std::function<bool()>& ready) = 0;
};

// The steady clock of the machine.
std::shared_ptr<IPlayerClock> MakeSteadyPlayerClock();

// 100-ns spans.
inline constexpr int64_t kSpanMs = 10000;
inline constexpr int64_t kSpanSecond = 10000000;
