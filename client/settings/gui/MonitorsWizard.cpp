/*
 * Shows a table of monitors and edits one entry at a time on a single wizard page. OnInitDialog
 * copies the table into m_page through Init, and the list and fields are drawn from that working
 * state. Choosing a monitor in the combo box or the list leads to ShowEntry, Apply takes the
 * fields into the working state, and OnWizardFinish passes it to Finish with the table. The table
 * is held by reference and must outlive the wizard.
 */
#include "client/settings/gui/MonitorsWizard.h"

#include "ui/ControlNotify.h"
#include "ui/Layout.h"
#include "ui/ListCtrl.h"
#include "ui/StringTable.h"

namespace {

using namespace monitors_wizard;

constexpr uint32_t IDS_SUBTITLE = 402;
constexpr uint32_t IDS_TITLE = 403;
constexpr uint32_t IDS_COLUMN_ID = 143;
constexpr uint32_t IDS_COLUMN_NAME = 410;
constexpr uint32_t IDS_COLUMN_USE = 411;
constexpr uint32_t IDS_COLUMN_VIEW = 412;

std::string Number(long n) {
    return std::to_string(n);
}

} // namespace

CMonitorsConfigurationStartup::CMonitorsConfigurationStartup(CMonitorsConfiguration& table)
    : ui::PropertyPage(2409, "Monitors Configuration Wizard - Page 1 of 1"), m_table(table) {
    SetHeader(ui::LoadString(IDS_TITLE), ui::LoadString(IDS_SUBTITLE));
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    column->Add(AddListCtrl(kList), 1);
    auto* form = new ui::FormLayout;
    form->AddRow("Monitor", AddCombo(kMonitor));
    form->AddRow("Friendly Name", AddEdit(kName, 64));
    form->AddRow(AddCheckBox(kEnable, "Enable/Disable Monitor"));
    form->AddRow("StartUp View", AddCombo(kView));
    column->AddLayout(form);
    auto* row = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    row->Add(AddButton(kApply, "Apply"));
    row->Add(AddStatic(0, "NOTE: Click Apply to save your changes"), 1);
    column->AddLayout(row);
}

bool CMonitorsConfigurationStartup::OnInitDialog() {
    auto* list = Control<ui::ListCtrl>(kList);
    list->InsertColumn(0, ui::LoadString(IDS_COLUMN_ID), ui::LVCFMT_LEFT, 50);
    list->InsertColumn(1, ui::LoadString(IDS_COLUMN_NAME), ui::LVCFMT_LEFT, 90);
    list->InsertColumn(2, ui::LoadString(IDS_COLUMN_USE), ui::LVCFMT_LEFT, 90);
    list->InsertColumn(3, ui::LoadString(IDS_COLUMN_VIEW), ui::LVCFMT_LEFT, 90);
    // The one choice offered for the start-up view, which is why ShowRow can write the same text
    // for each row.
    Control<ui::ComboBox>(kView)->AddString(ui::LoadString(IDS_ALL_CAMERAS), 0);
    // Must come before the loop, because ShowRow reads m_page.entries. Rows and combo items follow
    // the order of the entries, so one index serves all three; index 0 is shown as "1".
    m_page = Init(m_table);
    for (size_t i = 0; i < m_page.entries.size(); ++i) {
        Control<ui::ComboBox>(kMonitor)->AddString(Number(static_cast<long>(i) + 1));
        list->InsertItem(static_cast<int>(i), Number(static_cast<long>(i) + 1));
        ShowRow(static_cast<int>(i));
    }
    ShowEntry(0);
    return true;
}

void CMonitorsConfigurationStartup::ShowRow(int index) {
    const tagMONITORCONFIG& entry = m_page.entries[static_cast<size_t>(index)];
    auto* list = Control<ui::ListCtrl>(kList);
    list->SetItemText(index, 1, entry.strFriendlyName);
    list->SetItemText(index, 2, ui::LoadString(entry.bEnable ? IDS_YES : IDS_NO));
    list->SetItemText(index, 3, ui::LoadString(IDS_ALL_CAMERAS));
}

void CMonitorsConfigurationStartup::ShowEntry(int index) {
    // The qualified name is needed: the member function hides the rules' function of the same
    // name. If that leaves no entry shown, the controls stay as they are.
    monitors_wizard::ShowEntry(m_page, index);
    if (m_page.shown < 0) {
        return;
    }
    // Setting the controls below can raise the same notifications as a user's choice. The flag
    // makes OnNotify ignore them, so ShowEntry is not entered again from within itself.
    m_showing = true;
    Control<ui::ComboBox>(kMonitor)->SetCurSel(m_page.shown);
    Control<ui::ListCtrl>(kList)->SetItemSelected(m_page.shown, true);
    SetDlgItemText(kName, m_page.fields.name);
    CheckDlgButton(kEnable, m_page.fields.enable ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    EnableDlgItem(kEnable, m_page.fields.enableAllowed);
    Control<ui::ComboBox>(kView)->SetCurSel(m_page.fields.viewChoice);
    m_showing = false;
}

bool CMonitorsConfigurationStartup::OnSetActive() {
    if (Sheet()) {
        Sheet()->SetWizardButtons(ui::PSWIZB_FINISH);
    }
    return true;
}

bool CMonitorsConfigurationStartup::OnCommand(int id) {
    if (id == kApply) {
        // The fields are read from the controls only here, so text typed without Apply does not
        // reach m_page. The row is then redrawn from the entry, showing what ApplyEntry left
        // there.
        m_page.fields.name = GetDlgItemText(kName);
        m_page.fields.enable = IsDlgButtonChecked(kEnable) == ui::BST_CHECKED;
        m_page.fields.viewChoice = Control<ui::ComboBox>(kView)->GetCurSel();
        ApplyEntry(m_page);
        if (m_page.shown >= 0) {
            ShowRow(m_page.shown);
        }
        return true;
    }
    return ui::PropertyPage::OnCommand(id);
}

void CMonitorsConfigurationStartup::OnNotify(int id, int code) {
    if (m_showing) {
        return;
    }
    if (id == kMonitor && code == ui::CBN_SELCHANGE) {
        ShowEntry(Control<ui::ComboBox>(kMonitor)->GetCurSel());
    } else if (id == kList && (code == ui::LVN_ITEMCHANGED || code == ui::NM_CLICK)) {
        const int row = Control<ui::ListCtrl>(kList)->GetSelectedItem();
        // A click on the row already shown is ignored, which keeps text being typed from being
        // overwritten and avoids a second load when selection and click are both reported.
        if (row >= 0 && row != m_page.shown) {
            ShowEntry(row);
        }
    }
}

bool CMonitorsConfigurationStartup::OnWizardFinish() {
    Finish(m_page, m_table);
    return true;
}

CMonitorsConfigurationWizard::CMonitorsConfigurationWizard(CMonitorsConfiguration& table, QWidget* parent)
    : ui::PropertySheet({}, parent), m_page(table) {
    // The sheet is given the address of a member, so the page belongs to the wizard object.
    AddPage(&m_page);
    SetWizardMode();
}
