/*
 * Runs the connection wizard modally, one at a time, and hands it the host answers that arrive
 * while it is open. RunWizard prepares the options, loads the entry to edit and then publishes the
 * wizard through m_open, which OnHostAnswer uses. That pointer refers to a local object, so it is
 * set only around the modal run.
 */
#include "client/directory/gui/ConnectionWizardLauncher.h"

#include <QTimer>

#include "client/core/Monitors.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/DirectorySettings.h"

CConnectionWizardLauncher::CConnectionWizardLauncher(QWidget* parent, CConnectionEntryMngr& directory,
                                                     IWizardHostCheck& hostCheck)
    : m_parent(parent), m_directory(directory), m_hostCheck(hostCheck) {}

CConnectionWizardLauncher::~CConnectionWizardLauncher() = default;

bool CConnectionWizardLauncher::RunWizard(int startPage, const std::string& entryName) {
    if (m_open) {
        return false; // one wizard at a time
    }
    CConnectionWizard::Options options;
    options.startPage = startPage;
    // Starting on any page but the choice page means editing an existing entry.
    options.edit = startPage != wizard::kPageChoice;
    options.newHostLogin = RegGetString(g_strSettingsKey, kSettingImportDefaultLogin, kDefaultImportLogin);
    options.displayCount = [] {
        uint32_t count = 1;
        CountAttachedDisplays(&count);
        return static_cast<int>(count);
    };
    CConnectionWizard wizard(m_directory, m_hostCheck, options, m_parent);
    if (startPage == wizard::kPageHostConnection) {
        const tagHOSTENTRY* host = m_directory.GetHostEntryByName(entryName, 0);
        // Returning here is harmless to later runs, as m_open is not set yet.
        if (!host) {
            return false;
        }
        wizard.SetHostEntry(*host);
        wizard.SetEntryName(entryName);
    } else if (startPage == wizard::kPageGroupHosts) {
        const tagGROUPENTRY* group = m_directory.GetGroupEntryByName(entryName);
        if (!group) {
            return false;
        }
        wizard.SetGroupEntry(*group);
        wizard.SetEntryName(entryName);
    }
    m_open = &wizard;
    if (m_onOpen) {
        // The zero timer waits for event processing, so the callback does not run before the start
        // page is requested. Using the wizard as context drops the call if the wizard is destroyed
        // first.
        QTimer::singleShot(0, &wizard, [this, &wizard] {
            if (m_onOpen) {
                m_onOpen(wizard);
            }
        });
    }
    wizard.ShowStartPage();
    wizard.DoModal();
    // Cleared before the local wizard goes away, so a late answer finds null and is ignored.
    m_open = nullptr;
    return wizard.Committed();
}

void CConnectionWizardLauncher::OnHostAnswer(const std::string& hostName, bool answered) {
    if (m_open) {
        m_open->OnHostAnswer(hostName, answered);
    }
}
