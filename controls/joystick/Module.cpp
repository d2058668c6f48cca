// Registers the joystick control in the class table as the library loads.

#include "controls/joystick/JoystickControl.h"
#include "platform/com/ClassTable.h"

namespace tamblex {
namespace {

struct Registration {
    Registration() {
        plat::com::RegisterClass(CLSID_Joystick, kProgId, kVersionedProgId,
                                 [](const plat::com::IID& iid, void** ppv) {
                                     auto control = plat::com::MakeObject<JoystickControl>();
                                     return static_cast<plat::com::IDispatch*>(control.Get())
                                         ->QueryInterface(iid, ppv);
                                 });
    }
    ~Registration() { plat::com::UnregisterClass(CLSID_Joystick); }
};

const Registration registration;

} // namespace
} // namespace tamblex
