/*
 * Decides what the desk does when the program closes, a host is lost or the operator connects or
 * disconnects, and acts through IDeskWindows, the connection manager and the reconnect rule. Two
 * flags steer it: m_bExiting is set by the close and stays set, while m_bNoReconnect is set by
 * closing or disconnecting and cleared by Connect. Removing sessions can call back into the close,
 * so such a request is parked and run by the removing method afterwards. Sessions, audio and
 * directory may each be null and are tested before use.
 */
#include "client/view/DeskController.h"

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/GroupEntry.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/video/LayoutInfo.h"
#include "client/view/ViewAudio.h"

#include <utility>

CDeskController::CDeskController(IDeskWindows& windows, CReconnectRule::Clock clock)
    : m_windows(windows), m_reconnect(std::move(clock)) {}

CDeskController::~CDeskController() = default;

// Without audio the returned lock owns no mutex, so callers hold the result in the same way in
// both cases and release it by leaving the scope.
std::unique_lock<std::mutex> CDeskController::LockAgainstAudio() {
    return m_audio ? std::unique_lock(m_audio->Routing().SessionLock()) : std::unique_lock<std::mutex>();
}

// --- Close sequence ---

void CDeskController::CloseApplication() {
    if (m_bRemovingSession) {
        // The manager removed the last session of the closing program; the
        // audio stop below takes lock C, which the removal still holds.
        m_bClosePending = true;
        return;
    }
    // Both flags are set before anything is disconnected, because OnRemoteDisconnect hands them to
    // CReconnectRule::Decide for each session lost from here on.
    m_bExiting = true;
    m_bNoReconnect = true;
    m_windows.PrepareClose();
    if (m_audio) {
        m_audio->Shutdown();
    }
    m_windows.StopAudioAndRecording();
    // With nothing connected the frame's close is posted at once. Otherwise the sessions are only
    // told to disconnect, and the post is left to OnRemoteDisconnect, when Decide answers
    // PostClose.
    if (!IsAnyConnected()) {
        m_windows.PostCloseToFrame();
        m_windows.ShowClosingSplash();
    } else if (m_sessions) {
        m_sessions->DisconnectAll();
    }
}

// --- Sessions ---

bool CDeskController::HasSessions() const {
    return m_sessions && m_sessions->HasSessions();
}

bool CDeskController::IsAnyConnected() const {
    return m_sessions && m_sessions->IsAnyConnected();
}

// Reads the mode that SetCurrentEntry stored, not a live link: it is true once a group entry is
// set, even before a member host is connected.
bool CDeskController::IsGroupConnected() const {
    return m_sessions && m_sessions->GroupMode != 0;
}

void CDeskController::OnRemoteDisconnect(uint64_t clientId) {
    const auto session = m_sessions ? m_sessions->FindSession(clientId) : nullptr;
    // An id that is unknown or already removed ends here, so a second report of the same loss has
    // no effect.
    if (!session) {
        return;
    }
    std::string hostName;
    // The session keeps no key of its own: any entry of that name is the host.
    const uint32_t sessionKey = 0;
    // The name is copied while the session is still registered, since Reconnect needs it after the
    // removal.
    if (!m_bNoReconnect) {
        hostName = session->GetHostName();
    }
    {
        // Captured audio must not reach the session while it goes.
        const auto lockC = LockAgainstAudio();
        m_bRemovingSession = true;
        m_sessions->RemoveSession(session.get());
        m_bRemovingSession = false;
    }
    // The block above has released lock C, so the parked close may stop the audio now. It runs
    // before Decide, which then sees the exit flags it set.
    if (std::exchange(m_bClosePending, false)) {
        CloseApplication();
    }
    switch (CReconnectRule::Decide(m_bExiting, m_bNoReconnect, IsGroupConnected(), m_windows.GetRetry())) {
    case CReconnectRule::AfterLoss::PostClose:
        m_windows.PostCloseToFrame();
        return;
    case CReconnectRule::AfterLoss::Nothing:
        m_windows.OnSessionGone();
        return;
    case CReconnectRule::AfterLoss::Schedule:
        m_windows.OnSessionGone();
        if (!IsGroupConnected()) {
            m_windows.RestoreNormalView();
        }
        Reconnect(false, hostName, sessionKey, false);
        return;
    case CReconnectRule::AfterLoss::Ask:
        m_windows.OnSessionGone();
        m_windows.RestoreNormalView();
        // A Yes makes the reconnect both forced and immediate, whereas the scheduled case passes
        // false for both.
        if (m_windows.AskRestoreConnection()) {
            Reconnect(true, hostName, sessionKey, true);
        }
        return;
    }
}

// The view is restored even when no directory is set and nothing can be scheduled.
void CDeskController::Reconnect(bool force, const std::string& hostName, uint32_t sessionKey, bool immediately) {
    if (!IsGroupConnected()) {
        m_windows.RestoreNormalView();
    }
    if (m_directory == nullptr) {
        return;
    }
    // The settings are read first: the directory's lock comes last.
    const uint32_t retry = m_windows.GetRetry();
    const uint32_t reconnectSeconds = m_windows.GetReconnectSeconds();
    m_directory->WithHostEntry(hostName, sessionKey, [&](tagHOSTENTRY& entry) {
        m_reconnect.Schedule(entry, force, immediately, retry, reconnectSeconds);
    });
}

void CDeskController::OnConnectDisconnect() {
    // Set first so that losses caused by DisconnectAll are not taken for ones to reconnect; when
    // there are no sessions, Connect clears it again.
    m_bNoReconnect = true;
    if (HasSessions()) {
        m_windows.RestoreNormalView();
        m_windows.StopAudioAndRecording();
        m_sessions->DisconnectAll();
        m_windows.ResetAllWindows();
        m_windows.ClearHostState();
        m_windows.ShowAllDisconnected();
        return;
    }
    Connect(nullptr);
}

void CDeskController::ConnectChosen(const DeskEntryChoice& chosen) {
    if (!HasSessions()) {
        Connect(&chosen);
    }
}

void CDeskController::Connect(const DeskEntryChoice* chosen) {
    // The counts go back to 64 cameras and 0 outputs before the new host or group reports its own.
    m_counts->Reset();
    if (m_directory != nullptr) {
        m_directory->ClearReconnectFlag();
    }
    m_bNoReconnect = false;
    m_windows.PrepareConnect();
    m_windows.ConnectEntry(chosen);
}

// Unlike the connect/disconnect command, this resets the windows even when no session exists, and
// it leaves the layout as it is.
void CDeskController::DisconnectAllSessions() {
    m_bNoReconnect = true;
    m_windows.StopAudioAndRecording();
    if (m_sessions) {
        m_sessions->DisconnectAll();
    }
    m_windows.ResetAllWindows();
    m_windows.RedrawTiles();
    m_windows.ClearHostState();
    m_windows.ShowAllDisconnected();
}

void CDeskController::DeleteAllSessions() {
    if (!m_sessions) {
        return;
    }
    {
        const auto lockC = LockAgainstAudio();
        m_bRemovingSession = true;
        m_sessions->DeleteAllSessions();
        m_bRemovingSession = false;
    }
    if (std::exchange(m_bClosePending, false)) {
        CloseApplication();
    }
}

// --- Entry, camera count and layout ---

void CDeskController::SetCurrentEntry(const std::string& name, bool group) {
    m_strCurrentEntry = name;
    m_bCurrentIsGroup = group;
    if (m_sessions) {
        // The connection manager places a group's cameras and names them by host.
        m_sessions->GroupMode = group ? 1 : 0;
        m_sessions->CurrentGroupName = group ? name : std::string();
    }
}

// A group's CameraView of 9 gives 9 even while the shared count is 64; a value of 0 or 65, or a
// group name the directory doesn't hold, falls back to the shared count.
int CDeskController::GetActiveCameraCount() const {
    if (m_bCurrentIsGroup && m_directory != nullptr) {
        if (const tagGROUPENTRY* group = m_directory->GetGroupEntryByName(m_strCurrentEntry)) {
            if (group->CameraView >= 1 && group->CameraView <= CDeskCounts::kMaxCameras) {
                return group->CameraView;
            }
        }
    }
    return GetCameraCount();
}

int CDeskController::GetConnectionLayoutType() const {
    return CLayoutInfo().GetLayoutType(GetActiveCameraCount());
}

void CDeskController::ApplyConnectionLayout() {
    m_windows.ApplyLayout(GetConnectionLayoutType());
}
