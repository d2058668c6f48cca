#pragma once

#include "controls/joystick/JoystickIds.h"
#include "platform/com/Stream.h"
#include "platform/joystick/JoystickDevice.h"
#include "ui/DispatchControl.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <string>

class QTimer;

namespace tamblex {

class JoystickWidget;

// The joystick control: reads the first joystick while acquired, on a timer
// of the thread that created it, and raises an event for every change.
// Threads: every call, the timer and every event run on the creating thread
// (the user-interface thread); there is no lock.
class JoystickControl : public ui::DispatchControl<JoystickControl>, public plat::com::IPersistStreamInit {
public:
    JoystickControl();
    ~JoystickControl() override;

    // One counting for both bases (plat::com::Object supplies it).
    HRESULT QueryInterface(const plat::com::IID& iid, void** ppv) override = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;
    // IPersistStreamInit besides the hosted control's interfaces.
    void* FindInterface(const plat::com::IID& iid);
    // Closes the device, then lets the sinks go.
    void FinalRelease();

    // --- IPersistStreamInit: a version word, UpdateInterval and Enabled ---
    HRESULT GetClassID(plat::com::CLSID* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(plat::com::IStream* stream) override;
    HRESULT Save(plat::com::IStream* stream, bool clearDirty) override;
    HRESULT GetSizeMax(uint64_t* size) override;
    HRESULT InitNew() override;
    // --- ui::IHostedControl ---
    QWidget* Widget() override;
    void SetSite(ui::IControlSite* site) override;

    // Members, as the dispatch table calls them.
    int32_t UpdateInterval() const { return interval_; }
    HRESULT PutUpdateInterval(int32_t milliseconds);
    bool Enabled() const { return enabled_; }
    HRESULT PutEnabled(bool on);
    HRESULT DeviceType(int32_t* type) const;
    HRESULT InstanceName(std::string* name) const;
    HRESULT ProductName(std::string* name) const;
    // 1 while polling, 0 otherwise (and without a device).
    int16_t Acquired() const { return device_ && polling_ ? 1 : 0; }
    HRESULT PutAcquired(bool on);
    HRESULT ObjectCount(uint32_t type, int32_t* count) const;

    // Reads the device once and raises the events of what changed since the
    // last reading.
    HRESULT PollDevice();

private:
    HRESULT OpenDevice();
    void CloseDevice();
    HRESULT StartPolling();
    HRESULT StopPolling();
    void StartTimer();
    void Fire(plat::com::DISPID id, std::span<const plat::com::Variant> args);
    // Cuts the window to its fixed size and asks the container for it.
    void KeepSize();

    int32_t interval_ = kDefaultUpdateInterval;
    bool enabled_ = false;
    // Enabled was stored on but the stick could not be opened at the load.
    bool savedEnabledPending_ = false;
    bool polling_ = false;
    bool dirty_ = false;
    std::unique_ptr<plat::joystick::Joystick> device_;
    plat::joystick::ObjectCounts counts_{};
    plat::joystick::JoystickState previous_;
    std::unique_ptr<QTimer> timer_;
    QPointer<JoystickWidget> widget_;
    QMetaObject::Connection widgetGone_;
    ui::IControlSite* site_ = nullptr;
    // What the last event's failing sink answered (nobody reads it).
    HRESULT lastFireResult_ = plat::com::S_OK;
};

} // namespace tamblex
