/*
 * Collects recording options and per-drive usage limits over two wizard pages, then hands them on
 * as one settings object. Both pages start from the wizard's settings when first initialised and
 * keep their edits to themselves, the first in its controls and the second in m_page. Finish on
 * the second page calls CRecordingWizard::Finish, which makes a fresh copy, lets the pages write
 * into it in turn and passes it to the finish callback. On the drive page, m_showing keeps updates
 * made by code from being taken for user input.
 */
#include "client/settings/gui/RecordingWizard.h"

#include "ui/ControlNotify.h"
#include "ui/Layout.h"
#include "ui/ListCtrl.h"
#include "ui/StringTable.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>

namespace {

using namespace recording_pages;

constexpr uint32_t IDS_OPTIONS_SUBTITLE = 136;
constexpr uint32_t IDS_OPTIONS_TITLE = 137;
constexpr uint32_t IDS_DRIVES_SUBTITLE = 139;

// Accepts an optional minus sign followed by at least one digit: "-5" and "150" pass, while an
// empty text, a lone "-" and "12a" do not.
bool IsWholeNumber(const std::string& text) {
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
}

} // namespace

// --- Step 1 ---

CPageRecordOptions::CPageRecordOptions(CRecordingWizard& wizard)
    : ui::PropertyPage(3040, "Recording Settings - Step 1 of 2"), m_wizard(wizard) {
    SetHeader(ui::LoadString(IDS_OPTIONS_TITLE), ui::LoadString(IDS_OPTIONS_SUBTITLE));
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    ui::GroupBox* group = AddGroupBox(0, "Recording Options");
    auto* grid = new ui::GridLayout;
    grid->Add(AddCheckBox(kCircular, "Circular Recording"), 0, 0, 1, 3);
    grid->Add(AddCheckBox(kSound, "Record Sound"), 1, 0, 1, 3);
    grid->Add(AddStatic(0, "Quality"), 2, 0);
    grid->Add(AddSlider(kQuality, kQualityMin, kQualityMax), 2, 1);
    ui::Edit* value = AddEdit(kQualityText, 5);
    // Only mirrors the slider, through OnScroll, so it is not open to typing.
    value->setReadOnly(true);
    grid->Add(value, 2, 2);
    grid->Add(AddButton(kReindex, "Reindex Recordings"), 3, 0, 1, 3, ui::Align::Left);
    grid->SetColumnStretch(1, 1);
    ui::SetLayoutOf(group, grid);
    column->Add(group);
    column->Add(AddStatic(0, "NOTE: Higher quality will reduce your record time."));
    column->AddStretch();
}

bool CPageRecordOptions::OnInitDialog() {
    const OptionsPage page = InitOptions(m_wizard.Settings());
    CheckDlgButton(kCircular, page.circular ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    CheckDlgButton(kSound, page.sound ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    Control<ui::SliderCtrl>(kQuality)->SetPos(page.quality);
    SetDlgItemText(kQualityText, QualityText(page.quality));
    return true;
}

bool CPageRecordOptions::OnSetActive() {
    if (Sheet()) {
        Sheet()->SetWizardButtons(ui::PSWIZB_NEXT);
    }
    return true;
}

bool CPageRecordOptions::OnCommand(int id) {
    if (id == kReindex) {
        m_wizard.Reindex();
        return true;
    }
    return ui::PropertyPage::OnCommand(id);
}

void CPageRecordOptions::OnScroll(int id, int, int position) {
    if (id == kQuality) {
        SetDlgItemText(kQualityText, QualityText(position));
    }
}

void CPageRecordOptions::Apply(RecSettings& settings) const {
    // A page that was not shown has no control values worth reading, so the settings keep what
    // they had.
    if (!IsInitialised()) {
        return;
    }
    OptionsPage page;
    page.circular = IsDlgButtonChecked(kCircular) == ui::BST_CHECKED;
    page.sound = IsDlgButtonChecked(kSound) == ui::BST_CHECKED;
    // The position goes through SetQuality, not straight into the field, so the rules have the
    // last word on the value.
    SetQuality(page, Control<ui::SliderCtrl>(kQuality)->GetPos());
    ApplyOptions(page, settings);
}

// --- Step 2 ---

CPageDriveSettings::CPageDriveSettings(CRecordingWizard& wizard)
    : ui::PropertyPage(3039, "Recording Settings - Step 2 of 2"), m_wizard(wizard) {
    SetHeader("Recording Drives", ui::LoadString(IDS_DRIVES_SUBTITLE));
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    auto* row = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    ui::ListCtrl* list = AddListCtrl(kList);
    list->InsertColumn(0, "Drive", ui::LVCFMT_LEFT, 60);
    list->InsertColumn(1, "Size, GB", ui::LVCFMT_LEFT, 90);
    list->InsertColumn(2, "Use, %", ui::LVCFMT_LEFT, 90);
    row->Add(list, 1);

    ui::GroupBox* group = AddGroupBox(0, "Drive Properties");
    auto* form = new ui::FormLayout;
    form->AddRow("Drive:", AddCombo(kDrive));
    m_icon = new QLabel(this);
    // Registers a plain Qt label under a control id, since it is not made by one of the page's Add
    // functions.
    SetControl(kTypeIcon, m_icon);
    form->AddRow("Drive Type:", m_icon);
    form->AddRow("Drive Space, GB:", AddStatic(kSpace, ""));
    form->AddRow("Free Space, GB:", AddStatic(kFree, ""));
    auto* usage = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    // The edit box and the spin control show the same percentage. Nothing here links them
    // directly; OnNotify copies each one's change to the other.
    usage->Add(AddEdit(kUsage, 4));
    usage->Add(AddSpin(kUsageSpin, 0, 100));
    form->AddRow("Use ( %):", usage);
    ui::Edit* gb = AddEdit(kUsageGb, 10);
    gb->setReadOnly(true);
    form->AddRow("Use (GB):", gb);
    form->AddRow(AddButton(kApply, "Apply"));
    form->AddRow(AddStatic(0, "NOTE: Click Apply to save your changes"));
    ui::SetLayoutOf(group, form);
    row->Add(group);
    column->AddLayout(row, 1);
}

bool CPageDriveSettings::OnInitDialog() {
    // Combines the drives found with the stored drive settings. The list and the combo box are
    // filled in the order of the resulting rows, so an index means the same drive in all three.
    m_page = InitDrives(m_wizard.Drives(), m_wizard.Settings().drives);
    auto* list = Control<ui::ListCtrl>(kList);
    auto* drives = Control<ui::ComboBox>(kDrive);
    for (size_t i = 0; i < m_page.rows.size(); ++i) {
        const DriveRow& r = m_page.rows[i];
        const int index = list->InsertItem(static_cast<int>(i), DriveText(r.letter));
        list->SetItemText(index, 1, SizeGbListText(r.sizeMB));
        list->SetItemText(index, 2, UsageText(r.usage));
        drives->AddString(DriveText(r.letter));
    }
    ShowProperties(0);
    return true;
}

bool CPageDriveSettings::OnSetActive() {
    if (Sheet()) {
        Sheet()->SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
    }
    return true;
}

void CPageDriveSettings::ShowProperties(int row) {
    SelectDrive(m_page, row);
    // SelectDrive decides whether the row can be selected. With no selection, as may be the case
    // when there are no drives, the row lookup below would be out of range.
    if (m_page.selected < 0) {
        return;
    }
    // The calls below change the combo box, list, edit box and spin control, all of which OnNotify
    // listens to. Without the flag, filling the fields could be handled as input.
    m_showing = true;
    const DriveRow& r = m_page.rows[static_cast<size_t>(m_page.selected)];
    Control<ui::ComboBox>(kDrive)->SetCurSel(m_page.selected);
    Control<ui::ListCtrl>(kList)->SetItemSelected(m_page.selected, true);
    SetDlgItemText(kSpace, SizeGbText(r.sizeMB));
    SetDlgItemText(kFree, SizeGbText(r.freeMB));
    Control<ui::SpinCtrl>(kUsageSpin)->SetPos(m_page.usageEdit);
    SetDlgItemInt(kUsage, m_page.usageEdit);
    const QStyle* style = QApplication::style();
    // Fixed drives get the hard disk icon and all other types share the network one.
    const QIcon icon =
        style->standardIcon(r.type == RecDriveType::Fixed ? QStyle::SP_DriveHDIcon : QStyle::SP_DriveNetIcon);
    m_icon->setPixmap(icon.pixmap(32, 32));
    ShowUsageGb();
    m_showing = false;
}

void CPageDriveSettings::ShowUsageGb() {
    if (m_page.selected < 0) {
        return;
    }
    // Uses the percentage being edited, not the row's stored one, so the amount follows the typing
    // before Apply is pressed.
    SetDlgItemText(kUsageGb,
                   UsageGbText(m_page.usageEdit, m_page.rows[static_cast<size_t>(m_page.selected)].sizeMB));
}

bool CPageDriveSettings::OnCommand(int id) {
    if (id == kApply) {
        // Passes the edited percentage to the rules for the selected row. The list cell is then
        // filled from the row itself, so it shows the value that was really taken.
        ApplyUsage(m_page);
        if (m_page.selected >= 0) {
            Control<ui::ListCtrl>(kList)->SetItemText(
                m_page.selected, 2, UsageText(m_page.rows[static_cast<size_t>(m_page.selected)].usage));
        }
        return true;
    }
    return ui::PropertyPage::OnCommand(id);
}

void CPageDriveSettings::OnNotify(int id, int code) {
    if (m_showing) {
        return;
    }
    if (id == kDrive && code == ui::CBN_SELCHANGE) {
        ShowProperties(Control<ui::ComboBox>(kDrive)->GetCurSel());
    } else if (id == kList && (code == ui::NM_CLICK || code == ui::LVN_ITEMCHANGED)) {
        const int row = Control<ui::ListCtrl>(kList)->GetSelectedItem();
        // Skipping the row already selected keeps a percentage that has not been applied from
        // being reloaded.
        if (row != m_page.selected) {
            ShowProperties(row);
        }
    } else if (id == kUsage && code == ui::EN_CHANGE) {
        const std::string text = GetDlgItemText(kUsage);
        TypeUsage(m_page, text);
        // The flag covers both writes below, so the spin control's own notification does not come
        // back and rewrite the text under the cursor.
        m_showing = true;
        Control<ui::SpinCtrl>(kUsageSpin)->SetPos(m_page.usageEdit);
        // A whole number out of range shows as the end it was brought to.
        if (IsWholeNumber(text) && text != std::to_string(m_page.usageEdit)) {
            // Typing 150 is replaced by 100, the top of the range. An empty box or a lone "-" is
            // left as typed, so the user can clear the field and go on.
            SetDlgItemInt(kUsage, m_page.usageEdit);
        }
        m_showing = false;
        ShowUsageGb();
    } else if (id == kUsageSpin) {
        SetUsagePosition(m_page, Control<ui::SpinCtrl>(kUsageSpin)->GetPos());
        m_showing = true;
        SetDlgItemInt(kUsage, m_page.usageEdit);
        m_showing = false;
        ShowUsageGb();
    }
}

bool CPageDriveSettings::OnWizardFinish() {
    // Finishing needs both pages, so it is left to the wizard that owns them.
    m_wizard.Finish();
    return true;
}

void CPageDriveSettings::ApplyDriveTable(RecDriveSettings& settings) const {
    if (IsInitialised()) {
        // The qualified name reaches the rules' function, which this member would otherwise hide.
        recording_pages::ApplyDriveTable(m_page, settings);
    }
}

// --- The wizard ---

CRecordingWizard::CRecordingWizard(Services services, QWidget* parent)
    : ui::PropertySheet({}, parent), m_services(std::move(services)), m_options(*this), m_drives(*this) {
    // The pages received *this while the wizard was still being constructed. That works because
    // their constructors just store the reference and first use it in later calls.
    AddPage(&m_options);
    AddPage(&m_drives);
    SetWizardMode();
}

CRecordingWizard::~CRecordingWizard() = default;

void CRecordingWizard::Reindex() {
    if (m_services.reindex) {
        m_services.reindex();
    }
}

void CRecordingWizard::Finish() {
    // A second copy, so the wizard's own settings stay as they were given. Each page fills in its
    // part, and a page that was not initialised leaves its part unchanged.
    RecSettings settings = m_services.settings;
    m_options.Apply(settings);
    m_drives.ApplyDriveTable(settings.drives);
    if (m_services.finish) {
        m_services.finish(settings);
    }
}
