#pragma once

#include "controls/ptz/Keypad.h"
#include "controls/ptz/PtzIds.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "ui/ControlHost.h"
#include "ui/StringTable.h"

#include <QPointer>

#include <functional>

#include <span>
#include <string_view>

namespace kxptz {

class KeypadWidget;

// The PTZ keypad control: the host selects a camera and its keypad page
// (ShowControl), passes the DVR host's reports (NewCommand) and hears every
// command of the keypad as SendCommand. It persists nothing.
// Threads: every call, every event and the window's input run on the
// creating (user-interface) thread; there is no lock.
class PtzControl : public plat::com::IDispatch,
                   public plat::com::IConnectionPointContainer,
                   public ui::IHostedControl {
public:
    PtzControl();
    ~PtzControl() override;

    // One counting for every interface (plat::com::Object supplies it).
    HRESULT QueryInterface(const plat::com::IID& iid, void** ppv) override = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;
    void* FindInterface(const plat::com::IID& iid);
    void FinalRelease();

    // --- IDispatch ---
    HRESULT GetIDsOfNames(std::string_view name, plat::com::DISPID* id) override;
    HRESULT Invoke(plat::com::DISPID id, uint16_t flags, std::span<const plat::com::Variant> args,
                   plat::com::Variant* result) override;
    // --- IConnectionPointContainer ---
    HRESULT FindConnectionPoint(const plat::com::IID& iid, plat::com::IConnectionPoint** point) override;
    // --- ui::IHostedControl ---
    QWidget* Widget() override;
    // The keypad asks nothing of its container (the host gives its size).
    void SetSite(ui::IControlSite* site) override;

    // The members, as the dispatch table calls them.
    void SetRealTimeControlMode(int32_t value);
    void ShowControl(int32_t cameraId, int32_t devType);
    void NewCommand(int32_t cmd, int32_t id, std::string_view data);

    const Keypad& Rules() const { return keypad_; }

private:
    void Fire(const Command& command);
    // Runs a call or user action with the control kept alive, then shows the state.
    void Act(const std::function<void(Keypad&)>& action);

    ui::StringTable texts_;
    Keypad keypad_;
    QPointer<KeypadWidget> widget_;
    plat::com::ConnectionPoint events_;
};

} // namespace kxptz
