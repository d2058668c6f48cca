#pragma once

#include "client/video/VWndDewarpers.h"

#include <memory>

namespace kxviewer {

// The panomorph view of camera window `window` (0-based), with the lens the
// operator set up for that window.
std::unique_ptr<IPanomorphDewarper> CreateViewerPanomorph(int window);

// The player's camera windows dewarp fisheye and panomorph pictures with the
// dewarpers the desk uses, and set lenses up with the same dialog.
void InstallDewarpers();

} // namespace kxviewer
