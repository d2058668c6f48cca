#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/directory/ConnectionWizardLauncher.h"
#include "client/directory/gui/ConnectionWizard.h"
#include "client/view/CallWinPages.h"

class CConnectionEntryMngr;
class CConnectionMngr;
class QWidget;

// The host check of the wizard through the connection manager: host-check
// mode on while page 4 waits, and off (with the silent hosts' sessions
// ended) when it is left.
class CConnectionMngrHostCheck : public IWizardHostCheck {
public:
    explicit CConnectionMngrHostCheck(CConnectionMngr& connections) : m_connections(connections) {}
    void StartHostCheck(const std::vector<std::string>& hostNames) override;
    void EndHostCheck(const std::vector<std::string>& silentHosts) override;

private:
    CConnectionMngr& m_connections;
};

// The program's launcher: the wizard's host check runs through the
// connection manager and lives as long as the launcher.
std::shared_ptr<IConnectionWizardLauncher> MakeConnectionWizardLauncher(QWidget* parent,
                                                                        CConnectionEntryMngr& directory,
                                                                        CConnectionMngr& connections);

// Until the menu panel's connection list takes over: a connection list for
// the status window that has no rows and passes the hosts' answers to the
// open wizard.
class CWizardAnswerList : public ICallWinConnectionList {
public:
    explicit CWizardAnswerList(IConnectionWizardLauncher& launcher) : m_launcher(launcher) {}
    std::optional<Row> GetRow(int) const override { return std::nullopt; }
    void OnHostAnswer(const std::string& hostName, bool answered) override {
        m_launcher.OnHostAnswer(hostName, answered);
    }

private:
    IConnectionWizardLauncher& m_launcher;
};
