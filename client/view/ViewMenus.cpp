/*
 * Builds each drop-down afresh from the arguments passed in and returns it by value, so no menu
 * state is kept between openings and a change shows the next time the menu is built. Items carry
 * command ids; enabling, check marks and pictures are then set by the same id. Fixed menus list
 * their items here, while the host and tool bar menus loop over items supplied by the rule
 * modules.
 */
#include "client/view/ViewMenus.h"

#include "client/view/gui/MenuPanelIcons.h"

namespace viewmenus {

namespace {

constexpr int kMenuIconPx = 16;

// Both flags must hold: a command the rule does not handle is disabled even if its enabled flag is
// set.
void ApplyState(ui::PopupMenu& menu, int id, const viewcmd::Inputs& in) {
    const viewcmd::State s = viewcmd::CommandState(id, in);
    menu.Enable(id, s.handled && s.enabled);
}

// Bitmap 0 means the item has no picture: it gets an empty icon and no lookup is made.
QIcon Picture(uint32_t bitmap) {
    return bitmap != 0 ? MenuPanelIcon(bitmap, kMenuIconPx) : QIcon();
}

} // namespace

ui::PopupMenu SettingsMenu(const viewcmd::Inputs& in) {
    using namespace viewcmd;
    ui::PopupMenu menu;
    menu.Add(kGeneralSettings, "General Settings")
        .Add(kMonitorsConfiguration, "Monitors Configuration")
        .AddSeparator()
        .Add(kChangePassword, "Change System Password")
        .Add(kSoundSettings, "Audio/Sound Settings")
        .Add(kRecordingSettings, "Recording Settings")
        .Add(kRemoteAccess, "Remote Access Settings")
        .AddSeparator()
        .Add(kDownloadConList, "Download Connection List")
        .AddSeparator()
        .Add(kUpdateSoftware, "Update Software");
    // Keep this list in step with the items above: one missing here never gets its state from the
    // command rule.
    for (const int id : {kGeneralSettings, kMonitorsConfiguration, kChangePassword, kSoundSettings,
                         kRecordingSettings, kRemoteAccess, kDownloadConList, kUpdateSoftware}) {
        ApplyState(menu, id, in);
    }
    return menu;
}

ui::PopupMenu LayoutModeMenu(int layoutMode) {
    using namespace viewcmd;
    ui::PopupMenu menu;
    menu.Add(kMultiCameraView, "Multi Camera View")
        .Add(kQuadCameraView, "Quad Camera View")
        .Add(kSingleCameraView, "Single Camera View")
        .AddSeparator()
        .Add(kFullScreenView, "Full Screen View");
    menu.SetPicture(kMultiCameraView, Picture(2019));
    menu.SetPicture(kQuadCameraView, Picture(2021));
    menu.SetPicture(kSingleCameraView, Picture(2022));
    menu.SetPicture(kFullScreenView, Picture(2018));
    // Menu order differs from mode numbers: layoutMode 2 checks the quad item, the second row.
    // Full screen is not a layout mode, so it gets no check mark.
    menu.Check(kMultiCameraView, layoutMode == 0);
    menu.Check(kQuadCameraView, layoutMode == 2);
    menu.Check(kSingleCameraView, layoutMode == 1);
    return menu;
}

ui::PopupMenu ConnectionMenu(bool loggedIn, bool connectionWindowVisible) {
    ui::PopupMenu menu;
    if (!loggedIn) {
        // One command serves both texts; the text names the window to switch to, not the one
        // showing.
        menu.Add(viewcmd::kConnectionWindow,
                 connectionWindowVisible ? "Show Event Window" : "Show Connection Window");
    }
    return menu;
}

ui::PopupMenu SnapshotMenu(bool managerVisible) {
    ui::PopupMenu menu;
    menu.Add(viewcmd::kSnapshotManager, "Show Snapshot Manager").AddSeparator().Add(viewcmd::kAddSnapshot, "Add Snapshot");
    menu.Check(viewcmd::kSnapshotManager, managerVisible);
    return menu;
}

ui::PopupMenu HostOptionsMenu(const hostcontrol::Menu& model) {
    ui::PopupMenu menu;
    for (const hostcontrol::MenuItem& item : model.items) {
        // Id 0 marks a separator in the model, so such an entry is never added as a command.
        if (item.id == 0) {
            menu.AddSeparator();
            continue;
        }
        menu.Add(item.id, item.text);
        menu.SetPicture(item.id, Picture(item.bitmap));
        menu.Check(item.id, item.checked);
    }
    // Without outputs the sub-menu is left out altogether.
    if (!model.outputs.empty()) {
        ui::PopupMenu& outputs = menu.AddSubMenu("Digital Outputs");
        for (const hostcontrol::MenuItem& item : model.outputs) {
            outputs.Add(item.id, item.text);
            outputs.Check(item.id, item.checked);
        }
    }
    return menu;
}

ui::PopupMenu ToolbarLayoutMenu(int cameraCount) {
    ui::PopupMenu menu;
    for (const viewcmd::LayoutMenuItem& item : viewcmd::ToolbarLayoutItems()) {
        menu.Add(item.id, item.text);
        menu.SetPicture(item.id, Picture(item.bitmap));
        // Items beyond what cameraCount allows stay listed but disabled.
        menu.Enable(item.id, viewcmd::IsLayoutItemEnabled(item.id, cameraCount));
    }
    return menu;
}

ui::PopupMenu ToolbarConnectMenu(const std::vector<std::string>& hosts, const std::vector<std::string>& groups) {
    ui::PopupMenu menu;
    // Both sub-menus are added even when their list is empty. This one is filled before the menu
    // grows again, so its reference is not used after the second is added.
    ui::PopupMenu& single = menu.AddSubMenu("Single Host Connections");
    for (const viewcmd::ConnectItem& item : viewcmd::ConnectItems(hosts, viewcmd::kFirstHostEntry)) {
        single.Add(item.id, item.name);
    }
    menu.AddSeparator();
    ui::PopupMenu& multiple = menu.AddSubMenu("Multiple Host Connections");
    // Groups take their ids from their own base, separate from the hosts.
    for (const viewcmd::ConnectItem& item : viewcmd::ConnectItems(groups, viewcmd::kFirstGroupEntry)) {
        multiple.Add(item.id, item.name);
    }
    return menu;
}

} // namespace viewmenus
