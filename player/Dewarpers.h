#pragma once

namespace kxviewer {

// The player's camera windows dewarp fisheye and panomorph pictures with the
// dewarpers the desk uses, and set lenses up with the same dialog.
void InstallDewarpers();

} // namespace kxviewer
