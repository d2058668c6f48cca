#pragma once

#include <memory>
#include <string>

#include "client/directory/ConnectionListExport.h"
#include "platform/crypto/DataProtection.h"
#include "ui/PropertyPage.h"
#include "ui/PropertySheet.h"

class CConnectionEntryMngr;
class CExportConSheet;

// Step 1: an optional user profile to start from.
class CExpConPage1 : public ui::PropertyPage {
public:
    static constexpr int kPath = 5014;
    static constexpr int kBrowse = 5013;
    explicit CExpConPage1(CExportConSheet& sheet);

protected:
    bool OnSetActive() override;
    int OnWizardNext() override;
    bool OnCommand(int id) override;

private:
    CExportConSheet& m_sheet;
};

// Step 2: the connections of the list.
class CExpConPage2 : public ui::PropertyPage {
public:
    static constexpr int kAvailable = 5005;
    static constexpr int kChosen = 5006;
    static constexpr int kAdd = 2066;
    static constexpr int kAddAll = 2067;
    static constexpr int kRemove = 2068;
    static constexpr int kRemoveAll = 2069;
    explicit CExpConPage2(CExportConSheet& sheet);

    const exportlist::ConnectionLists& Lists() const { return m_lists; }
    void Move(bool toChosen, bool all);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnCommand(int id) override;

private:
    void TakeSelection();
    void ShowLists();

    CExportConSheet& m_sheet;
    exportlist::ConnectionLists m_lists;
};

// Step 3: password and options; saves the profile; Finish writes the list.
class CExpConPage3 : public ui::PropertyPage {
public:
    static constexpr int kPassword = 5016;
    static constexpr int kEnableButtons = 1181;
    static constexpr int kAddList = 5030;
    static constexpr int kSaveProfile = 5017;
    explicit CExpConPage3(CExportConSheet& sheet);

protected:
    bool OnSetActive() override;
    bool OnWizardFinish() override;
    bool OnCommand(int id) override;

private:
    void SaveProfile();

    CExportConSheet& m_sheet;
    // The loaded profile's password when this user's key does not open it;
    // saved back as it was unless a new password is typed.
    std::string m_sealedPassword;
};

// The connection list export wizard: an administrator picks hosts and groups
// of the directory and writes them, packed with a password, as a list that
// another installation imports.
class CExportConSheet : public ui::PropertySheet {
public:
    CExportConSheet(CConnectionEntryMngr& directory, QWidget* parent = nullptr);
    ~CExportConSheet() override;

    CConnectionEntryMngr& Directory() { return m_directory; }
    const plat::DataProtection& Protection() const { return m_protection; }
    // The profile loaded or saved last (empty when none).
    std::string profilePath;

    CExpConPage1& Page1() { return *m_page1; }
    CExpConPage2& Page2() { return *m_page2; }
    CExpConPage3& Page3() { return *m_page3; }

    // The folders of the dialogs (settings, else the data folder's own).
    static std::string ProfileFolder();
    static std::string ListFolder();

private:
    CConnectionEntryMngr& m_directory;
    plat::DataProtection m_protection;
    std::unique_ptr<CExpConPage1> m_page1;
    std::unique_ptr<CExpConPage2> m_page2;
    std::unique_ptr<CExpConPage3> m_page3;
};
