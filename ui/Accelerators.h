#pragma once

#include "ui/AcceleratorTable.h"

#include <functional>

class QWidget;

namespace ui {

// Gives a frame or dialog its accelerator table: while a widget of window
// has the keyboard, a key the table knows runs handler(commandId) before the
// focused control, the dialog (Enter, Escape) or any shortcut sees it; when
// the handler returns false the key goes on as usual. The table lives as long
// as the window; installing again replaces it. An empty table removes it.
void InstallAccelerators(QWidget& window, AcceleratorTable table, std::function<bool(int commandId)> handler);

} // namespace ui
