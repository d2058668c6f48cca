// Registers the task wizard control in the class table as the library loads.

#include "controls/taskowiz/TaskoWizCtrl.h"
#include "controls/taskowiz/TaskoWizIds.h"
#include "platform/com/ClassTable.h"

namespace taskowiz {
namespace {

struct Registration {
    Registration() {
        plat::com::RegisterClass(CLSID_TaskoWiz, kProgId, kVersionedProgId,
                                 [](const plat::com::IID& iid, void** ppv) {
                                     auto control = plat::com::MakeObject<TaskoWizCtrl>();
                                     return static_cast<plat::com::IDispatch*>(control.Get())
                                         ->QueryInterface(iid, ppv);
                                 });
    }
    ~Registration() { plat::com::UnregisterClass(CLSID_TaskoWiz); }
};

const Registration registration;

} // namespace
} // namespace taskowiz
