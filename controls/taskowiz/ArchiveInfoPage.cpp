/*
 * Collects the settings for exporting one clip and fires them as a wizard event when Next is
 * pressed. OnInitDialog builds the controls and camera rows, and OnSetActive refreshes the times
 * and the proposed file name from the shared wizard state each time the page is shown. Camera
 * checks are read into a vector of CameraRow, changed there and written back through ApplyRows,
 * while m_updating keeps those writes from being handled as clicks. m_folder holds the folder that
 * proposed names and the file dialog start from.
 */
#include "controls/taskowiz/ArchiveInfoPage.h"

#include "client/core/Settings.h"
#include "client/core/SpecialFolders.h"
#include "controls/taskowiz/TaskoWizard.h"
#include "controls/taskowiz/WizardPictures.h"
#include "controls/taskowiz/WizardTexts.h"
#include "controls/taskowiz/rules/ControlMembers.h"
#include "controls/taskowiz/rules/DateSpans.h"
#include "controls/taskowiz/rules/SheetFlow.h"
#include "platform/file/KnownFolders.h"
#include "platform/time/OleDate.h"
#include "ui/FileDialog.h"
#include "ui/Layout.h"
#include "ui/ListCtrl.h"

#include <filesystem>

namespace taskowiz {

namespace {

// Each kind of file has its own registry value, so archives and MP4 files remember separate
// folders.
constexpr const char* kLastArchivePath = "Last Archive Path";
constexpr const char* kLastAviPath = "Last AVI Path";
// A 12-hour clock: 15:04:05 on 1 May 2024 reads "05-01-2024, 03:04:05 PM".
constexpr const char* kClipFormat = "%m-%d-%Y, %I:%M:%S %p";

// The error_code overload makes a missing or unreadable path come back as false instead of
// throwing.
bool FolderExists(const std::string& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

// The documents folder, made when a fresh profile has none yet; the home
// folder when it cannot be made. A proposed file always has a folder to go to.
std::string DocumentsOrHome() {
    const std::string documents = GetPersonalFolder();
    std::error_code error;
    // create_directories returns false for a folder that already exists, so existence has to be
    // tested first.
    if (!documents.empty() && (FolderExists(documents) || std::filesystem::create_directories(documents, error))) {
        return documents;
    }
    return plat::HomeFolder();
}

} // namespace

ArchiveInfoPage::ArchiveInfoPage() : WizardPage(106, Text(1103)) {
    SetHeader(Text(214), Text(215));
    setObjectName(QStringLiteral("ArchiveInfoPage"));
}

bool ArchiveInfoPage::OnInitDialog() {
    // The clip.
    ui::GroupBox* startGroup = AddGroupBox(0, Text(1120));
    ui::Static* startText = AddStatic(kStartText, "");
    ui::GroupBox* endGroup = AddGroupBox(0, Text(1121));
    ui::Static* endText = AddStatic(kEndText, "");
    for (ui::Static* text : {startText, endText}) {
        text->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    }
    auto* startBox = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    startBox->Add(startText);
    ui::SetLayoutOf(startGroup, startBox);
    auto* endBox = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    endBox->Add(endText);
    ui::SetLayoutOf(endGroup, endBox);

    // The kind of file.
    ui::GroupBox* kindGroup = AddGroupBox(0, Text(1122));
    auto* kindBox = new ui::GridLayout();
    kindBox->Add(AddRadio(kArchiveKind, Text(1123), true), 0, 0);
    kindBox->Add(AddRadio(kMp4Kind, Text(1124), false), 1, 0);
    ui::Static* icon = AddStatic(kKindIcon, "");
    kindBox->Add(icon, 0, 1, 2, 1, ui::Align::Centre);
    ui::SetLayoutOf(kindGroup, kindBox);

    // The cameras.
    m_list = AddListCtrl(kCameras);
    m_list->SetCheckBoxes(true);
    m_list->InsertColumn(0, Text(1133), ui::LVCFMT_LEFT, 200);
    m_list->setMinimumHeight(140);
    ui::CheckBox* sound = AddCheckBox(kSound, Text(1125));

    ui::GroupBox* archiveGroup = AddGroupBox(0, Text(1127));
    auto* archiveBox = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    archiveBox->Add(AddCheckBox(kSplit, Text(1126)));
    ui::SetLayoutOf(archiveGroup, archiveBox);

    ui::GroupBox* mp4Group = AddGroupBox(0, Text(1128));
    auto* mp4Form = new ui::FormLayout();
    ui::ComboBox* resolution = AddCombo(kResolution);
    ui::ComboBox* bitRate = AddCombo(kBitRate);
    mp4Form->AddRow(AddStatic(kResolutionLabel, Text(1129)), resolution);
    mp4Form->AddRow(AddStatic(kBitRateLabel, Text(1130)), bitRate);
    ui::SetLayoutOf(mp4Group, mp4Form);

    ui::GroupBox* fileGroup = AddGroupBox(0, Text(1131));
    auto* fileRow = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    fileRow->Add(AddEdit(kFileName, 1024), 1);
    fileRow->Add(AddButton(kBrowse, Text(1132)));
    ui::SetLayoutOf(fileGroup, fileRow);

    auto* grid = new ui::GridLayout(this);
    grid->Add(startGroup, 0, 0);
    grid->Add(endGroup, 0, 1);
    grid->Add(kindGroup, 1, 0);
    grid->Add(m_list, 1, 1, 3, 1);
    grid->Add(archiveGroup, 2, 0);
    grid->Add(mp4Group, 3, 0);
    grid->Add(sound, 4, 1);
    grid->Add(fileGroup, 5, 0, 1, 2);
    grid->SetColumnStretch(1, 1);

    CheckRadioButton(kArchiveKind, kMp4Kind, kArchiveKind);
    // The page starts as an archive, and SwitchKind runs only on a click, so the enabled state
    // that belongs to archives has to be set by hand here.
    for (const int id : {kResolutionLabel, kResolution, kBitRateLabel, kBitRate}) {
        EnableDlgItem(id, false);
    }
    EnableDlgItem(kSplit, true);

    const WizardState& state = State();
    // The rows are filled under m_updating and before itemChanged is connected, so building the
    // list never runs the click handling.
    m_updating = true;
    for (int i = 0; i < state.cameraCount; ++i) {
        const CameraEntry& camera = state.cameras[static_cast<size_t>(i)];
        m_list->InsertItem(i, camera.name);
        // Row i stands for state.cameras[i]. The item data carries the access flag, which Rows
        // reads back later.
        m_list->SetItemData(i, camera.access ? 1 : 0);
        if (camera.access) {
            m_list->SetCheck(i, true);
        } else {
            // No check box, and a click cannot give it one.
            QTreeWidgetItem* row = m_list->topLevelItem(i);
            // An invalid QVariant takes the check state away altogether; Qt::Unchecked would still
            // draw an empty box.
            row->setData(0, Qt::CheckStateRole, QVariant());
            row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
        }
    }
    m_updating = false;
    QObject::connect(m_list, &QTreeWidget::itemChanged, this,
                     [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });

    for (const ListChoice& choice : kResolutions) {
        // The value travels as item data, so OnWizardNext can read it from the selected entry
        // without parsing the text.
        resolution->AddString(choice.text, static_cast<uint64_t>(choice.value));
    }
    resolution->SetCurSel(kDefaultResolution);
    for (const ListChoice& choice : kBitRates) {
        bitRate->AddString(choice.text, static_cast<uint64_t>(choice.value));
    }
    bitRate->SetCurSel(kDefaultBitRate);
    icon->setPixmap(ArchiveIcon().pixmap(32, 32));
    return true;
}

ArchiveKind ArchiveInfoPage::Kind() const {
    return IsDlgButtonChecked(kMp4Kind) == ui::BST_CHECKED ? ArchiveKind::Mp4 : ArchiveKind::Archive;
}

// Gives one entry per list row in row order, so an index into the vector is also a row index.
// Before the list exists the result is empty.
std::vector<CameraRow> ArchiveInfoPage::Rows() const {
    std::vector<CameraRow> rows;
    for (int i = 0; m_list && i < m_list->GetItemCount(); ++i) {
        rows.push_back(CameraRow{m_list->GetItemData(i) != 0, m_list->GetCheck(i)});
    }
    return rows;
}

// Rows without access are skipped, so the check box taken away in OnInitDialog is not written to.
// The flag is simply cleared at the end, not restored, so this must not be called from inside
// another section that relies on m_updating.
void ArchiveInfoPage::ApplyRows(const std::vector<CameraRow>& rows) {
    m_updating = true;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].access) {
            m_list->SetCheck(static_cast<int>(i), rows[i].checked);
        }
    }
    m_updating = false;
}

// Depends on the current checks, so it has to run after ApplyRows and not before.
void ArchiveInfoPage::SetButtons() {
    Wizard()->SetWizardButtons(ArchiveSettingsButtons(AnyChecked(Rows())));
}

// DocumentsOrHome is evaluated before ChooseFolder is entered, so the documents folder may be
// created even when the stored folder is the one used.
std::string ArchiveInfoPage::StoredFolder(ArchiveKind kind) const {
    const std::string stored = RegGetString(State().registryKey,
                                            kind == ArchiveKind::Mp4 ? kLastAviPath : kLastArchivePath, "");
    return ChooseFolder(stored, DocumentsOrHome(), FolderExists);
}

// Keeps the state and the edit in step. Text typed by the user changes only the edit, until
// OnWizardNext copies it to the state.
void ArchiveInfoPage::ShowTarget(const std::string& path) {
    State().targetFile = path;
    SetDlgItemText(kFileName, path);
}

bool ArchiveInfoPage::OnSetActive() {
    SetButtons();
    const WizardState& state = State();
    // Only the display is put in order: a start of 10:00 with an end of 09:00 is shown as 09:00 to
    // 10:00. The state keeps both times as they were selected.
    const bool swapped = IsEarlier(state.selectedEnd, state.selectedStart);
    const double first = swapped ? state.selectedEnd : state.selectedStart;
    const double last = swapped ? state.selectedStart : state.selectedEnd;
    SetDlgItemText(kStartText, plat::OleDate(first).Format(kClipFormat));
    SetDlgItemText(kEndText, plat::OleDate(last).Format(kClipFormat));
    m_folder = StoredFolder(ArchiveKind::Archive);
    ShowTarget(ProposedFileName(m_folder, state.selectedStart, Kind()));
    return WizardPage::OnSetActive();
}

// Going back to an archive does not restore the checks that KeepFirstChecked changed on the way to
// MP4.
void ArchiveInfoPage::SwitchKind(ArchiveKind kind) {
    const bool mp4 = kind == ArchiveKind::Mp4;
    if (mp4) {
        std::vector<CameraRow> rows = Rows();
        KeepFirstChecked(rows);
        ApplyRows(rows);
    }
    EnableDlgItem(kSound, true);
    EnableDlgItem(kSplit, !mp4);
    for (const int id : {kResolutionLabel, kResolution, kBitRateLabel, kBitRate}) {
        EnableDlgItem(id, mp4);
    }
    Control<ui::Static>(kKindIcon)->setPixmap((mp4 ? Mp4Icon() : ArchiveIcon()).pixmap(32, 32));
    // m_folder must be replaced first, because the current name is then moved into it. The name
    // comes from the edit, so typed text is carried over instead of a fresh proposal.
    m_folder = StoredFolder(kind);
    ShowTarget(MovedFileName(m_folder, GetDlgItemText(kFileName), kind));
    SetButtons();
}

// In MP4 mode the newest click wins: with row 0 checked and row 2 clicked, CheckOnly is given
// index 2. Unchecking a row skips that step, so no camera may be left checked, and SetButtons then
// takes that into account.
void ArchiveInfoPage::OnItemChanged(QTreeWidgetItem* item) {
    if (m_updating) {
        return;
    }
    // The index is -1 for an item that is not a top-level row, so it is tested before the cast to
    // size_t.
    const int index = m_list->indexOfTopLevelItem(item);
    if (index >= 0 && Kind() == ArchiveKind::Mp4 && m_list->GetCheck(index)) {
        std::vector<CameraRow> rows = Rows();
        CheckOnly(rows, static_cast<size_t>(index));
        ApplyRows(rows);
    }
    SetButtons();
}

void ArchiveInfoPage::Browse() {
    const bool mp4 = Kind() == ArchiveKind::Mp4;
    ui::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = mp4 ? "mp4" : "kxa";
    request.filter = Text(mp4 ? 1134 : 1135);
    const std::string current = GetDlgItemText(kFileName);
    const size_t slash = current.rfind('/');
    // Only the last part of the edit text is kept and placed in m_folder: "/home/a/x.kxa" with
    // m_folder "/data" proposes "/data/x.kxa". Text without a slash is used whole.
    request.fileName = m_folder + "/" + (slash == std::string::npos ? current : current.substr(slash + 1));
    ui::FileDialog dialog(request);
    const std::optional<std::string> chosen = dialog.DoModal(this);
    if (!chosen) {
        return;
    }
    // The folder is remembered as soon as a file is chosen, not when Next is pressed. A cancelled
    // dialog has returned above and changes neither m_folder, the registry nor the edit.
    m_folder = FolderOf(*chosen);
    RegSetString(State().registryKey, mp4 ? kLastAviPath : kLastArchivePath, m_folder);
    ShowTarget(*chosen);
}

bool ArchiveInfoPage::OnCommand(int id) {
    switch (id) {
    case kArchiveKind:
        SwitchKind(ArchiveKind::Archive);
        return true;
    case kMp4Kind:
        SwitchKind(ArchiveKind::Mp4);
        return true;
    case kBrowse:
        Browse();
        return true;
    default:
        return WizardPage::OnCommand(id);
    }
}

int ArchiveInfoPage::OnWizardNext() {
    WizardState& state = State();
    state.targetFile = GetDlgItemText(kFileName);
    ArchiveOptions options;
    options.kind = Kind();
    options.sound = IsDlgButtonChecked(kSound) == ui::BST_CHECKED;
    // The box can stay checked while it is disabled for MP4; the split value is sent only with the
    // archive event.
    options.split = IsDlgButtonChecked(kSplit) == ui::BST_CHECKED;
    const auto* resolution = Control<ui::ComboBox>(kResolution);
    const auto* bitRate = Control<ui::ComboBox>(kBitRate);
    // Relies on the selections made in OnInitDialog. Both lists are read for either kind, but only
    // the MP4 event sends their values.
    options.resolution = static_cast<int32_t>(resolution->GetItemData(resolution->GetCurSel()));
    options.bitRate = static_cast<int32_t>(bitRate->GetItemData(bitRate->GetCurSel()));
    const ArchiveRequest request =
        BuildRequest(state.targetFile, state.selectedStart, state.selectedEnd, Rows(), options);
    state.archiveKind = request.kind;
    using plat::com::Variant;
    // Event arguments are matched by position, so their order and types must agree with what the
    // receiver expects. MP4 sends eight values with a single camera number; an archive sends seven
    // with a mask of cameras.
    if (request.kind == ArchiveKind::Mp4) {
        Wizard()->Fire(request.event,
                       {Variant::Text(request.file), DateValue(request.start), DateValue(request.end),
                        Variant::I4(request.lastCamera), Variant::I4(request.sound), Variant::I4(request.resolution),
                        Variant::I4(static_cast<int32_t>(request.compressor)), Variant::I4(request.bitRate)});
    } else {
        // The camera mask travels as 64 bits; its low 32 bits are the 32-bit mask of old.
        Wizard()->Fire(request.event,
                       {Variant::Text(request.file), DateValue(request.start), DateValue(request.end),
                        Variant::Fixed(plat::com::VT_I8, request.cameras), Variant::I4(0), Variant::I4(request.sound),
                        Variant::I4(request.split)});
    }
    // Zero lets the sheet move on to the next page in its normal order.
    return 0;
}

} // namespace taskowiz
