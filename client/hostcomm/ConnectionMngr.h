#pragma once

#include "client/hostcomm/ResolverSettings.h"
#include "platform/com/Unknown.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CConnectionEntryMngr;
class CKXCommRemote;
class CPeerToPeerManager;
class CVideoClient;
struct tagHOSTENTRY;
struct tagGROUPENTRY;

// What the connection manager needs of the main view and the status window.
// Used on the user-interface thread, except the few questions the sessions'
// drawing path asks.
class IConnectionMngrHost {
public:
    virtual ~IConnectionMngrHost() = default;

    // --- Status window ---
    virtual void ShowStatusText(const std::string& text) = 0;
    virtual void SetPTZRealTimeMode(bool on) = 0;

    // --- Main view ---
    // 1 while connecting; the other values are the view's.
    virtual void SetConnectionState(int state) = 0;
    virtual std::string GetModemPortName() const = 0;
    // The modem settings dialog, modal; false when cancelled.
    virtual bool RunModemDialog() = 0;
    virtual void ResetAllWindows() = 0;
    virtual bool IsClosingApplication() const = 0;
    // Goes on with the shutdown once no session is left.
    virtual void CloseApplication() = 0;
    // Entry `entry` of the camera map of monitor index `map` (0 the first monitor).
    virtual void SetCameraMapEntry(int map, int entry, int value) = 0;
    // The view's copy of the host's camera control right (outside group mode).
    virtual bool GetViewControlRight() const = 0;
    virtual bool IsOperatorAudioAllowed() const = 0;
    // The audio input number of the large window's camera.
    virtual int GetBigWindowAudioInput() const = 0;
    virtual CPeerToPeerManager* GetPeerToPeerManager() = 0;
    // "Retry" and "ReconnectTime" (seconds).
    virtual uint32_t GetRetrySetting() const = 0;
    virtual uint32_t GetReconnectTimeSeconds() const = 0;
    virtual ResolverSettings GetResolverSettings() const = 0;

    // --- Sound ---
    // A captured block of 16-bit 8 kHz sound as the 8000 bytes of 8-bit sound hosts take.
    virtual std::vector<uint8_t> ConvertPcm16To8(std::span<const uint8_t> block) = 0;
};

// The camera menu of a camera window: one submenu per logged-in session.
struct CameraMenuItem {
    std::string name;
    int commandId = 0;
    bool checked = false;
    bool greyed = false;
};
struct CameraSubmenu {
    std::string hostName;
    int position = 0;
    std::vector<CameraMenuItem> items;
};
using CameraMenu = std::vector<CameraSubmenu>;

// One camera of the camera search list.
struct SearchCamera {
    std::string cameraName;
    std::string hostName;
    int itemData = 0;
};

// Turns directory entries into host sessions, owns the sessions while they
// live and answers the program's questions about them.
//
// Lock order: a session's lock may be held while the manager's session lock is
// taken, never the reverse. So the manager's lock only guards the list: every
// walk copies it under the lock and asks the sessions outside it, and nothing
// that holds the lock waits for a worker.
class CConnectionMngr {
public:
    static constexpr uint32_t kDefaultPort = 6107;
    static constexpr uint16_t kPTZChannelPort = 6109;
    // Addresses are kept in buffers of this size; longer ones are refused.
    static constexpr size_t kAddressBufferBytes = 132;
    static constexpr int kMenuBase = 5000;
    static constexpr int kWindowMenuBase = 10000;
    static constexpr uint32_t kRealTimePTZQuality = 7000;

    CConnectionMngr(CConnectionEntryMngr& directory, IConnectionMngrHost& host);
    virtual ~CConnectionMngr();
    CConnectionMngr(const CConnectionMngr&) = delete;
    CConnectionMngr& operator=(const CConnectionMngr&) = delete;

    // Resolves a system id to an address and port; the default asks the
    // directory server through a resolver thread.
    using AddressResolver = std::function<bool(const std::string& systemId, std::string& address, uint32_t& port)>;
    void SetAddressResolver(AddressResolver resolver);

    // --- Modes (set by the status window and the connection wizard) ---
    // Written on the user-interface thread, read by session and tile workers.
    std::atomic<uint8_t> HostCheckMode{0};
    std::atomic<uint8_t> GroupMode{0};
    std::string CurrentGroupName;

    // --- Connecting ---
    // The entry's own port when it is user-defined or dynamic, else 6107.
    static uint32_t PortFor(const tagHOSTENTRY& entry);
    // True when a session was created.
    bool ConnectHost(tagHOSTENTRY& entry);
    void ConnectGroup(const tagGROUPENTRY& group);
    // The host check of the connection wizard: each named host once.
    void ConnectListedHosts(const std::vector<std::string>& hostNames);
    bool ResolveDynamicAddress(const std::string& systemId, std::string& address, uint32_t& port);
    void ShowGroupCameras(const std::string& hostName);

    // --- Ending ---
    void DisconnectAll();
    void RemoveSession(const CKXCommRemote* session);
    void DeleteAllSessions();

    // --- Questions ---
    bool IsAnyConnected() const;
    bool HasSessions() const;
    bool IsHostConnected(const std::string& hostName) const;
    bool CanAnyRecord() const;
    bool IsAnyAudioAllowed() const;
    bool IsAnyAdminConnected() const;
    std::shared_ptr<CKXCommRemote> GetSessionAt(int position) const;
    std::shared_ptr<CKXCommRemote> GetSessionBySystemId(uint32_t systemId) const;
    // The session of the list that carries this client id (as its notices do), or none.
    std::shared_ptr<CKXCommRemote> FindSession(uint64_t clientId) const;
    bool CanControlCamera(int window) const;
    static int FindCameraWindow(const std::string& hostName, const std::string& cameraName);
    static int FindWindowByHostCamera(int hostCamera, const std::string& hostName);
    static bool IsCameraShown(const std::string& hostName, int hostCamera);
    // The receive rate of all sessions in kbit/s since the last call.
    double GetBitRate();

    // --- Commands to all sessions ---
    void SendFramesTypesToAll();
    // The keep-alive of logged-in sessions; a session whose host sent no
    // version in time ends as a lost connection.
    void CheckSessionsAlive();
    void SendAudioBlock(std::span<const uint8_t> data, uint32_t format);

    // --- Menus and lists ---
    // None outside group mode.
    std::optional<CameraMenu> BuildCameraMenu(int window) const;
    std::vector<SearchCamera> CollectSearchCameras() const;

    // --- PTZ channel ---
    void ConnectPTZChannel(const std::string& hostAddress);
    // A PTZ keypad command for a camera window's host camera: over the PTZ
    // channel to the window's host when it is connected, else as the
    // session's own PTZ command. False when the window has no session.
    // User-interface thread (the channel lives there).
    bool SendPTZCommand(int window, int32_t ptzCode, const std::string& text);
    // The PTZ channel stands. User-interface thread.
    bool IsPTZChannelConnected() const;

private:
    struct Slot {
        std::shared_ptr<CKXCommRemote> session;
        uint32_t sampleTick = 0;
    };
    std::vector<std::shared_ptr<CKXCommRemote>> Snapshot() const;
    std::vector<std::shared_ptr<CKXCommRemote>> LoggedIn() const;
    // Whether a logged-in session passes `test` (asked outside the session lock).
    bool AnyLoggedIn(const std::function<bool(const CKXCommRemote&)>& test) const;
    bool ScheduleRetry(tagHOSTENTRY& entry);

    CConnectionEntryMngr& m_directory;
    IConnectionMngrHost& m_host;
    AddressResolver m_resolver;
    mutable std::mutex m_sessionLock; // the session lock: guards m_sessions only
    std::vector<Slot> m_sessions;
    plat::com::ComPtr<CVideoClient> m_pPTZChannel;
};
