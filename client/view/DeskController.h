#pragma once

#include "client/view/DeskCounts.h"
#include "client/view/ReconnectRule.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CConnectionEntryMngr;

// An entry the operator chose by name, a host or a group.
struct DeskEntryChoice {
    std::string name;
    bool group = false;
};
class CConnectionMngr;
class CViewAudio;

// What the desk's rules ask of its windows, its sound and its dialogs. The
// main view implements it on the windowing layer; tests implement it with a
// recording double. Called on the user-interface thread.
class IDeskWindows {
public:
    virtual ~IDeskWindows() = default;

    // --- Close ---
    // Posts the system close command to the main frame.
    virtual void PostCloseToFrame() = 0;
    // The closing splash while the posted close is on its way.
    virtual void ShowClosingSplash() = 0;
    // Capture on every channel and playback stop; local recording stops.
    virtual void StopAudioAndRecording() = 0;
    // Local playback closes when open; the peer-to-peer side stops taking calls.
    virtual void PrepareClose() = 0;

    // --- A host lost ---
    // The remote playback dialog and the host archive wizard let go of the session.
    virtual void OnSessionGone() = 0;
    // Back to the view's own multi-camera layout.
    virtual void RestoreNormalView() = 0;
    // "Would you like to restore connection ?"; true on Yes.
    virtual bool AskRestoreConnection() = 0;

    // --- Connect and disconnect ---
    virtual void ResetAllWindows() = 0;
    // The host-state mirror and the audio switches are cleared.
    virtual void ClearHostState() = 0;
    // The status window's disconnected state (every entry's reconnect flag cleared).
    virtual void ShowAllDisconnected() = 0;
    // Every full-screen tile repaints.
    virtual void RedrawTiles() = 0;
    // Before a connection: the camera windows forget their cameras, the big
    // window has no source, the first connection lays the windows out again,
    // and the sound settings' devices start.
    virtual void PrepareConnect() = 0;
    // Connects the chosen entry, or the connection list's selection when none.
    virtual void ConnectEntry(const DeskEntryChoice* chosen) = 0;

    // --- Layout ---
    virtual void ApplyLayout(int layoutType) = 0;

    // --- Settings ---
    virtual uint32_t GetRetry() const = 0;
    virtual uint32_t GetReconnectSeconds() const = 0;
};

// The desk's rules without windows: the close sequence, what follows a lost
// host (reconnect, question, close), the operator's connect and disconnect,
// the camera count and the layout that holds it.
//
// Threads: everything runs on the user-interface thread except the reads of
// IsExiting and of the counts (atomics), which sessions make on their workers.
//
// Locks: lock C (the audio routing's session lock) is held only around the
// removal of a session and the deletion of all sessions; nothing that takes
// it again (the close's audio stop) runs under it: a close asked for during a
// removal runs once the lock is released. Lock C comes before the connection
// manager's lock and the directory's.
class CDeskController {
public:
    explicit CDeskController(IDeskWindows& windows, CReconnectRule::Clock clock = {});
    ~CDeskController();
    CDeskController(const CDeskController&) = delete;
    CDeskController& operator=(const CDeskController&) = delete;

    // The sessions, the audio (none without a sound manager) and the
    // directory the reconnects schedule in; any may be reset to none.
    void SetSessions(std::shared_ptr<CConnectionMngr> sessions) { m_sessions = std::move(sessions); }
    void SetAudio(std::shared_ptr<CViewAudio> audio) { m_audio = std::move(audio); }
    void SetDirectory(CConnectionEntryMngr* directory) { m_directory = directory; }

    // --- State ---
    bool IsExiting() const { return m_bExiting.load(); }
    bool IsReconnectOff() const { return m_bNoReconnect; }
    // Closing, or the operator disconnected: no reconnect is made.
    bool IsReconnectBlocked() const { return m_bNoReconnect || m_bExiting.load(); }
    // Local playback and the task wizard stop reconnects until the next connect.
    void BlockReconnects() { m_bNoReconnect = true; }
    const CReconnectRule& ReconnectRule() const { return m_reconnect; }

    // --- Close sequence ---
    void CloseApplication();

    // --- Sessions ---
    bool HasSessions() const;
    bool IsAnyConnected() const;
    bool IsGroupConnected() const;
    // Lost connection of the session with this client id.
    void OnRemoteDisconnect(uint64_t clientId);
    void Reconnect(bool force, const std::string& hostName, uint32_t sessionKey, bool immediately);
    // The connect/disconnect command; it connects the connection list's selection.
    void OnConnectDisconnect();
    // Connects an entry chosen by name (the tool bar's connect menu) the way
    // the command does; nothing while sessions exist.
    void ConnectChosen(const DeskEntryChoice& chosen);
    void DisconnectAllSessions();
    // Deletes every session at once (switching entries), holding lock C.
    void DeleteAllSessions();

    // --- Entry, camera count and layout ---
    void SetCurrentEntry(const std::string& name, bool group);
    const std::string& GetCurrentEntryName() const { return m_strCurrentEntry; }
    bool IsCurrentEntryGroup() const { return m_bCurrentIsGroup; }
    // Shared with the sessions, which report their host's counts into it.
    const std::shared_ptr<CDeskCounts>& Counts() const { return m_counts; }
    int GetCameraCount() const { return m_counts->GetCameraCount(); }
    // The connected group's "CameraView" when it lies in 1..64, else the camera count.
    int GetActiveCameraCount() const;
    // The smallest layout type that holds the active camera count.
    int GetConnectionLayoutType() const;
    void ApplyConnectionLayout();

private:
    std::unique_lock<std::mutex> LockAgainstAudio();
    void Connect(const DeskEntryChoice* chosen);

    IDeskWindows& m_windows;
    CReconnectRule m_reconnect;
    std::shared_ptr<CConnectionMngr> m_sessions;
    std::shared_ptr<CViewAudio> m_audio;
    CConnectionEntryMngr* m_directory = nullptr;
    const std::shared_ptr<CDeskCounts> m_counts = std::make_shared<CDeskCounts>();

    std::string m_strCurrentEntry;
    bool m_bCurrentIsGroup = false;
    std::atomic<bool> m_bExiting{false}; // read by session threads
    bool m_bNoReconnect = false;
    // A session is being removed under lock C; a close asked for meanwhile
    // runs once the lock is released.
    bool m_bRemovingSession = false;
    bool m_bClosePending = false;
};
