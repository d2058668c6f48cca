#include "player/Dewarpers.h"

#include "client/core/ProgramGlobals.h"
#include "client/video/IMVCamera.h"
#include "client/video/KXOmniCameras.h"
#include "client/video/LensSetupDlg.h"
#include "client/video/VWndDewarpers.h"
#include "player/ViewerRules.h"

#include <memory>

namespace kxviewer {

std::unique_ptr<IPanomorphDewarper> CreateViewerPanomorph(int window) {
    // The view keeps its steered viewpoint under the window's own lens key
    // (the settings key followed by the window number + 1), beside the lens
    // the operator set up for it.
    auto view = std::make_unique<CIMVCamera>(window + 1);
    const PanomorphLens lens = LoadPanomorphLens(g_strSettingsKey, window);
    view->ApplyViewSettings(lens.viewType, lens.mount);
    return view;
}

void InstallDewarpers() {
    SetOmniDewarperFactory([] { return std::make_unique<CKXOmniCameras>(); });
    SetPanomorphDewarperFactory(CreateViewerPanomorph);
    SetOmniLensDialogResponder(CLensSetupDlg::Run);
}

} // namespace kxviewer
