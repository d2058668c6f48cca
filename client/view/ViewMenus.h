#pragma once

#include "client/view/HostControlRules.h"
#include "client/view/ViewCommands.h"
#include "ui/PopupMenu.h"

#include <string>
#include <vector>

// The view's drop-down menus, built as plain menus (tests read them without
// opening them); the states come from the command rule.
namespace viewmenus {

// "Global Configuration": the settings menu.
ui::PopupMenu SettingsMenu(const viewcmd::Inputs& in);
// The frame's layout drop-down: multi, quad and single camera view, then
// "Full Screen View"; the current layout mode carries the check mark.
ui::PopupMenu LayoutModeMenu(int layoutMode);
// The frame's connection drop-down: with no session logged in, the one item
// that shows the event or the connection window; else empty.
ui::PopupMenu ConnectionMenu(bool loggedIn, bool connectionWindowVisible);
// The snapshot drop-down.
ui::PopupMenu SnapshotMenu(bool managerVisible);
// "Host Control": the host options and the outputs sub-menu.
ui::PopupMenu HostOptionsMenu(const hostcontrol::Menu& model);
// The full-screen tool bar's layout menu.
ui::PopupMenu ToolbarLayoutMenu(int cameraCount);
// The full-screen tool bar's connect menu over the directory's host and group
// names (in the directory's order).
ui::PopupMenu ToolbarConnectMenu(const std::vector<std::string>& hosts, const std::vector<std::string>& groups);

} // namespace viewmenus
