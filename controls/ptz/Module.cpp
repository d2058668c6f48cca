// Registers the PTZ keypad control in the class table as the library loads.

#include "controls/ptz/PtzControl.h"
#include "platform/com/ClassTable.h"

namespace kxptz {
namespace {

struct Registration {
    Registration() {
        plat::com::RegisterClass(CLSID_PTZRemote, kProgId, kVersionedProgId,
                                 [](const plat::com::IID& iid, void** ppv) {
                                     auto control = plat::com::MakeObject<PtzControl>();
                                     return static_cast<plat::com::IDispatch*>(control.Get())
                                         ->QueryInterface(iid, ppv);
                                 });
    }
    ~Registration() { plat::com::UnregisterClass(CLSID_PTZRemote); }
};

const Registration registration;

} // namespace
} // namespace kxptz
