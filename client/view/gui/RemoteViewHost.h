#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QRect>

class CKXCommRemote;

// What the remote playback dialog and the host archive wizard need of the
// main view. User-interface thread only. Sessions are looked up each time,
// never kept.
class IRemoteViewHost {
public:
    virtual ~IRemoteViewHost() = default;

    // The one connected host's session; none with no host or a group.
    virtual std::shared_ptr<CKXCommRemote> GetSingleSession() const = 0;
    // The session with this client id, while it is connected.
    virtual std::shared_ptr<CKXCommRemote> FindSession(uint64_t clientId) const = 0;
    // The camera windows in use.
    virtual int GetActiveCameraCount() const = 0;
    virtual bool IsTwelveHourClock() const = 0;
    // Corners of the camera name and the time (0 top left .. 3 bottom right).
    virtual int GetCameraNotifyPos() const = 0;
    virtual int GetDateTimeNotifyPos() const = 0;
    // The main view's default monitor, in screen coordinates.
    virtual QRect GetDefaultMonitorRect() const = 0;
    // The view's snapshot of a camera window.
    virtual void AddSnapshot(int window) = 0;
    // Host audio stays silent while remote playback or the wizard runs.
    virtual void SetHostAudioHeldBack(bool on) = 0;
    // The folder last used for host archives ("Last Archive Path").
    virtual std::string GetLastArchivePath() const = 0;
    virtual void SetLastArchivePath(const std::string& folder) = 0;
};
