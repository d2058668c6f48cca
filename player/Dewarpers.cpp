#include "player/Dewarpers.h"

#include "client/video/IMVCamera.h"
#include "client/video/KXOmniCameras.h"
#include "client/video/LensSetupDlg.h"
#include "client/video/VWndDewarpers.h"

#include <memory>

namespace kxviewer {

void InstallDewarpers() {
    SetOmniDewarperFactory([] { return std::make_unique<CKXOmniCameras>(); });
    SetPanomorphDewarperFactory([](int window) { return std::make_unique<CIMVCamera>(window); });
    SetOmniLensDialogResponder(CLensSetupDlg::Run);
}

} // namespace kxviewer
