#pragma once

#include "client/view/CallWinPages.h"
#include "client/view/CallWinRules.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CConnectionEntryMngr;
class CJoystickSteering;
class ICallWinView;

// The status window's own window: its three fields, its icon and its timers.
// Built on the windowing layer (CallWinWnd.h); tests use a double.
class ICallWinWindow {
public:
    virtual ~ICallWinWindow() = default;
    virtual void SetDateText(const std::string& text) = 0;
    virtual void SetBitRateText(const std::string& text) = 0;
    // Icon 138 (connected) or 141 (idle), drawn at once.
    virtual void ShowConnectedIcon(bool connected) = 0;
    // Each tick of a running timer reaches the handler with the timer's id.
    virtual void StartTimer(unsigned timerId, uint32_t periodMs) = 0;
    virtual void StopTimer(unsigned timerId) = 0;
    virtual void SetTimerHandler(std::function<void(unsigned timerId)> handler) = 0;
    virtual void Redraw() = 0;
    // A text of the program's string table.
    virtual std::string LoadString(uint32_t id) = 0;
};

// The status window: the hub through which the operator interface connects
// entries of the connection directory, reconnects lost hosts, shows the date,
// the receive bit rate and the connection state, relays lines to the log page
// and forwards camera control to the PTZ page. It owns the connection
// directory for the life of the program.
//
// Threads: the timers, the connection requests and the display run on the
// user-interface thread. The log lines and the PTZ forwarders may be called
// from any thread. One lock guards the registered pages; it is taken alone and
// never held while a page, the view or the directory is called.
class CCallWin {
public:
    static constexpr unsigned kStatusTimer = 1802;
    static constexpr uint32_t kStatusPeriodMs = 500;
    static constexpr unsigned kReconnectTimer = 1797;
    static constexpr uint32_t kReconnectPeriodMs = 5000;
    static constexpr uint32_t kJoystickFailedString = 381;

    // Creates the joystick control; null when the control is not available.
    using JoystickFactory = std::function<std::unique_ptr<IJoystickControl>()>;

    // Starts the status timer, shows the idle icon, takes the directory and
    // creates the joystick control (a warning waits for the log page when it
    // cannot be created).
    CCallWin(ICallWinView& view, ICallWinWindow& window, std::unique_ptr<CConnectionEntryMngr> directory,
             const JoystickFactory& createJoystick);
    ~CCallWin();
    CCallWin(const CCallWin&) = delete;
    CCallWin& operator=(const CCallWin&) = delete;

    CConnectionEntryMngr& Directory() { return *m_directory; }
    IJoystickControl* Joystick() { return m_joystick.get(); }

    // --- Joystick ---
    // The steering that the joystick's axis events go to (null: none).
    void SetJoystickSteering(std::shared_ptr<CJoystickSteering> steering);
    // The joystick control's axis event.
    void OnJoystickMove(int32_t x, int32_t y, int32_t z);

    // --- Timers ---
    void OnTimer(unsigned timerId);
    // On: (re)starts the reconnect timer; off: stops it.
    void SetReconnectTimer(bool on);
    bool IsReconnectTimerRunning() const { return m_reconnectTimer != 0; }
    // Connects again the host entries whose reconnect time has come.
    void ReconnectDueHosts();

    // --- Connection requests ---
    // The connection list's row (-1: its selection); false when there is no
    // row or its entry is not in the directory.
    bool ConnectSelected(int index);
    bool ConnectEntry(const std::string& name, bool group);
    // Both close every session first, also those of other hosts.
    bool ConnectHostEntry();
    bool ConnectGroupEntry();
    // The view disconnected all hosts.
    void OnAllDisconnected();

    // --- Display and log ---
    void SetConnectedIcon(bool connected);
    // Dropped while there is no log page. The duration (seconds) is how
    // long the caller means the line to stand; the log page keeps every
    // line, so it changes nothing there.
    void ShowStatusLine(const std::string& text, int duration = 0);
    // Waits for the log page while there is none.
    void AddWarningLine(const std::string& text);
    void OnHostAnswer(const std::string& hostName, bool answered);

    // --- Registrations (null to leave) ---
    void SetLogPage(std::shared_ptr<ICallWinLogPage> page);
    void SetPTZPage(std::shared_ptr<ICallWinPTZPage> page);
    // The page leaves, unless another one registered since.
    void LeavePTZPage(const ICallWinPTZPage* page);
    // The log page that goes lets go of its registration, and only of its own.
    void LeaveLogPage(const ICallWinLogPage* page);
    void SetConnectionList(std::shared_ptr<ICallWinConnectionList> list);

    // --- Forwarders to the PTZ page ---
    void ShowPTZControl(int window);
    void HidePTZControl();
    void QueuePTZCommand(int32_t ptzCode, int32_t hostCamera, const std::string& text);
    void FlushPTZCommands();
    void SendPTZCommand(int32_t ptzCode, int window, const std::string& text);
    void SelectPTZCamera(int window);
    void SetPTZRealTimeMode(bool on);

private:
    void OnStatusTick();
    // What the joystick last sent to each camera is forgotten.
    void ClearJoystickSteering();
    bool ConnectCurrent(bool group);
    // A registration read or changed under the pages lock; the page is used outside it.
    template <typename T> std::shared_ptr<T> Registered(const std::shared_ptr<T>& slot) const {
        std::lock_guard lock(m_pagesLock);
        return slot;
    }
    template <typename T> void Register(std::shared_ptr<T>& slot, std::shared_ptr<T> page) {
        std::lock_guard lock(m_pagesLock);
        slot = std::move(page);
    }
    // Runs `use` with the PTZ page when one is registered.
    template <typename F> void WithPTZPage(F&& use) const {
        if (const auto page = Registered(m_ptzPage)) {
            use(*page);
        }
    }

    ICallWinView& m_view;
    ICallWinWindow& m_window;
    std::unique_ptr<CConnectionEntryMngr> m_directory;
    std::unique_ptr<IJoystickControl> m_joystick;
    unsigned m_reconnectTimer = 0; // 0 while stopped
    CBitRateDisplay m_bitRate;
    CPendingWarnings m_warnings;

    mutable std::mutex m_pagesLock;
    std::shared_ptr<ICallWinLogPage> m_logPage;
    std::shared_ptr<ICallWinPTZPage> m_ptzPage;
    std::shared_ptr<ICallWinConnectionList> m_connectionList;
    std::shared_ptr<CJoystickSteering> m_steering;
};
