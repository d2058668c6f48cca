/*
 * Serves the tool bars of the full-screen windows: it makes them, refreshes them together and
 * passes their commands and state questions on to the main view. The connect menu works in two
 * steps that share the directory's indexes: ConnectMenu lists the names in directory order, and
 * ConnectMenuEntry turns the chosen item back into an index and looks the name up again. No
 * directory data is kept between the two.
 */
#include "client/view/DeskToolbars.h"

#include "client/directory/ConnectionEntryMngr.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/video/FullScreenList.h"
#include "client/view/AmbrelView.h"
#include "client/view/ViewMenus.h"
#include "client/view/ViewSettings.h"

std::unique_ptr<CToolbarDlg> CDeskToolbars::MakeToolbar(CFullScreen& window, bool primary) {
    return std::make_unique<CToolbarDlg>(window, primary, *this);
}

// Does nothing without a window list, and passes over windows that have no tool bar of this type,
// so callers get a valid bar each time.
void CDeskToolbars::ForEach(const std::function<void(CToolbarDlg&)>& use) const {
    CFullScreenList* windows = m_view.GetFullScreenList();
    for (int n = 1; windows != nullptr && n <= windows->GetCount(); ++n) {
        CFullScreen* window = windows->GetWindow(n);
        if (auto* bar = window != nullptr ? dynamic_cast<CToolbarDlg*>(window->GetToolbar()) : nullptr) {
            use(*bar);
        }
    }
}

void CDeskToolbars::UpdateAll() const {
    ForEach([](CToolbarDlg& bar) { bar.UpdateButtons(); });
}

void CDeskToolbars::ShowLoginStateAll(bool loggedIn) const {
    ForEach([loggedIn](CToolbarDlg& bar) { bar.ShowLoginState(loggedIn); });
}

bool CDeskToolbars::UpdateToolbarCommand(ui::CmdUI& cmd, bool primary) {
    return m_view.UpdateCommand(cmd, viewcmd::Surface::FullScreenToolbar, primary);
}

void CDeskToolbars::RunCommand(int commandId) {
    m_view.RunFrameCommand(commandId);
}

std::optional<ui::PopupMenu> CDeskToolbars::DropDownMenu(int commandId) {
    return m_view.DropDownMenu(commandId);
}

ui::PopupMenu CDeskToolbars::ConnectMenu() {
    std::vector<std::string> hosts;
    std::vector<std::string> groups;
    if (CCallWin* status = m_view.GetStatusWindow()) {
        const CConnectionEntryMngr& directory = status->Directory();
        for (int i = 0; i < directory.GetHostCount(); ++i) {
            const tagHOSTENTRY* host = directory.GetHostEntry(i);
            // A missing entry still adds an empty name. Dropping it would shift later names: with
            // entry 1 missing, host 2 would sit at position 1 and no longer match its directory
            // index.
            hosts.push_back(host != nullptr ? host->Name : std::string());
        }
        for (int i = 0; i < directory.GetGroupCount(); ++i) {
            const tagGROUPENTRY* group = directory.GetGroupEntry(i);
            groups.push_back(group != nullptr ? group->Name : std::string());
        }
    }
    // Without a status window both lists are empty, and the menu is still built.
    return viewmenus::ToolbarConnectMenu(hosts, groups);
}

void CDeskToolbars::ConnectMenuEntry(int itemId) {
    int index = 0;
    bool group = false;
    CCallWin* status = m_view.GetStatusWindow();
    // The decoder fills both index and group, and they are used only when it accepts the item id.
    if (status == nullptr || !viewcmd::DecodeConnectItem(itemId, index, group)) {
        return;
    }
    const CConnectionEntryMngr& directory = status->Directory();
    std::string name;
    if (group) {
        if (const tagGROUPENTRY* entry = directory.GetGroupEntry(index)) {
            name = entry->Name;
        }
    } else if (const tagHOSTENTRY* entry = directory.GetHostEntry(index)) {
        name = entry->Name;
    }
    // The name stays empty when the directory has no entry at that index any more, for instance
    // after a deletion while the menu was open; nothing is connected then.
    if (!name.empty()) {
        // The same connect as the command's: counts, reconnects and sound.
        m_view.ConnectChosen(DeskEntryChoice{name, group});
    }
}

void CDeskToolbars::AddSnapshot(int window) {
    m_view.AddSnapshotOf(window);
}

void CDeskToolbars::DisconnectAll() {
    m_view.DisconnectAllSessions();
}

bool CDeskToolbars::HasSessions() const {
    const CConnectionMngr* manager = m_view.GetConnectionMngr();
    return manager != nullptr && manager->HasSessions();
}

int CDeskToolbars::CameraCount() const {
    return m_view.GetCameraCount();
}

bool CDeskToolbars::IsAutoHide() const {
    // The settings are read on each call, so a bar sees a change without being told; they must
    // exist by then.
    return m_view.Settings()->Get(&ViewSettingsValues::AutoHideToolbar);
}

void CDeskToolbars::ToggleAutoHide() {
    m_view.ToggleAutoHideToolbar();
}

bool CDeskToolbars::IsLoggedIn() const {
    // Being logged in is not stored here: it is simply the opposite of the view's lock.
    return !m_view.IsLocked();
}

void CDeskToolbars::LogIn() {
    m_view.LogIn();
}

void CDeskToolbars::LogOut() {
    m_view.LogOff();
}
