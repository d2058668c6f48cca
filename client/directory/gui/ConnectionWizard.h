#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/directory/ConnectionWizardModel.h"
#include "ui/PropertySheet.h"

class CConnectionEntryMngr;
class CConnectionPage1;
class CConnectionPage2;
class CConnectionPage3;
class CConnectionPage4;
class CConnectionPage5;
class CConnectionPage6;

// How the wizard checks the hosts of a group: it connects them in host-check
// mode and, when the check page is left, ends host-check mode and the
// sessions of hosts that have not answered.
class IWizardHostCheck {
public:
    virtual ~IWizardHostCheck() = default;
    virtual void StartHostCheck(const std::vector<std::string>& hostNames) = 0;
    virtual void EndHostCheck(const std::vector<std::string>& silentHosts) = 0;
};

// The connection wizard: six pages (0 the choice, 1 and 2 a host, 3 to 5 a
// group) over working copies; Finish on page 2 or 5 changes the directory.
// User-interface thread only.
class CConnectionWizard : public ui::PropertySheet {
public:
    struct Options {
        int startPage = wizard::kPageChoice;
        bool edit = false;
        // The login a new host starts with.
        std::string newHostLogin;
        // Displays attached to the desktop (a new group gets a monitor record
        // for each one after the first).
        std::function<int()> displayCount;
    };

    CConnectionWizard(CConnectionEntryMngr& directory, IWizardHostCheck& hostCheck, Options options,
                      QWidget* parent = nullptr);
    ~CConnectionWizard() override;

    void SetHostEntry(const tagHOSTENTRY& host);
    void SetGroupEntry(const tagGROUPENTRY& group);
    void SetEntryName(const std::string& name) { m_state.entryName = name; }

    // Shows the start page without running modally (tests; DoModal does it too).
    void ShowStartPage();

    // A host answered while page 4 may be waiting.
    void OnHostAnswer(const std::string& hostName, bool success);

    bool Committed() const { return m_state.committed; }
    const std::string& EntryName() const { return m_state.entryName; }

    wizard::WizardState& State() { return m_state; }
    CConnectionEntryMngr& Directory() { return m_directory; }
    IWizardHostCheck& HostCheck() { return m_hostCheck; }
    wizard::HostCheckProgress& Progress() { return m_progress; }
    int DisplayCount() const;

    CConnectionPage1& Page1() { return *m_page1; }
    CConnectionPage2& Page2() { return *m_page2; }
    CConnectionPage3& Page3() { return *m_page3; }
    CConnectionPage4& Page4() { return *m_page4; }
    CConnectionPage5& Page5() { return *m_page5; }
    CConnectionPage6& Page6() { return *m_page6; }

    // Ends a host check that is still running (leaving page 4, closing).
    void EndHostCheck();

private:
    CConnectionEntryMngr& m_directory;
    IWizardHostCheck& m_hostCheck;
    Options m_options;
    wizard::WizardState m_state;
    wizard::HostCheckProgress m_progress;
    std::unique_ptr<CConnectionPage1> m_page1;
    std::unique_ptr<CConnectionPage2> m_page2;
    std::unique_ptr<CConnectionPage3> m_page3;
    std::unique_ptr<CConnectionPage4> m_page4;
    std::unique_ptr<CConnectionPage5> m_page5;
    std::unique_ptr<CConnectionPage6> m_page6;
};
