#pragma once

#include <QIcon>

namespace kxviewer {

// The 32 x 32 pictures of the player's tool-bar buttons, drawn in code in the
// same manner as the client's.
QIcon ToolBarIcon(int commandId);

} // namespace kxviewer
