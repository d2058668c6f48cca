#pragma once

#include "platform/messages/Message.h"

#include <cstdint>
#include <string>

// Numbers of the notices the dispatcher acts on that the host connection's
// header does not name.
inline constexpr plat::UINT WTM_PTZFLUSH = 0x506;       // the PTZ page queued host PTZ commands
inline constexpr plat::UINT WTM_OPENEXPORTDLG = 0x51B;  // an export prepared for the task wizard
inline constexpr plat::UINT WTM_SELECTWIZPAGE = 0x520;  // wParam non-zero, lParam the page to show

// What the session notices act on: the main view, its connection manager,
// its full-screen windows and the status window. Sessions are named by their
// client id (lParam of their notices), never by address.
class ISessionEventTarget {
public:
    virtual ~ISessionEventTarget() = default;

    // The id belongs to a session still in the connection manager's list.
    virtual bool IsKnownSession(uint64_t clientId) const = 0;
    // The host name of that session; empty when it is gone.
    virtual std::string GetSessionHostName(uint64_t clientId) const = 0;

    // Connection menus of every full-screen window: 3 session connected, 4 removed.
    virtual void UpdateConnectionMenus(int kind, uint64_t clientId) = 0;
    // The lost-connection handling of the session.
    virtual void OnSessionClosed(uint64_t clientId, plat::WPARAM error) = 0;

    virtual bool HasStatusWindow() const = 0;
    virtual void FlushPTZQueue() = 0;
    virtual void AddStatusLine(const std::string& text) = 0;
    virtual void ReportHostAnswer(const std::string& hostName, bool answered) = 0;

    // The first connection after idle lays out the full-screen windows: the
    // connected group over them, or the layout that holds a single host's cameras.
    virtual bool IsGroupConnected() const = 0;
    virtual void DistributeConnectedGroup() = 0;
    virtual void ApplyConnectionLayout() = 0;
    virtual void ResetRetryCount(const std::string& hostName) = 0;

    // The client's own close notice (which posts its 0x500); false when no
    // client of that id is known.
    virtual bool CloseClient(uint64_t clientId) = 0;
    // Hands a connected socket to the client; false when it is gone (the
    // caller then closes the socket).
    virtual bool AttachSocket(uint64_t clientId, int socket) = 0;

    virtual void OpenCameraWebPage(int window) = 0;
    virtual void OpenPendingExportDialog() = 0;
    virtual void SelectWizardPage(int page) = 0;
};

// The main view's dispatcher of session notices: acts on its fourteen message
// numbers and ignores every other. Runs on the user-interface thread.
class CSessionEventTable {
public:
    explicit CSessionEventTable(ISessionEventTarget& target) : m_target(target) {}

    // True when the message is one of the table's (acted on or dropped by its tests).
    bool Dispatch(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

    // The first connection has laid out the full-screen windows; cleared when
    // the view falls back to idle.
    bool LayoutsApplied() const { return m_bLayoutsApplied; }
    void ClearLayoutsApplied() { m_bLayoutsApplied = false; }

private:
    void OnConnect(uint64_t clientId);

    ISessionEventTarget& m_target;
    bool m_bLayoutsApplied = false;
};
