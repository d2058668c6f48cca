#pragma once

#include "client/view/CallWinPages.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>

class QRect;
class QWidget;
namespace ui {
class ControlHost;
}

// The suite's controls that the main view and the status window host: made
// by ProgID from the process's class table (a control's library registers it
// as it loads) and called through their dispatch interfaces with typed calls.
// A control raises its events to the sink advised on its connection point for
// IDispatch, as (dispatch id, arguments). A failed call is written to the
// exceptions log and its HRESULT returned; nothing throws.
class CHostedControl {
public:
    using EventHandler = std::function<void(plat::com::DISPID id, std::span<const plat::com::Variant> args)>;

    explicit CHostedControl(const char* progId);
    virtual ~CHostedControl();
    CHostedControl(const CHostedControl&) = delete;
    CHostedControl& operator=(const CHostedControl&) = delete;

    // False when the control is not there (not registered, no library): the
    // caller goes on without it.
    bool Create();
    bool IsCreated() const { return static_cast<bool>(m_dispatch); }
    const char* ProgId() const { return m_progId; }
    // Puts the control's widget into the owner window at rect, under the id and
    // name, where the control can ask to be moved. False, and logged, when the
    // control is not created or has no widget: its calls still work and the
    // caller goes on. The widget leaves the owner window with the wrapper.
    bool Place(QWidget& owner, int controlId, const char* name, const QRect& rect);
    // The placed widget, or null.
    QWidget* PlacedWidget() const;

    // Events arrive on the advising thread when it has an apartment (the
    // user-interface thread does), else on the thread that raises them. The
    // handler is dropped once the wrapper is gone; the sink's lock is held
    // while it runs, so a handler must not wait for the thread that destroys
    // the wrapper.
    HRESULT AdviseEvents(EventHandler handler);

protected:
    HRESULT Call(plat::com::DISPID id, std::initializer_list<plat::com::Variant> args,
                 plat::com::Variant* result = nullptr);
    HRESULT Put(plat::com::DISPID id, plat::com::Variant value);
    HRESULT Get(plat::com::DISPID id, plat::com::Variant* result);
    static plat::com::Variant Date(double oleDate);

private:
    class Sink;
    HRESULT Invoke(plat::com::DISPID id, uint16_t flags, std::span<const plat::com::Variant> args,
                   plat::com::Variant* result);

    const char* m_progId;
    plat::com::ComPtr<plat::com::IDispatch> m_dispatch;
    plat::com::ComPtr<plat::com::IConnectionPoint> m_point;
    plat::com::ComPtr<Sink> m_sink;
    uint32_t m_cookie = 0;
    // Let go first, while the control is still held.
    std::unique_ptr<ui::ControlHost> m_host;
};

// The task wizard (ProgID "TASKOWIZ.TaskoWizCtrl").
class CTaskoWiz : public CHostedControl {
public:
    static constexpr const char* kProgId = "TASKOWIZ.TaskoWizCtrl";
    static constexpr int kControlId = 5011;
    static constexpr const char* kWindowName = "Tasko_wizards";
    CTaskoWiz() : CHostedControl(kProgId) {}

    HRESULT GetUserName(std::string* name);
    HRESULT SetUserName(const std::string& name);
    HRESULT GetNumCameras(int16_t* count);
    HRESULT SetNumCameras(int16_t count);
    HRESULT GetRegistryKey(std::string* key);
    HRESULT SetRegistryKey(const std::string& key);
    HRESULT GetAppPath(std::string* path);
    HRESULT SetAppPath(const std::string& path);
    // The control's own answer is not read: a refused wizard type is silent.
    HRESULT ShowWizard(int32_t wizardType);
    HRESULT AddRecording(double oleDate);
    HRESULT RemoveRecordings();
    HRESULT GetParam(int32_t which, plat::com::Variant* value);
    HRESULT SetCameraInfo(int16_t camera, const std::string& name, int32_t access);
    HRESULT UpdateProgress(int16_t percent);
    HRESULT UpdateTimeLeft(const std::string& text);
    HRESULT SetParentApp(int32_t value);
    HRESULT AddArchive(double oleDate);
    HRESULT AddRecordingInfo(const std::string& fileName, double startOleDate, double endOleDate);
};

// The snapshot manager (ProgID "KXSNAPSHOT.KXSnapshotCtrl").
class CKXSnapshot : public CHostedControl {
public:
    static constexpr const char* kProgId = "KXSNAPSHOT.KXSnapshotCtrl";
    static constexpr const char* kInstanceName = "SnapshotManagerOCXInstance";
    CKXSnapshot() : CHostedControl(kProgId) {}

    HRESULT GetReadyState(int32_t* state);
    HRESULT ShowSnapshotManager(int32_t show, int32_t* result = nullptr);
    HRESULT AddShapshot(const std::string& title);
    HRESULT SetParentPath(const std::string& folder);
    HRESULT IsManagerVisible(int32_t* visible);
    HRESULT ConvertFileTo(const std::string& from, const std::string& to, int32_t a, int32_t b, int32_t c, int32_t d,
                          int32_t* result = nullptr);
    HRESULT ShowImageEditor(const std::string& file);
};

// The joystick reader (ProgID "TamblexJoystickControl.Joystick"), as the
// status window hosts it: enabled and acquired, its axis events passed on.
class CJoystick : public CHostedControl, public IJoystickControl {
public:
    static constexpr const char* kProgId = "TamblexJoystickControl.Joystick";
    static constexpr plat::com::DISPID kEnabled = -514;
    static constexpr plat::com::DISPID kAcquired = 5;
    static constexpr plat::com::DISPID kAxisChanged = 1;
    using AxisHandler = IJoystickControl::AxisHandler;

    CJoystick() : CHostedControl(kProgId) {}
    // Creates the control and takes its axis events (to onAxis until
    // SetAxisHandler changes it); null when it is not there.
    static std::unique_ptr<CJoystick> Make(AxisHandler onAxis);

    void SetEnabled(bool on) override;
    void SetAcquired(bool on) override;
    void SetAxisHandler(AxisHandler handler) override;

private:
    // Shared with the event sink, which may run on the thread that raises
    // the events; the lock is taken alone.
    struct Axes {
        std::mutex lock;
        AxisHandler handler;
    };
    std::shared_ptr<Axes> m_axes = std::make_shared<Axes>();
};

// The PTZ keypad (ProgID "KXPTZRemote.PTZRemote"), as the PTZ page hosts it:
// told which camera to show and what hosts sent; its SendCommand event
// carries the operator's commands.
class CPTZRemote : public CHostedControl {
public:
    static constexpr const char* kProgId = "KXPTZRemote.PTZRemote";
    static constexpr int kControlId = 5023;
    static constexpr const char* kWindowName = "PTZ Wnd";
    static constexpr plat::com::DISPID kSetRealTimeControlMode = 0x60030000;
    static constexpr plat::com::DISPID kShowControl = 0x60030001;
    static constexpr plat::com::DISPID kNewCommand = 0x60030002;
    static constexpr plat::com::DISPID kSendCommandEvent = 1;
    using CommandHandler = std::function<void(int32_t command, int32_t id, const std::string& data)>;

    CPTZRemote() : CHostedControl(kProgId) {}

    HRESULT SetRealTimeControlMode(bool on);
    HRESULT ShowControl(int32_t cameraId, int32_t deviceType);
    HRESULT NewCommand(int32_t command, int32_t id, const std::string& data);
    // The keypad's SendCommand events go to handler (user-interface thread).
    HRESULT AdviseCommands(CommandHandler handler);
};
