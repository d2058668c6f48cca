#pragma once

#include "client/video/VWndServices.h"
#include "platform/time/SystemTime.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct HostCameraRecord;

// What host sessions need of the main frame, the main view, the connection
// manager, the view manager and the directory, beyond what the camera windows
// need. The main view installs one object for the whole run (tests a double).
// Called on session workers as well as on the user-interface thread, so every
// operation is safe from any thread: whatever changes a window is a post.
class ISessionServices : public IVWndServices {
public:
    // --- Connection manager ---
    // A group of several hosts is connected: windows carry (host, camera).
    virtual bool IsGroupMode() const = 0;
    // Sessions only check that hosts answer and then end.
    virtual bool IsHostCheckMode() const = 0;

    // --- Main frame and main view ---
    // The program's own version as the host protocol compares it.
    virtual double GetProgramVersion() const = 0;
    // The monitoring mode (0 off); its low byte is sent at login.
    virtual int GetMonitoringMode() const = 0;
    // The two values the login carries in monitoring mode (items 622 and 322).
    virtual int32_t GetMonitoringValue622() const = 0;
    virtual uint32_t GetMonitoringValue322() const = 0;
    // "BigFramesForFullScreen": the host is asked for full-size pictures.
    virtual uint8_t GetHighResolution() const = 0;
    virtual bool IsAcceleratedMode() const = 0;
    // After a host's system information: the view repaints and shows it connected.
    virtual void RefreshAllWindows() = 0;
    // Outside group mode the view takes the host's camera and output counts.
    virtual void SetHostCounts(int cameras, int outputs) = 0;
    virtual void SetHostAudioOn() = 0;
    virtual void SetOperatorAudioAllowed() = 0;
    // Asks the recording manager to start recording (its answer comes back later).
    virtual void StartRecording(uintptr_t value) = 0;
    // The recording status bar's current time line.
    virtual void SetCurrentTime(const plat::SYSTEMTIME& time) = 0;

    // --- View manager ---
    virtual bool IsCameraInFullScreen(int window) const = 0;
    // The four windows of the quad layout (-1 where none).
    virtual std::array<int, 4> GetQuadCameras() const = 0;

    // --- Directory ---
    // Host check: the host entry of that name takes the camera record (under
    // the directory's lock).
    virtual void StoreHostCameraRecord(const std::string& hostName, int camera, const HostCameraRecord& record) = 0;
};

// Installs the services for sessions and, as the same object, for camera windows.
void SetSessionServices(std::shared_ptr<ISessionServices> services);
std::shared_ptr<ISessionServices> GetSessionServices();
