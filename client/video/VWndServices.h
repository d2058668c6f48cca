#pragma once

#include "client/video/PlaybackPicture.h"

#include <cstdint>
#include <memory>

class CVWndSession;

// Thread message to the recording manager: record camera window wParam.
inline constexpr uint32_t WTM_RECORDFRAME = 0x535;

// What camera windows need of the main view, its view manager and large
// window, the connection manager and the recording manager. The main view
// installs one object for the whole run; tests install a double.
// Called from the user-interface thread and from session workers, so every
// operation must be safe from any thread (a repaint is a post, never a draw).
class IVWndServices {
public:
    virtual ~IVWndServices() = default;

    // --- Main view ---
    // Camera windows in use (0..64); windows at or above it are idle.
    virtual int GetCameraCount() const = 0;
    // Local playback is open (live frames are dropped meanwhile).
    virtual bool IsPlaybackMode() const = 0;
    // The view shows a camera group of several hosts.
    virtual bool IsGroupMode() const { return false; }
    virtual bool IsRemotePlaybackOpen() const = 0;
    virtual bool IsArchiveWizardOpen() const = 0;
    // The login-option byte (login item 320); while set, live frames go no further.
    virtual uint8_t GetLoginOption() const = 0;
    // The program runs in monitoring mode.
    virtual bool IsMonitoring() const = 0;

    // --- View manager and large window ---
    // 0 own multi-camera layout, 1 single camera, 2 quad.
    virtual int GetLayoutMode() const = 0;
    // The view manager's full-screen flag.
    virtual bool IsFullScreenMode() const = 0;
    // The large window's camera window (its playback selection in local
    // playback, else its live one); -1 when none.
    virtual int GetBigWindowCamera() const = 0;
    // Makes the window the large window's camera, as a click on it does.
    virtual void SelectBigWindowCamera(int window) = 0;
    // The large window shows its picture again.
    virtual void RedrawBigWindow() = 0;
    // The window's picture changed: every tile that shows it draws it.
    virtual void OnCameraUpdate(int window) = 0;

    // --- Recording manager ---
    virtual bool IsRecording() const = 0;
    // Posts WTM_RECORDFRAME for the window to the recording manager's thread.
    virtual void PostRecordFrame(int window) = 0;

    // --- Connection manager ---
    virtual bool IsAnyConnected() const = 0;
    // The session at a position of the session list, or none.
    virtual std::shared_ptr<CVWndSession> GetSessionAt(int position) const = 0;
    virtual std::shared_ptr<CVWndSession> GetSessionBySystemId(uint32_t systemId) const = 0;
};

// The installed services; none until the main view installs them (then every
// camera window behaves as with no view: nothing counted, nothing posted).
void SetVWndServices(std::shared_ptr<IVWndServices> services);
std::shared_ptr<IVWndServices> GetVWndServices();
