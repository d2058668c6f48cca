#pragma once

#include <string>

struct tagHOSTENTRY;
struct tagGROUPENTRY;

// What the status window needs of the main view and of the connection manager
// the view owns. The main view implements it; everything is called on the
// user-interface thread.
class ICallWinView {
public:
    virtual ~ICallWinView() = default;

    // The program is closing: the status window's timers do nothing.
    virtual bool IsClosing() const = 0;
    // Reconnects are held back (closing, disconnecting all hosts, preparing
    // local playback).
    virtual bool IsReconnectBlocked() const = 0;
    // The entry the operator connects; the view's group look-ups and the
    // connection manager's group mode and group name follow it.
    virtual void SetCurrentEntry(const std::string& name, bool group) = 0;
    virtual std::string GetCurrentEntryName() const = 0;
    // Forgets the last joystick commands and speed ranges of every camera window.
    virtual void ClearJoystickState() = 0;
    // The big window's PTZ button.
    virtual void EnableBigWindowPTZ(bool enable) = 0;
    // An idle pass: the program's bars refresh their command states.
    virtual void RefreshCommandStates() = 0;

    // --- The connection manager ---
    virtual bool IsAnyConnected() const = 0;
    // kbit/s received by all sessions since the previous call.
    virtual double GetBitRate() = 0;
    virtual void CheckSessionsAlive() = 0;
    virtual void DeleteAllSessions() = 0;
    // True when a session was created.
    virtual bool ConnectHost(tagHOSTENTRY& entry) = 0;
    virtual void ConnectGroup(const tagGROUPENTRY& group) = 0;
    // Places the cameras of the connected group before a host reconnects.
    virtual void ShowGroupCameras(const std::string& hostName) = 0;
};
