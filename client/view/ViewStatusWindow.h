#pragma once

#include <string>

class CConnectionEntryMngr;
class QWidget;

// What the main view asks of its status window, which owns the connection
// directory and makes the connection requests. User-interface thread only.
class IViewStatusWindow {
public:
    virtual ~IViewStatusWindow() = default;

    virtual QWidget* Widget() = 0;
    virtual CConnectionEntryMngr& GetEntryMngr() = 0;
    // A line of the log page.
    virtual void ShowStatusLine(const std::string& text) = 0;
    // A host answered (or not) the open connection wizard's check.
    virtual void OnHostAnswer(const std::string& hostName, bool answered) = 0;
    virtual void FlushPTZQueue() = 0;
    // The connected (true) or idle icon.
    virtual void ShowConnectedIcon(bool connected) = 0;
    // After the operator disconnected: PTZ control hidden, entry buttons
    // refreshed, every entry's reconnect flag cleared, idle icon.
    virtual void SetDisconnectedState() = 0;
    virtual void RefreshEntryButtons() = 0;
    // Connects the selected entry of the connection list (all sessions are
    // deleted first); nothing without a selection.
    virtual void ConnectSelected() = 0;
    // Connects the named entry as if selected (the one-shot auto-connect).
    virtual void ConnectEntry(const std::string& name) = 0;
};
