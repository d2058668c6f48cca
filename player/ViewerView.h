#pragma once

#include "ui/CommandState.h"

#include <QPoint>

class QWidget;

namespace kxviewer {

// The commands of the player's tool bar and application.
enum ViewerCommand : int {
    ID_VIEWS = 32794,        // "Change View Mode" (with the views menu on its arrow)
    ID_CLIPBOARD = 32782,    // "Copy picture to the clipboard"
    ID_SETUP = 32796,        // "Global Configuration"
    ID_VIEW_SIZE = 32791,    // "Change Screen Size"
    ID_HELP = 57670,         // the standard help command; the player has no handler
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,
};

// The main frame's view: the one window between the tool bar and the status
// bars. The frame routes the tool bar's commands and its closing through it.
// User-interface thread only.
class IViewerView {
public:
    virtual ~IViewerView() = default;

    virtual QWidget* Widget() = 0;
    // "Theme" as the view loaded it: 0 classic window, 1 full-screen interface.
    virtual int GetTheme() const = 0;
    // A tool-bar or menu command; false when the view has no handler.
    virtual bool OnCommand(int commandId) = 0;
    // The command's state for the bars; false when the view has no handler.
    virtual bool OnUpdateCommand(ui::CmdUI& cmd) = 0;
    // The arrow of "Views": the views menu at the given screen point.
    virtual void ShowViewsMenu(QPoint screenPoint) = 0;
    // The frame is closing: the view closes and deletes its playback dialog.
    virtual void CloseForExit() = 0;
};

} // namespace kxviewer
