/*
 * Implements the three-step wizard that exports chosen directory connections to a list file. The
 * pages share state through the sheet: step 1 leaves a profile path there, step 2 applies that
 * profile to its two connection lists, and step 3 takes the password and the button option from
 * it. Finish reads step 2's chosen list through the sheet, builds the exchange data and writes it
 * to the path picked in a dialog. In step 2 the vectors hold the real state and the controls are
 * redrawn from them, so the selection has to be read back before each move.
 */
#include "client/directory/gui/ExportConSheet.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QApplication>
#include "ui/Layout.h"
#include "ui/Static.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/DirectorySettings.h"
#include "client/directory/gui/ControlValues.h"
#include "ui/ComboBox.h"
#include "ui/Edit.h"
#include "ui/SliderCtrl.h"
#include "ui/SpinCtrl.h"
#include "client/directory/gui/ListPairDrag.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"
#include "ui/ControlNotify.h"
#include "ui/FileDialog.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

using namespace exportlist;

namespace {

constexpr uint32_t kStrProfileFilter = 389;
constexpr const char* kListFilter = "Connection List (*.qcl)|*.qcl||";
constexpr const char* kWriteFailed = "The connection list could not be written.";

// Splits at '/' only. "/data/a.qcf" gives "a.qcf", a path without a slash comes back whole, and
// one that ends in a slash gives an empty name.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name a save dialog suggests: the profile's own name with the given
// extension, else fallback.
std::string SuggestedName(const std::string& profilePath, const std::string& extension, const std::string& fallback) {
    // Only the last extension is replaced: "/p/site.old.qcf" with "qcl" gives "site.old.qcl". A
    // dot in first place does not count as the start of an extension, and an empty path gives the
    // fallback, as in "Profile.qcf".
    std::string name = FileNameOf(profilePath);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return (name.empty() ? fallback : name) + "." + extension;
}

} // namespace

// --- sheet ---

CExportConSheet::CExportConSheet(CConnectionEntryMngr& directory, QWidget* parent)
    : ui::PropertySheet(ui::LoadString(104), parent), m_directory(directory),
      m_protection(plat::DefaultDataProtectionKeyPath()) {
    // Each page keeps a reference to this sheet, and the unique_ptr members own the pages. AddPage
    // gets plain pointers, in the order of the steps.
    m_page1 = std::make_unique<CExpConPage1>(*this);
    m_page2 = std::make_unique<CExpConPage2>(*this);
    m_page3 = std::make_unique<CExpConPage3>(*this);
    AddPage(m_page1.get());
    AddPage(m_page2.get());
    AddPage(m_page3.get());
    SetWizardMode();
}

CExportConSheet::~CExportConSheet() {
    // Hidden while the pages are whole: hiding moves the focus, and a focused
    // edit then reports to its page.
    hide();
}

std::string CExportConSheet::ProfileFolder() {
    return ExportFolder(kSettingExportProfileFolder, "ProfileList");
}

std::string CExportConSheet::ListFolder() {
    return ExportFolder(kSettingExportEntryListFolder, "ConnectionList");
}

// --- step 1 ---

CExpConPage1::CExpConPage1(CExportConSheet& sheet)
    : ui::PropertyPage(3025, "Export Connection List - Step 1 of 3"), m_sheet(sheet) {
    SetHeader("Open User Profile", "Open an existing user profile.");
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    auto* group = new ui::GroupBox("Load user profile", this);
    auto* row = new ui::BoxLayout(ui::BoxLayout::Direction::Row, group);
    row->Add(AddEdit(kPath, 1024), 1);
    row->Add(AddButton(kBrowse, "Browse"));
    layout->Add(group);
    layout->AddStretch(1);
}

bool CExpConPage1::OnSetActive() {
    m_sheet.SetWizardButtons(ui::PSWIZB_NEXT);
    return true;
}

int CExpConPage1::OnWizardNext() {
    // A typed path counts as well; one that does not exist loads nothing.
    m_sheet.profilePath = GetDlgItemText(kPath);
    return 0;
}

bool CExpConPage1::OnCommand(int id) {
    if (id != kBrowse) {
        return ui::PropertyPage::OnCommand(id);
    }
    const std::string folder = CExportConSheet::ProfileFolder();
    ui::FileDialogRequest request;
    request.open = true;
    request.defaultExtension = "qcf";
    request.filter = ui::LoadString(kStrProfileFilter);
    request.fileName = folder + "/";
    ui::FileDialog dialog(request);
    // A cancelled dialog or a path that does not exist leaves the earlier profile path and the
    // edit field as they were.
    if (const std::optional<std::string> path = dialog.DoModal(this); path && plat::FileExists(*path)) {
        m_sheet.profilePath = *path;
        SetDlgItemText(kPath, *path);
        RegSetString(g_strSettingsKey, kSettingExportProfileFolder, folder);
    }
    return true;
}

// --- step 2 ---

CExpConPage2::CExpConPage2(CExportConSheet& sheet)
    : ui::PropertyPage(3026, "Export Connection List - Step 2 of 3"), m_sheet(sheet) {
    SetHeader("Connectoin List Configuration", "Select host connections for this user's connection list.");
    auto* layout = new ui::GridLayout(this);
    layout->Add(AddListCtrl(kAvailable), 0, 0);
    auto* buttons = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    buttons->AddStretch(1);
    buttons->Add(AddButton(kAdd, "Add >"));
    buttons->Add(AddButton(kAddAll, "Add All >>"));
    buttons->Add(AddButton(kRemove, "< Remove"));
    buttons->Add(AddButton(kRemoveAll, "<< Remove ALL"));
    buttons->AddStretch(1);
    layout->AddLayout(buttons, 0, 1);
    layout->Add(AddListCtrl(kChosen), 0, 2);
    const QIcon host = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    const QIcon group = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    for (const auto& [id, heading] :
         {std::pair{kAvailable, "Available Connections"}, std::pair{kChosen, "Selected Connections"}}) {
        dirgui::SetUpReportList(*this, id, true);
        auto* list = Control<ui::ListCtrl>(id);
        list->InsertColumn(0, heading, ui::LVCFMT_LEFT, 150);
        // The order must match the values of Connection::kind, because ShowLists passes kind as
        // the image index: 0 shows the computer and 1 the folder.
        list->SetImageList({host, group});
    }
    // The page is the parent of the drag helper and so deletes it. A drop runs the same Move as
    // the Add and Remove buttons, with all set to false so that only selected rows go across.
    new ListPairDrag(*Control<ui::ListCtrl>(kAvailable), *Control<ui::ListCtrl>(kChosen),
                     "application/x-kx-export-connections", [this](bool toChosen) { Move(toChosen, false); }, this);
}

bool CExpConPage2::OnInitDialog() {
    m_lists = LoadConnections(m_sheet.Directory());
    ShowLists();
    return true;
}

bool CExpConPage2::OnSetActive() {
    m_sheet.SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    // Read at each activation, so a path changed in step 1 takes effect. With no path, or a
    // profile that cannot be read, the lists stay as they are.
    Profile profile;
    if (!m_sheet.profilePath.empty() && ReadProfile(m_sheet.profilePath, m_sheet.Protection(), profile)) {
        ApplyProfile(m_lists, profile);
        ShowLists();
    }
    return true;
}

void CExpConPage2::ShowLists() {
    for (const auto& [id, rows] : {std::pair{kAvailable, &m_lists.available}, std::pair{kChosen, &m_lists.chosen}}) {
        auto* list = Control<ui::ListCtrl>(id);
        // Both controls are rebuilt from the vectors, row i showing element i. TakeSelection
        // relies on this when it uses row numbers as vector indexes.
        list->DeleteAllItems();
        for (size_t i = 0; i < rows->size(); ++i) {
            const Connection& c = (*rows)[i];
            list->InsertItem(static_cast<int>(i), c.name, c.kind);
            list->SetItemData(static_cast<int>(i), static_cast<uint64_t>(c.kind));
            // Emptying the control lost its selection, so it is restored from the flag kept in the
            // data.
            dirgui::SetRowSelected(*this, id, static_cast<int>(i), c.selected);
        }
    }
}

void CExpConPage2::TakeSelection() {
    for (const auto& [id, rows] : {std::pair{kAvailable, &m_lists.available}, std::pair{kChosen, &m_lists.chosen}}) {
        auto* list = Control<ui::ListCtrl>(id);
        // The flags are cleared first, because GetSelectedItems names only the rows selected now.
        // If row 0 was flagged before and only row 1 is selected now, row 0 would otherwise move
        // as well.
        for (Connection& c : *rows) {
            c.selected = false;
        }
        for (int index : list->GetSelectedItems()) {
            // With three elements only the indexes 0 to 2 pass; the check comes before the cast to
            // size_t, which would turn a negative index into a huge one.
            if (index >= 0 && index < static_cast<int>(rows->size())) {
                (*rows)[static_cast<size_t>(index)].selected = true;
            }
        }
    }
}

void CExpConPage2::Move(bool toChosen, bool all) {
    // The order matters: the user's selection exists only in the controls until this call copies
    // it into the vectors, and ShowLists later wipes the controls.
    TakeSelection();
    if (toChosen) {
        MoveConnections(m_lists.available, m_lists.chosen, all);
    } else {
        // Removing is the same operation with source and destination exchanged.
        MoveConnections(m_lists.chosen, m_lists.available, all);
    }
    ShowLists();
    auto* target = Control<ui::ListCtrl>(toChosen ? kChosen : kAvailable);
    target->scrollToTop();
    target->setFocus();
}

bool CExpConPage2::OnCommand(int id) {
    switch (id) {
    case kAdd:
        Move(true, false);
        return true;
    case kAddAll:
        Move(true, true);
        return true;
    case kRemove:
        Move(false, false);
        return true;
    case kRemoveAll:
        Move(false, true);
        return true;
    default:
        return ui::PropertyPage::OnCommand(id);
    }
}

// --- step 3 ---

CExpConPage3::CExpConPage3(CExportConSheet& sheet)
    : ui::PropertyPage(3027, "Export Connection List - Step 3 of 3"), m_sheet(sheet) {
    SetHeader("Export Connection List", "");
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    auto* group = new ui::GroupBox("Security Options", this);
    auto* grid = new ui::GridLayout(group);
    grid->Add(new ui::Static("Password", group), 0, 0);
    ui::Edit* password = AddEdit(kPassword, static_cast<int>(kMaxListPassword));
    password->SetPasswordMode(true);
    grid->Add(password, 0, 1);
    grid->Add(AddCheckBox(kEnableButtons, "Enable Connection Entry Buttons"), 1, 0, 1, 2);
    grid->Add(AddCheckBox(kAddList, "Add exported connections to the existing list"), 2, 0, 1, 2);
    auto* note = new ui::Static("Password - this option adds a password to lock the connection list. "
                                "The password must be the same as Ambrelis Remote's System Password.",
                                group);
    note->SetWordWrap(true);
    grid->Add(note, 3, 0, 1, 2);
    layout->Add(group);
    auto* buttons = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    buttons->AddStretch(1);
    buttons->Add(AddButton(kSaveProfile, "Save Profile"));
    layout->AddLayout(buttons);
    layout->AddStretch(1);
}

bool CExpConPage3::OnSetActive() {
    m_sheet.SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
    Profile profile;
    // Step 2 read the profile into a local variable, so it is read again here for the password and
    // the button option. If that fails, the fields keep what the user entered.
    if (!m_sheet.profilePath.empty() && ReadProfile(m_sheet.profilePath, m_sheet.Protection(), profile)) {
        SetDlgItemText(kPassword, profile.password);
        // Overwritten with each loaded profile, also by an empty value, so that one profile's
        // sealed password is not saved into another.
        m_sealedPassword = profile.sealedPassword;
        // Only this check box follows the profile; kAddList stays as the user left it.
        CheckDlgButton(kEnableButtons, profile.enableControlButtons ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    }
    return true;
}

bool CExpConPage3::OnCommand(int id) {
    if (id == kSaveProfile) {
        SaveProfile();
        return true;
    }
    return ui::PropertyPage::OnCommand(id);
}

void CExpConPage3::SaveProfile() {
    const std::string folder = CExportConSheet::ProfileFolder();
    ui::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = "qcf";
    request.filter = ui::LoadString(kStrProfileFilter);
    request.fileName = plat::PathJoin(folder, SuggestedName(m_sheet.profilePath, "qcf", "Profile"));
    ui::FileDialog dialog(request);
    const std::optional<std::string> path = dialog.DoModal(this);
    if (!path) {
        return;
    }
    RegSetString(g_strSettingsKey, kSettingExportProfileFolder, folder);
    Profile profile;
    profile.password = GetDlgItemText(kPassword);
    // The typed and the sealed password are both handed over; this method does not choose between
    // them.
    profile.sealedPassword = m_sealedPassword;
    profile.enableControlButtons = IsDlgButtonChecked(kEnableButtons) == ui::BST_CHECKED;
    // Each chosen connection is recorded by name and kind, in the order of the list as it stands
    // in step 2, even if the user never changed it there.
    for (const Connection& c : m_sheet.Page2().Lists().chosen) {
        profile.items.push_back(ProfileItem{c.name, c.kind});
    }
    // The path changes only after a successful write, so a failed save leaves the earlier profile
    // in effect. The new path also supplies the name that Finish suggests, and both later steps
    // read it when they are shown again.
    if (WriteProfile(*path, m_sheet.Protection(), profile)) {
        m_sheet.profilePath = *path;
    } else {
        ui::MessageBox(this, "The profile could not be written.", {}, ui::MB_ICONEXCLAMATION);
    }
}

bool CExpConPage3::OnWizardFinish() {
    // Built from the pages' present state before the file dialog opens; nothing is written until a
    // path has been chosen.
    const plat::IniFile ini =
        BuildExchangeIni(m_sheet.Directory(), m_sheet.Page2().Lists().chosen,
                         IsDlgButtonChecked(kAddList) == ui::BST_CHECKED,
                         IsDlgButtonChecked(kEnableButtons) == ui::BST_CHECKED);
    ui::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = "qcl";
    request.filter = kListFilter;
    // A profile "/p/north.qcf" suggests "north.qcl"; without a profile the suggestion is
    // "ConnectionList.qcl".
    request.fileName =
        plat::PathJoin(CExportConSheet::ListFolder(), SuggestedName(m_sheet.profilePath, "qcl", "ConnectionList"));
    ui::FileDialog dialog(request);
    const std::optional<std::string> path = dialog.DoModal(this);
    if (!path) {
        return false; // the wizard stays on this step
    }
    // The password goes straight from the field to the writer and is not part of the data built
    // above. After a failed write the wizard stays open with all its choices, so Finish can be
    // tried again.
    if (!WriteConnectionList(*path, ini, GetDlgItemText(kPassword))) {
        ui::MessageBox(this, kWriteFailed, {}, ui::MB_ICONEXCLAMATION);
        return false;
    }
    // Remembered only once the list is written, and taken from the path really chosen, so a
    // cancelled or failed export does not change the folder.
    RegSetString(g_strSettingsKey, kSettingExportEntryListFolder, plat::FolderOfAnySep(*path));
    return true;
}
