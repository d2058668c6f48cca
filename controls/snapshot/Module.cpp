// Registers the snapshot control in the class table as the library loads.

#include "controls/snapshot/SnapshotControl.h"
#include "platform/com/ClassTable.h"

namespace kxsnap {
namespace {

struct Registration {
    Registration() {
        plat::com::RegisterClass(CLSID_KXSnapshot, kProgId, kVersionedProgId,
                                 [](const plat::com::IID& iid, void** ppv) {
                                     auto control = plat::com::MakeObject<SnapshotControl>();
                                     return static_cast<plat::com::IDispatch*>(control.Get())
                                         ->QueryInterface(iid, ppv);
                                 });
    }
    ~Registration() { plat::com::UnregisterClass(CLSID_KXSnapshot); }
};

const Registration registration;

} // namespace
} // namespace kxsnap
