#pragma once

#include "client/video/FullScreen.h"
#include "client/view/MenuPanelHost.h"

#include <memory>

class CAmbrelView;
class IConnectionWizardLauncher;

// The menu panels of the main view's full-screen windows: makes each
// window's panel and answers what the panels ask of the desk. Owned by the
// main view, which outlives every full-screen window. User-interface thread.
class CDeskMenuPanels : public IMenuPanelHost {
public:
    CDeskMenuPanels(CAmbrelView& view, std::shared_ptr<IConnectionWizardLauncher> launcher);
    ~CDeskMenuPanels() override;

    // Makes the menu panel of a new full-screen window; the other slots stay empty.
    FullScreenPanels MakePanels(CFullScreen& window, bool primary);
    // Forwards a list update of the main view to every window's panel.
    void UpdateLists(uint32_t kind, uint64_t clientId);
    // The start-up auto-connect of the connection list, when there is one.
    bool AutoConnect();
    CConnectionListRules* ConnectionList() const { return m_list.get(); }

    // --- IMenuPanelHost ---
    bool HasSessions() const override;
    void ConnectDisconnect() override;
    CConnectionEntryMngr* Directory() override;
    CViewSettings& Settings() override;
    bool SaveSettings() override;
    IConnectionWizardLauncher& WizardLauncher() override { return *m_launcher; }
    bool TakeAutoConnectShot() override;
    void RunCommand(int commandId) override;
    void RegisterConnectionList(std::shared_ptr<CConnectionListRules> list) override;
    void UnregisterConnectionList(const CConnectionListRules* list) override;
    std::optional<cameratree::HostCameras> DescribeSession(uint64_t clientId) override;
    CameraWhereabouts LocateCamera(uint32_t systemId, int slot) override;
    CFullScreen* FullScreenAt(int screenX, int screenY) override;

private:
    CAmbrelView& m_view;
    std::shared_ptr<IConnectionWizardLauncher> m_launcher;
    std::shared_ptr<CConnectionListRules> m_list;
    bool m_autoConnectTaken = false;
};
