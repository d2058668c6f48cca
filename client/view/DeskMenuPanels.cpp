/*
 * Connects the menu panels of the full-screen windows with the main view: MakePanels hands each
 * panel this object as its host, and the panels' questions are answered from the view's connection
 * manager, status window and settings. These are fetched anew on each call, and the manager, the
 * status window and the window list may be null. The state kept here is the wizard launcher, the
 * registered connection list, which the status window is also given, and the one-time auto-connect
 * mark.
 */
#include "client/view/DeskMenuPanels.h"

#include "client/core/ProgramGlobals.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/video/FullScreenList.h"
#include "client/view/MonitorAtPoint.h"
#include "client/view/AmbrelView.h"
#include "client/view/ViewSettings.h"
#include "client/view/gui/MenuDlg.h"
#include "client/view/gui/WizardUnavailable.h"

#include <cstring>

CDeskMenuPanels::CDeskMenuPanels(CAmbrelView& view, std::shared_ptr<IConnectionWizardLauncher> launcher)
    : m_view(view), m_launcher(launcher ? std::move(launcher) : std::make_shared<CWizardUnavailableLauncher>()) {}

CDeskMenuPanels::~CDeskMenuPanels() = default;

FullScreenPanels CDeskMenuPanels::MakePanels(CFullScreen& window, bool primary) {
    FullScreenPanels panels;
    panels.menu = std::make_unique<CMenuDlg>(primary, window, *this);
    return panels;
}

void CDeskMenuPanels::UpdateLists(uint32_t kind, uint64_t clientId) {
    CFullScreenList* windows = m_view.GetFullScreenList();
    // Windows are numbered from 1 to GetCount inclusive. The cast yields null for a window without
    // a panel or with a panel of another type, and such a window is skipped.
    for (int n = 1; windows != nullptr && n <= windows->GetCount(); ++n) {
        CFullScreen* window = windows->GetWindow(n);
        if (auto* panel = window != nullptr ? dynamic_cast<CMenuDlg*>(window->GetMenuPanel()) : nullptr) {
            panel->UpdateLists(kind, clientId);
        }
    }
}

bool CDeskMenuPanels::AutoConnect() {
    // The list may go while it connects (a group's layout rebuilds windows).
    const auto list = m_list;
    return list && list->AutoConnect();
}

bool CDeskMenuPanels::HasSessions() const {
    const CConnectionMngr* manager = m_view.GetConnectionMngr();
    return manager != nullptr && manager->HasSessions();
}

void CDeskMenuPanels::ConnectDisconnect() {
    m_view.OnConnectDisconnect();
}

CConnectionEntryMngr* CDeskMenuPanels::Directory() {
    CCallWin* status = m_view.GetStatusWindow();
    return status != nullptr ? &status->Directory() : nullptr;
}

// The settings are dereferenced untested, so the view must have them before a panel asks.
CViewSettings& CDeskMenuPanels::Settings() {
    return *m_view.Settings();
}

bool CDeskMenuPanels::SaveSettings() {
    return m_view.Settings()->Save(g_strSettingsKey);
}

// The first caller gets true and each later one false for as long as this object lives, so panels
// made later don't connect again.
bool CDeskMenuPanels::TakeAutoConnectShot() {
    const bool first = !m_autoConnectTaken;
    m_autoConnectTaken = true;
    return first;
}

void CDeskMenuPanels::RunCommand(int commandId) {
    m_view.OnCommand(commandId);
}

void CDeskMenuPanels::RegisterConnectionList(std::shared_ptr<CConnectionListRules> list) {
    // The copy must come before the move below, which leaves the parameter empty.
    m_list = list;
    if (CCallWin* status = m_view.GetStatusWindow()) {
        status->SetConnectionList(std::move(list));
    }
}

void CDeskMenuPanels::UnregisterConnectionList(const CConnectionListRules* list) {
    // Only the list registered last may clear the registration. If panel B registered after panel
    // A, A's later call leaves B's list in place.
    if (m_list.get() != list) {
        return;
    }
    m_list.reset();
    if (CCallWin* status = m_view.GetStatusWindow()) {
        status->SetConnectionList(nullptr);
    }
}

std::optional<cameratree::HostCameras> CDeskMenuPanels::DescribeSession(uint64_t clientId) {
    const CConnectionMngr* manager = m_view.GetConnectionMngr();
    const auto session = manager != nullptr ? manager->FindSession(clientId) : nullptr;
    if (!session) {
        return std::nullopt;
    }
    cameratree::HostCameras host;
    host.hostName = session->GetHostName();
    host.systemId = session->GetSystemId();
    const CHostInfo info = session->GetHostInfo();
    const int count = session->GetHostCameraCount();
    // The host's own count is capped by the size of the camera array, so a larger count can't
    // index past its end.
    for (int slot = 0; slot < count && slot < CHostInfo::kMaxCameras; ++slot) {
        const HostCameraRecord& camera = info.m_cameras[slot];
        // Unavailable slots are left out but the others keep their numbers: with slots 0 and 2
        // available, the result holds 0 and 2, not 0 and 1.
        if (camera.bAvailable != 0) {
            // The name field may be filled to its last byte without a terminator, so strnlen stops
            // at the field's size.
            host.cameras.push_back({slot, std::string(camera.szCameraName, strnlen(camera.szCameraName,
                                                                                    sizeof camera.szCameraName))});
        }
    }
    return host;
}

IMenuPanelHost::CameraWhereabouts CDeskMenuPanels::LocateCamera(uint32_t systemId, int slot) {
    CameraWhereabouts where;
    const CConnectionMngr* manager = m_view.GetConnectionMngr();
    const auto session = manager != nullptr ? manager->GetSessionBySystemId(systemId) : nullptr;
    // The slot is checked against the array's size, not the host's camera count. On failure the
    // caller gets a default CameraWhereabouts.
    if (!session || slot < 0 || slot >= CHostInfo::kMaxCameras) {
        return where;
    }
    where.connected = true;
    // The window is looked up by host name and camera name, so the system id and slot are first
    // turned into that pair.
    const CHostInfo info = session->GetHostInfo();
    const HostCameraRecord& camera = info.m_cameras[slot];
    where.shownIn = CConnectionMngr::FindCameraWindow(
        session->GetHostName(), std::string(camera.szCameraName, strnlen(camera.szCameraName, sizeof camera.szCameraName)));
    return where;
}

CFullScreen* CDeskMenuPanels::FullScreenAt(int screenX, int screenY) {
    long monitor = 0;
    CFullScreenList* windows = m_view.GetFullScreenList();
    // Anything but S_OK counts as no monitor, so the number is compared below only when the lookup
    // has set it.
    if (windows == nullptr || GetMonitorNumberFromPoint(screenX, screenY, &monitor) != S_OK) {
        return nullptr;
    }
    for (int n = 1; n <= windows->GetCount(); ++n) {
        CFullScreen* window = windows->GetWindow(n);
        if (window != nullptr && window->GetMonitorNumber() == monitor) {
            return window;
        }
    }
    return nullptr;
}
