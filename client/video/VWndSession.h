#pragma once

#include "client/video/HostInfo.h"

#include <cstdint>
#include <string>

// The host session a camera window is bound to, as far as the window reads it.
// The session implements it; the window keeps only a weak reference, so a
// session the connection manager deleted is simply gone for the window.
// Callable from any thread: the session guards its records with its own lock.
class CVWndSession {
public:
    virtual ~CVWndSession() = default;

    virtual std::string GetHostName() const = 0;
    virtual std::string GetUserName() const = 0;
    virtual bool IsLoggedIn() const = 0;
    // The host's local-recording right (access item 311).
    virtual uint8_t GetRecordingRight() const = 0;
    // A copy of host camera record n; false for n outside 0..63.
    virtual bool GetCameraRecord(int n, HostCameraRecord& record) const = 0;
    // Asks the host again which cameras to send and how (layout or camera changed).
    virtual void SendFramesTypes() = 0;
};
