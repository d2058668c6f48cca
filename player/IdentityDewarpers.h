#pragma once

namespace kxviewer {

// Installs dewarpers that show the picture as it is, scaled to the output:
// they stand in until the fisheye and panomorph libraries are built in.
void InstallIdentityDewarpers();

} // namespace kxviewer
