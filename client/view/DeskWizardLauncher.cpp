/*
 * Runs the wizard's host check through the connection manager's sessions, and bundles that check
 * with its launcher so that both share one lifetime.
 */
#include "client/view/DeskWizardLauncher.h"

#include "client/directory/gui/ConnectionWizardLauncher.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/KXCommRemote.h"

void CConnectionMngrHostCheck::StartHostCheck(const std::vector<std::string>& hostNames) {
    m_connections.ConnectListedHosts(hostNames);
}

void CConnectionMngrHostCheck::EndHostCheck(const std::vector<std::string>& silentHosts) {
    m_connections.HostCheckMode = 0;
    // A silent host's check session would otherwise wait on for ever; the
    // sessions that answered have ended themselves.
    for (int i = 0;; ++i) {
        // Sessions are walked by index until the first null; the shared_ptr keeps each one alive
        // through its OnConnectionClosed call.
        const std::shared_ptr<CKXCommRemote> session = m_connections.GetSessionAt(i);
        if (!session) {
            break;
        }
        for (const std::string& name : silentHosts) {
            if (session->GetHostName() == name) {
                session->OnConnectionClosed();
                break;
            }
        }
    }
}

namespace {
struct OwnedLauncher {
    OwnedLauncher(QWidget* parent, CConnectionEntryMngr& directory, CConnectionMngr& connections)
        : hostCheck(connections), launcher(parent, directory, hostCheck) {}
    // Declared before the launcher, which takes a reference to it: members are built in this order
    // and destroyed in reverse.
    CConnectionMngrHostCheck hostCheck;
    CConnectionWizardLauncher launcher;
};
} // namespace

std::shared_ptr<IConnectionWizardLauncher> MakeConnectionWizardLauncher(QWidget* parent,
                                                                        CConnectionEntryMngr& directory,
                                                                        CConnectionMngr& connections) {
    auto owned = std::make_shared<OwnedLauncher>(parent, directory, connections);
    // Shows the launcher but shares ownership of the whole OwnedLauncher, so hostCheck lives until
    // the last copy goes.
    return std::shared_ptr<IConnectionWizardLauncher>(owned, &owned->launcher);
}
