/*
 * Builds the wizard's six pages around one shared state and passes the answers of a host check to
 * the page that shows them. The pages reach the state, the directory and the check's progress
 * through the wizard reference they are given. The directory and the host checker are held by
 * reference and must outlive the wizard.
 */
#include "client/directory/gui/ConnectionWizard.h"

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/gui/WizardGroupPages.h"
#include "client/directory/gui/WizardHostPages.h"
#include "ui/StringTable.h"

CConnectionWizard::CConnectionWizard(CConnectionEntryMngr& directory, IWizardHostCheck& hostCheck, Options options,
                                     QWidget* parent)
    : ui::PropertySheet(ui::LoadString(104), parent), m_directory(directory), m_hostCheck(hostCheck),
      m_options(std::move(options)) {
    // Filled in before the pages are made, since each page receives the wizard and can read its
    // state from then on.
    m_state.edit = m_options.edit;
    m_state.startPage = m_options.startPage;
    wizard::InitWorkingEntries(m_state, m_options.newHostLogin);
    m_page1 = std::make_unique<CConnectionPage1>(*this);
    m_page2 = std::make_unique<CConnectionPage2>(*this);
    m_page3 = std::make_unique<CConnectionPage3>(*this);
    m_page4 = std::make_unique<CConnectionPage4>(*this);
    m_page5 = std::make_unique<CConnectionPage5>(*this);
    m_page6 = std::make_unique<CConnectionPage6>(*this);
    for (ui::PropertyPage* page : std::initializer_list<ui::PropertyPage*>{
             m_page1.get(), m_page2.get(), m_page3.get(), m_page4.get(), m_page5.get(), m_page6.get()}) {
        AddPage(page);
    }
    SetWizardMode();
}

CConnectionWizard::~CConnectionWizard() {
    // Hidden while the pages are whole: hiding moves the focus, and a focused
    // edit then reports to its page.
    hide();
    // Closing the wizard during a check thus still ends the sessions of hosts that have not
    // answered.
    EndHostCheck();
    // The sheet's layout holds the pages; take them out before they go.
    for (ui::PropertyPage* page : std::initializer_list<ui::PropertyPage*>{
             m_page1.get(), m_page2.get(), m_page3.get(), m_page4.get(), m_page5.get(), m_page6.get()}) {
        page->setParent(nullptr);
    }
    m_directory.ClearGroup(&m_state.workingGroup);
}

void CConnectionWizard::SetHostEntry(const tagHOSTENTRY& host) {
    wizard::SetHostEntry(m_state, host);
}

void CConnectionWizard::SetGroupEntry(const tagGROUPENTRY& group) {
    wizard::SetGroupEntry(m_state, m_directory, group);
}

void CConnectionWizard::ShowStartPage() {
    SetActivePage(m_state.startPage);
}

int CConnectionWizard::DisplayCount() const {
    // Without a callback one display is assumed.
    return m_options.displayCount ? m_options.displayCount() : 1;
}

void CConnectionWizard::OnHostAnswer(const std::string& hostName, bool success) {
    // Answers that arrive while no check is waiting are dropped, as are those for which the
    // progress gives no row.
    if (!m_progress.Waiting()) {
        return;
    }
    const std::optional<wizard::HostAnswerRow> row = m_progress.OnHostAnswer(hostName, success);
    if (!row) {
        return;
    }
    m_page5->UpdateHostStatus(*row);
    // Tested after the answer was counted, so the last host updates its row and then brings up the
    // result.
    if (m_progress.Done()) {
        m_page5->ShowDone(m_progress.AnySuccess());
    }
}

void CConnectionWizard::EndHostCheck() {
    // The chosen hosts that have not answered yet have their sessions ended.
    const std::vector<std::string> silent = m_progress.Waiting() ? m_progress.Pending() : std::vector<std::string>{};
    // Read before Stop, like the pending hosts, because Stop ends the progress both come from. A
    // finished check still calls the host checker, with an empty list; one that never started does
    // not.
    const bool started = m_progress.Waiting() || m_progress.Done();
    m_progress.Stop();
    if (started) {
        m_hostCheck.EndHostCheck(silent);
    }
}
