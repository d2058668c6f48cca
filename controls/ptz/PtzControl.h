#pragma once

#include "controls/ptz/Keypad.h"
#include "controls/ptz/PtzIds.h"
#include "ui/DispatchControl.h"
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
class PtzControl : public ui::DispatchControl<PtzControl> {
public:
    PtzControl();
    ~PtzControl() override;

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
};

} // namespace kxptz
