#pragma once

#include "controls/taskowiz/rules/WizardState.h"
#include "platform/com/Dispatch.h"

#include <functional>
#include <span>
#include <string>

// The control's properties and methods by dispatch id, over the shared state.
// What reaches a running wizard (ShowWizard, the progress reports) goes to
// the hooks; without a hook the call changes nothing else.
namespace taskowiz {

struct ControlHooks {
    std::function<bool(int32_t type)> showWizard;
    std::function<void(int16_t percent)> progress;
    std::function<void(const std::string& timeLeft)> timeLeft;
};

class ControlMembers {
public:
    WizardState state;
    ControlHooks hooks;
    // A property was changed since the last save (nothing is saved but the version).
    bool modified = false;

    HRESULT GetIDsOfNames(std::string_view name, plat::com::DISPID* id);
    HRESULT Invoke(plat::com::DISPID id, uint16_t flags, std::span<const plat::com::Variant> args,
                   plat::com::Variant* result);
};

// Argument conversions of the members: a DATE from a date or a number, a
// 16-bit or 32-bit integer, text from text (empty from nothing).
HRESULT DateArg(const plat::com::Variant& v, double& out);
HRESULT ShortArg(const plat::com::Variant& v, int16_t& out);
HRESULT LongArg(const plat::com::Variant& v, int32_t& out);
HRESULT TextArg(const plat::com::Variant& v, std::string& out);
plat::com::Variant DateValue(double oleDate);

} // namespace taskowiz
