#pragma once

#include <QIcon>

// The 32 x 32 pictures of the tool-bar buttons, drawn in code.
QIcon ToolBarIcon(int commandId);
