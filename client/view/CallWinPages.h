#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The windows that register themselves with the status window, as it uses
// them. Each registers an object it owns by shared ownership and clears the
// registration before it goes, so a call that runs meanwhile keeps the object.

// The log page of the primary monitor's control bar.
class ICallWinLogPage {
public:
    virtual ~ICallWinLogPage() = default;
    // A status line, shown with the current time.
    virtual void AddLine(const std::string& text) = 0;
    // A warning row.
    virtual void AddWarning(const std::string& text) = 0;
};

// The PTZ page of the primary monitor's control bar. QueueCommand is called
// on session threads; the page queues what a host sent and shows it on the
// user-interface thread.
class ICallWinPTZPage {
public:
    virtual ~ICallWinPTZPage() = default;
    virtual void ShowForCamera(int window) = 0;
    virtual void Hide() = 0;
    virtual void QueueCommand(int32_t ptzCode, int32_t hostCamera, const std::string& text) = 0;
    virtual void FlushCommands() = 0;
    virtual void SendCommand(int32_t ptzCode, int window, const std::string& text) = 0;
    virtual void SelectCamera(int window) = 0;
    virtual void SetRealTimeControlMode(bool on) = 0;
};

// The connection list of the menu panel.
class ICallWinConnectionList {
public:
    struct Row {
        std::string name;
        bool group = false; // the row's item data is 1
    };
    virtual ~ICallWinConnectionList() = default;
    // The row at a list position, or at the selection for -1; none when there
    // is no such row.
    virtual std::optional<Row> GetRow(int index) const = 0;
    // A host answered (or not) while a connection wizard may be open; the
    // list passes it to its open wizard.
    virtual void OnHostAnswer(const std::string& hostName, bool answered) = 0;
};

// The joystick control the status window hosts. Its axis events go to the
// joystick steering.
class IJoystickControl {
public:
    // x, y and z, each -1000 to 1000.
    using AxisHandler = std::function<void(int32_t x, int32_t y, int32_t z)>;
    virtual ~IJoystickControl() = default;
    virtual void SetEnabled(bool on) = 0;
    virtual void SetAcquired(bool on) = 0;
    // Where the axis events go from now on (none: nowhere).
    virtual void SetAxisHandler(AxisHandler handler) { (void)handler; }
};
