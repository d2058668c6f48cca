/*
 * Translates posted session messages into calls on the target. Dispatch unpacks wParam and lParam,
 * tests them and answers true even when a test drops the message, so the caller knows not to pass
 * it on. Messages can arrive after their session is gone, which is why client ids are looked up
 * before use. The one state kept here is whether the first connection has already laid out the
 * windows.
 */
#include "client/view/SessionEvents.h"

#include "client/hostcomm/WindowMessages.h"
#include "client/shell/StatusText.h"

#include <unistd.h>

namespace {
uint64_t IdOf(plat::LPARAM lParam) {
    return static_cast<uint64_t>(lParam);
}
} // namespace

bool CSessionEventTable::Dispatch(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case WTM_DISCONNECT:
        // Ids of clients that are not sessions (the address query) are not in the list.
        if (lParam != 0 && m_target.IsKnownSession(IdOf(lParam))) {
            m_target.UpdateConnectionMenus(4, IdOf(lParam));
            m_target.OnSessionClosed(IdOf(lParam), wParam);
        }
        return true;
    case WTM_PTZFLUSH:
        if (m_target.HasStatusWindow()) {
            m_target.FlushPTZQueue();
        }
        return true;
    case WTM_CONNECT:
        if (lParam != 0 && m_target.IsKnownSession(IdOf(lParam))) {
            OnConnect(IdOf(lParam));
        }
        return true;
    case WTM_STATUSTEXT:
        if (wParam != 0) {
            // The text is ours from here on, whatever else happens.
            const std::string text = TakeStatusText(wParam);
            m_target.AddStatusLine(text);
        }
        return true;
    case WTM_CONNECTFAILED:
        if (lParam != 0) {
            // The name is read before CloseClient, since a closed client may no longer have one.
            // CloseClient runs even when the name is empty.
            const std::string name = m_target.GetSessionHostName(IdOf(lParam));
            if (!name.empty()) {
                m_target.ReportHostAnswer(name, false);
            }
            m_target.CloseClient(IdOf(lParam));
        }
        return true;
    case WTM_TUNNELREADY: {
        const int socket = static_cast<int>(wParam);
        // An lParam of 0 skips AttachSocket. Once AttachSocket returns true the client owns the
        // socket, and closing it here would cut the tunnel just handed over.
        if (lParam == 0 || !m_target.AttachSocket(IdOf(lParam), socket)) {
            // Nobody takes the tunnel: it must not stay open.
            if (socket > 0) {
                ::close(socket);
            }
        }
        return true;
    }
    case WTM_OPENEXPORTDLG:
        if (wParam != 0) {
            m_target.OpenPendingExportDialog();
        }
        return true;
    case WTM_SELECTWIZPAGE:
        if (wParam != 0) {
            m_target.SelectWizardPage(static_cast<int>(lParam));
        }
        return true;
    case WTM_CONNECTCHECKFAILED: {
        // A copy of the entry's name, ours to free in every case.
        const std::string name = TakeStatusText(wParam);
        if (m_target.HasStatusWindow() && wParam != 0) {
            m_target.ReportHostAnswer(name, false);
        }
        return true;
    }
    case WTM_HOSTONLINE:
    case WTM_HOSTREJECTED:
        if (lParam != 0 && m_target.IsKnownSession(IdOf(lParam))) {
            // Both messages share this path: WTM_HOSTONLINE reports true, WTM_HOSTREJECTED false.
            m_target.ReportHostAnswer(m_target.GetSessionHostName(IdOf(lParam)), message == WTM_HOSTONLINE);
        }
        return true;
    case WTM_NOSESSIONS:
        // The connection manager reset the windows before posting it.
        return true;
    case WTM_CAMERASETTINGS:
        // Windows 0 to 63 go through; 64 and above are dropped, yet still count as handled.
        if (wParam < 64) {
            m_target.OpenCameraWebPage(static_cast<int>(wParam));
        }
        return true;
    default:
        return false;
    }
}

void CSessionEventTable::OnConnect(uint64_t clientId) {
    // Only the first connection after ClearLayoutsApplied lays out the windows. A second session
    // joining later leaves the layout on screen as it is, but still gets its retry count reset and
    // its menus updated.
    if (!m_bLayoutsApplied) {
        if (m_target.IsGroupConnected()) {
            m_target.DistributeConnectedGroup();
        } else {
            m_target.ApplyConnectionLayout();
        }
    }
    m_target.ResetRetryCount(m_target.GetSessionHostName(clientId));
    m_target.UpdateConnectionMenus(3, clientId);
    m_bLayoutsApplied = true;
}
