#pragma once

#include "client/view/CameraTreeRules.h"
#include "client/view/ConnectionListRules.h"

#include <memory>
#include <optional>

class CFullScreen;

// What a menu panel asks of the desk besides its connection list's needs.
// User-interface thread only.
class IMenuPanelHost : public IConnectionListHost {
public:
    // Runs a command of the main view (the task and snapshot shortcuts).
    virtual void RunCommand(int commandId) = 0;
    // The primary panel's connection list: the status window connects its
    // selection and the start-up auto-connect runs through it.
    virtual void RegisterConnectionList(std::shared_ptr<CConnectionListRules> list) = 0;
    // The list goes; nothing when another one is registered by now.
    virtual void UnregisterConnectionList(const CConnectionListRules* list) = 0;

    // --- The camera tree ---
    // A session's host and present cameras, looked up by its client id at the
    // time of the call; none when the session is gone.
    virtual std::optional<cameratree::HostCameras> DescribeSession(uint64_t clientId) = 0;
    struct CameraWhereabouts {
        bool connected = false; // a session of that system id exists
        int shownIn = -1;       // the camera window that shows the camera, or -1
    };
    virtual CameraWhereabouts LocateCamera(uint32_t systemId, int slot) = 0;
    // The full-screen window of the monitor that contains the screen point
    // (no nearest monitor), or null.
    virtual CFullScreen* FullScreenAt(int screenX, int screenY) = 0;
};
