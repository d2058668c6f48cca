/*
 * Exposes the keypad's rules to a host as a dispatch control. Host calls come in through the
 * member table, which checks and converts the arguments; they and the window's actions then run
 * through Act on one shared Keypad, after which the window is brought up to date. Commands the
 * keypad raises leave through Fire to the event sinks, possibly while an action is still running.
 */
#include "controls/ptz/PtzControl.h"

#include "controls/ptz/KeypadWidget.h"

#include <array>

namespace ui {
std::string_view KXPTZRemoteStringsText();
}

namespace kxptz {

namespace com = plat::com;
using com::DISPID;
using com::Variant;

namespace {

// Does not check i, so the caller must have tested args.size() first.
HRESULT IntArg(std::span<const Variant> args, size_t i, int32_t* out) {
    return com::ChangeTypeToI4(args[i], *out);
}

using Member = com::DispMember<PtzControl>;

// Each entry converts its arguments before it calls the control, so a failed conversion changes
// nothing in the keypad.
const Member kMembers[] = {
    {DISPID_SETREALTIMECONTROLMODE, "SetRealTimeControlMode", nullptr, nullptr,
     [](PtzControl& c, std::span<const Variant> args, Variant*) {
         if (args.size() != 1) {
             return com::DISP_E_BADPARAMCOUNT;
         }
         int32_t value = 0;
         const HRESULT hr = IntArg(args, 0, &value);
         if (com::Succeeded(hr)) {
             c.SetRealTimeControlMode(value);
         }
         return hr;
     }},
    {DISPID_SHOWCONTROL, "ShowControl", nullptr, nullptr,
     [](PtzControl& c, std::span<const Variant> args, Variant*) {
         if (args.size() != 2) {
             return com::DISP_E_BADPARAMCOUNT;
         }
         int32_t camera = 0;
         int32_t type = 0;
         HRESULT hr = IntArg(args, 0, &camera);
         if (com::Succeeded(hr)) {
             hr = IntArg(args, 1, &type);
         }
         if (com::Succeeded(hr)) {
             c.ShowControl(camera, type);
         }
         return hr;
     }},
    {DISPID_NEWCOMMAND, "NewCommand", nullptr, nullptr,
     [](PtzControl& c, std::span<const Variant> args, Variant*) {
         if (args.size() != 3) {
             return com::DISP_E_BADPARAMCOUNT;
         }
         int32_t cmd = 0;
         int32_t id = 0;
         HRESULT hr = IntArg(args, 0, &cmd);
         if (com::Succeeded(hr)) {
             hr = IntArg(args, 1, &id);
         }
         if (com::Failed(hr)) {
             return hr;
         }
         // An empty variant passes as well as a string, but the argument must still be present
         // because the count is fixed at three.
         if (args[2].vt != com::VT_BSTR && args[2].vt != com::VT_EMPTY) {
             return com::DISP_E_TYPEMISMATCH;
         }
         c.NewCommand(cmd, id, args[2].str);
         return com::S_OK;
     }},
};

} // namespace

PtzControl::PtzControl()
    : DispatchControl(
          {.dispatch = IID_PTZRemote, .events = DIID_PTZRemoteEvents, .sinks = com::IID_IDispatch}, kMembers),
      keypad_([this](const Command& command) { Fire(command); }) {
    texts_.Load(ui::KXPTZRemoteStringsText());
}

PtzControl::~PtzControl() {
    // The pointer is null when no window was made or its parent has already destroyed it. Detach
    // comes first because the window's callback captures this control, which the window may
    // outlive.
    if (KeypadWidget* widget = widget_.data()) {
        widget->Detach();
        // A window in the middle of its own input goes once that is over.
        if (widget->InAction()) {
            widget->hide();
            // Without a parent, the window cannot be destroyed as a child of the host's window
            // before the deferred delete runs.
            widget->setParent(nullptr);
            widget->deleteLater();
        } else {
            delete widget;
        }
    }
}

void PtzControl::SetRealTimeControlMode(int32_t value) {
    Act([value](Keypad& k) { k.SetRealTimeControlMode(value); });
}

void PtzControl::ShowControl(int32_t cameraId, int32_t devType) {
    Act([cameraId, devType](Keypad& k) { k.ShowControl(cameraId, devType); });
}

void PtzControl::NewCommand(int32_t cmd, int32_t id, std::string_view data) {
    // The copy keeps the text valid through the action, even if a sink changes the caller's buffer
    // meanwhile.
    const std::string text(data);
    Act([cmd, id, &text](Keypad& k) { k.NewCommand(cmd, id, text); });
}

// Calls can nest, since a sink may call back into the control during an action. Releasing keep on
// return may destroy the control, so a caller must not touch its members after Act.
void PtzControl::Act(const std::function<void(Keypad&)>& action) {
    // A sink may let the control go from its event.
    const com::ComPtr<com::IDispatch> keep(static_cast<com::IDispatch*>(this));
    action(keypad_);
    // Tested after the action, as a sink may have destroyed the window during it.
    if (widget_ && !widget_->InAction()) {
        widget_->Sync();
    }
}

void PtzControl::Fire(const Command& command) {
    const std::array<Variant, 3> args{Variant::I4(command.code), Variant::I4(command.id),
                                      Variant::Text(command.data)};
    // Every sink hears the command, whatever the ones before it answered.
    FireToEverySink(DISPID_SENDCOMMAND, args);
}

QWidget* PtzControl::Widget() {
    // Also true after the host has destroyed an earlier window; the new one works on the same
    // keypad_, so the state carries over.
    if (!widget_) {
        widget_ = new KeypadWidget(keypad_, [this](const std::function<void(Keypad&)>& action) { Act(action); },
                                   texts_);
    }
    return widget_.data();
}

void PtzControl::SetSite(ui::IControlSite*) {}

} // namespace kxptz
