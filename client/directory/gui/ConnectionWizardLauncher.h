#pragma once

#include <functional>
#include <string>

#include "client/directory/ConnectionWizardLauncher.h"
#include "client/directory/gui/ConnectionWizard.h"

class CConnectionEntryMngr;
class QWidget;

// Opens the connection wizard for the connection list and passes the hosts'
// answers to it while it is open. User-interface thread only.
class CConnectionWizardLauncher : public IConnectionWizardLauncher {
public:
    CConnectionWizardLauncher(QWidget* parent, CConnectionEntryMngr& directory, IWizardHostCheck& hostCheck);
    ~CConnectionWizardLauncher() override;

    bool RunWizard(int startPage, const std::string& entryName) override;
    void OnHostAnswer(const std::string& hostName, bool answered) override;

    // The wizard while RunWizard runs it (tests drive it), else null.
    CConnectionWizard* OpenWizard() const { return m_open; }
    // Called once the wizard shows, before its modal loop runs (tests).
    void SetOnOpen(std::function<void(CConnectionWizard&)> onOpen) { m_onOpen = std::move(onOpen); }

private:
    QWidget* m_parent;
    CConnectionEntryMngr& m_directory;
    IWizardHostCheck& m_hostCheck;
    CConnectionWizard* m_open = nullptr;
    std::function<void(CConnectionWizard&)> m_onOpen;
};
