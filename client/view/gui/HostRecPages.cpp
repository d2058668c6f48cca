/*
 * Builds and runs the five steps that ask a host for a video archive and download it into a local
 * file. Each page creates its controls in OnInitDialog and refreshes them in OnSetActive from the
 * wizard's shared fields, so a page can be entered again with new values. Step 1 writes the
 * request, step 2 sends it as soon as it is shown, step 3 settles the file and starts the
 * transfer, step 4 polls it with a timer, and step 5 sums up. The moves from step 2 to 3 and from
 * 4 to 5 come from the wizard when the host has answered, not from a button.
 */
#include "client/view/gui/HostRecPages.h"

#include "client/core/DurationText.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/HostArchiveRules.h"
#include "client/view/gui/HostRecWizard.h"
#include "client/view/gui/RemoteViewHost.h"
#include "platform/file/FileSystem.h"
#include "platform/time/CalendarTime.h"
#include "ui/AnimateCtrl.h"
#include "ui/Button.h"
#include "ui/DateTimeCtrl.h"
#include "ui/Edit.h"
#include "ui/FileDialog.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"
#include "ui/ProgressCtrl.h"
#include "ui/PropertySheet.h"
#include "ui/Static.h"
#include "ui/StringTable.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QPainter>

namespace {

// The header title of every page: three blanks.
constexpr const char* kHeaderTitle = "   ";

// The step marks: 2047 in progress (an arrow), 2048 done (a tick).
QPixmap StepIcon(bool done) {
    QPixmap picture(16, 16);
    // A new pixmap holds undefined pixels, so it is cleared before the mark is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (done) {
        painter.setPen(QPen(QColor(0, 140, 0), 2.5));
        painter.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 160));
        const QPointF arrow[] = {{4, 3}, {12, 8}, {4, 13}};
        painter.drawPolygon(arrow, 3);
    }
    return picture;
}

// The label is fixed to 16 x 16, the size StepIcon draws, so the layout neither stretches nor
// crops the mark.
ui::Static* StepIconStatic(ui::ControlMap& map, int id, bool done) {
    ui::Static* icon = map.AddStatic(id, "");
    icon->setFixedSize(16, 16);
    icon->setPixmap(StepIcon(done));
    return icon;
}

void SetBold(ui::ControlMap& map, int id) {
    if (auto* label = map.Control<ui::Static>(id)) {
        label->SetBold(true);
    }
}

// Splits a time into the calendar fields that the date and time pickers take.
plat::SYSTEMTIME ToLocal(time_t t) {
    plat::SYSTEMTIME local{};
    plat::CalendarTime(t).GetAsSystemTime(local);
    return local;
}

// Replaces each "%s" in turn with the next value. Values left over are dropped, and placeholders
// left over stay in the text.
std::string Fill(std::string format, const std::vector<std::string>& values) {
    size_t at = 0;
    for (const std::string& value : values) {
        at = format.find("%s", at);
        if (at == std::string::npos) {
            break;
        }
        format.replace(at, 2, value);
        // Continuing behind the inserted text keeps a "%s" inside a value from being taken for a
        // placeholder: "%s of %s" with "a%s" and "b" gives "a%s of b".
        at += value.size();
    }
    return format;
}

// A long path shortened in its middle to fit the control.
std::string Compact(const QWidget* control, const std::string& path) {
    const QFontMetrics metrics(control->font());
    // The width counts as at least 200 pixels, so a control that is still narrow does not reduce
    // the path to almost nothing: 120 becomes 200, while 350 stays 350. The result is for display
    // only; the full path remains in m_archivePath.
    return metrics.elidedText(QString::fromStdString(path), Qt::ElideMiddle, std::max(control->width(), 200))
        .toStdString();
}

} // namespace

// --- Page 1 ---

CHostRecPage1::CHostRecPage1(CHostRecWizard& wizard)
    : ui::PropertyPage(kTemplateId, "Archive Settings  -  Step 1 of 5"), m_wizard(wizard) {
    SetHeader(kHeaderTitle, ui::LoadString(61206));
}

bool CHostRecPage1::OnInitDialog() {
    auto* layout = new QGridLayout(this);
    layout->addWidget(AddStatic(0, "Start Date/Time"), 0, 0);
    layout->addWidget(AddDatePicker(kStartDateId), 0, 1);
    layout->addWidget(AddTimePicker(kStartTimeId), 0, 2);
    layout->addWidget(AddStatic(0, "End Date/Time"), 1, 0);
    layout->addWidget(AddDatePicker(kEndDateId), 1, 1);
    layout->addWidget(AddTimePicker(kEndTimeId), 1, 2);
    ui::CheckBox* sound = AddCheckBox(kSoundId, "Add Sound");
    layout->addWidget(sound, 2, 0, 1, 3);
    ui::ListCtrl* list = AddListCtrl(kCameraListId);
    list->SetCheckBoxes(true);
    list->InsertColumn(0, "Camera", 0, 240);
    layout->addWidget(list, 3, 0, 1, 3);
    layout->setRowStretch(3, 1);

    CheckDlgButton(kSoundId, m_wizard.m_sound != 0 ? 1 : 0);
    // The wizard keeps 64 camera flags, so cameras beyond that number are not listed.
    const int count = std::min(m_wizard.Host().GetActiveCameraCount(), 64);
    for (int i = 0; i < count; ++i) {
        const auto window = GetVWnd(i);
        if (!window || window->GetState().bEnabled == 0) {
            continue;
        }
        const int row = list->InsertItem(list->GetItemCount(), window->GetCameraName());
        // Cameras that are not enabled get no row, so a row number is not a camera index. The
        // index travels as item data: with cameras 0 and 2 enabled and 1 not, row 1 carries 2.
        list->SetItemData(row, static_cast<uint64_t>(i));
        list->SetCheck(row, m_wizard.m_cameras[static_cast<size_t>(i)] != 0);
    }
    const plat::SYSTEMTIME start = ToLocal(m_wizard.m_start);
    const plat::SYSTEMTIME end = ToLocal(m_wizard.m_end);
    // Both pickers of a pair receive the full time; the date is later read from one and the clock
    // from the other.
    Control<ui::DateTimeCtrl>(kStartDateId)->SetTime(start);
    Control<ui::DateTimeCtrl>(kStartTimeId)->SetTime(start);
    Control<ui::DateTimeCtrl>(kEndDateId)->SetTime(end);
    Control<ui::DateTimeCtrl>(kEndTimeId)->SetTime(end);
    return true;
}

bool CHostRecPage1::OnSetActive() {
    Sheet()->SetWizardButtons(ui::PSWIZB_NEXT);
    return true;
}

// Copies the controls into the wizard's request first and checks it afterwards, so a refused
// request still leaves its values in the wizard. Returning -1 keeps this page open, 0 goes on to
// step 2.
int CHostRecPage1::OnWizardNext() {
    m_wizard.m_sound = IsDlgButtonChecked(kSoundId) != 0 ? 1 : 0;
    const ui::ListCtrl* list = Control<ui::ListCtrl>(kCameraListId);
    bool any = false;
    const int count = std::min(m_wizard.Host().GetActiveCameraCount(), 64);
    // All 64 flags are written, not just the listed ones, because the wizard starts with every
    // flag set to 1. With 16 active cameras, flags 16 to 63 become 0 here.
    for (int i = 0; i < 64; ++i) {
        uint8_t on = 0;
        if (i < count && list != nullptr) {
            const int row = list->FindItemByData(static_cast<uint64_t>(i));
            // A negative row means the camera was not listed, and it counts as not chosen.
            on = row >= 0 && list->GetCheck(row) ? 1 : 0;
        }
        m_wizard.m_cameras[static_cast<size_t>(i)] = on;
        any = any || on != 0;
    }
    // Joins the two pickers: the day comes from the date control, and its time of day is
    // overwritten with that of the time control.
    const auto read = [this](int dateId, int timeId) {
        plat::SYSTEMTIME at = Control<ui::DateTimeCtrl>(dateId)->GetTime();
        const plat::SYSTEMTIME clock = Control<ui::DateTimeCtrl>(timeId)->GetTime();
        at.wHour = clock.wHour;
        at.wMinute = clock.wMinute;
        at.wSecond = clock.wSecond;
        at.wMilliseconds = clock.wMilliseconds;
        return at;
    };
    const plat::SYSTEMTIME start = read(kStartDateId, kStartTimeId);
    const plat::SYSTEMTIME end = read(kEndDateId, kEndTimeId);
    m_wizard.m_start = plat::CalendarTime(start).GetTime();
    m_wizard.m_end = plat::CalendarTime(end).GetTime();
    if (!hostarc::IsRequestAcceptable(m_wizard.m_start, m_wizard.m_end, any)) {
        ui::MessageBox(this, ui::LoadString(hostarc::kVerifyTextId), ui::LoadString(hostarc::kVerifyCaptionId),
                       ui::MB_OK | ui::MB_ICONSTOP);
        return -1;
    }
    // The file name follows the start time, so it is worked out anew each time the operator
    // returns here and changes the period. A file picked with Browse in step 3 is kept.
    if (!m_wizard.m_fileChosen) {
        m_wizard.m_archivePath = hostarc::ChooseArchivePath(m_wizard.m_archiveFolder, hostarc::ArchiveBaseName(start),
                                                            [](const std::string& p) { return plat::FileExists(p); });
    }
    return 0;
}

// --- Page 2 ---

CHostRecPage2::CHostRecPage2(CHostRecWizard& wizard)
    : ui::PropertyPage(kTemplateId, "Generating Archive on the Host  -  Step 2 of 5"), m_wizard(wizard) {
    SetHeader(kHeaderTitle, ui::LoadString(61207));
}

bool CHostRecPage2::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    // The animation's place is fixed: 272 x 60 at the page's top left.
    layout->setContentsMargins(10, 10, 10, 10);
    ui::AnimateCtrl* animation = AddAnimation(kAnimationId);
    animation->setFixedSize(272, 60);
    layout->addWidget(animation, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* steps = new QGridLayout();
    steps->addWidget(StepIconStatic(*this, kStepIconId, false), 0, 0);
    steps->addWidget(AddStatic(kStepLabelId, "Generating archive on the host"), 0, 1);
    steps->addWidget(AddStatic(0, ""), 1, 0);
    steps->addWidget(AddStatic(0, "Transferring  Archive from the Host"), 1, 1);
    steps->setColumnStretch(1, 1);
    layout->addLayout(steps);
    layout->addWidget(AddStatic(0, "Download Host Archive Progress:"));
    layout->addWidget(AddProgress(kProgressId, 0, 100));
    layout->addWidget(AddStatic(0, "Details"));
    layout->addWidget(AddStatic(kStatusId, ""));
    layout->addStretch(1);
    // Bold marks the step that is under way.
    SetBold(*this, kStepLabelId);
    animation->Play();
    return true;
}

// Sends the request each time the page is shown, so showing it again makes the host build again.
// The bar, the percentage and the status are cleared first because they may hold the values of an
// earlier attempt. Back and Next are both off while the host works.
bool CHostRecPage2::OnSetActive() {
    Sheet()->SetWizardButtons(0);
    Control<ui::ProgressCtrl>(kProgressId)->SetRange(0, 100);
    Control<ui::ProgressCtrl>(kProgressId)->SetPos(0);
    m_lastPercent = 0;
    SetDlgItemText(kStatusId, "");
    m_wizard.SendGenerateArchive();
    return true;
}

// Keeps the percentage as received for SetStatusText and limits only the bar: 105 fills the bar to
// 100, while the text would read 105%.
void CHostRecPage2::SetProgress(int percent) {
    m_lastPercent = percent;
    if (auto* bar = Control<ui::ProgressCtrl>(kProgressId)) {
        bar->SetPos(std::clamp(percent, 0, 100));
    }
}

// The number shown is the one from the last SetProgress, so progress has to be set before the text
// that belongs to it.
void CHostRecPage2::SetStatusText(const std::string& text) {
    std::string format = ui::LoadString(390);
    if (const size_t at = format.find("%d%%"); at != std::string::npos) {
        // The four characters "%d%%" become the number and one percent sign, for example "42%".
        // This comes before Fill, which then puts the host's text into the "%s".
        format.replace(at, 4, std::to_string(m_lastPercent) + "%");
    }
    SetDlgItemText(kStatusId, Fill(format, {text}));
}

// --- Page 3 ---

CHostRecPage3::CHostRecPage3(CHostRecWizard& wizard)
    : ui::PropertyPage(kTemplateId, "Archiving Finished on the Host  -  Step 3 of 5"), m_wizard(wizard) {
    SetHeader(kHeaderTitle, ui::LoadString(61208));
}

bool CHostRecPage3::OnInitDialog() {
    auto* layout = new QGridLayout(this);
    layout->addWidget(AddStatic(0, "Generated archive size: "), 0, 0);
    layout->addWidget(AddStatic(kSizeId, "Size"), 0, 1);
    layout->addWidget(AddStatic(0, "Estimated transfer time:"), 1, 0);
    layout->addWidget(AddStatic(kTimeId, "Time"), 1, 1);
    layout->addWidget(AddStatic(0, "Save Archive As..."), 2, 0, 1, 2);
    ui::Edit* path = AddEdit(kPathId, 260);
    path->setReadOnly(true);
    layout->addWidget(path, 3, 0, 1, 2);
    layout->addWidget(AddButton(kBrowseId, "Browse..."), 3, 2);
    layout->addWidget(AddStatic(0, "Details"), 4, 0);
    layout->setRowStretch(5, 1);
    layout->setColumnStretch(1, 1);
    GotoDlgCtrl(kBrowseId);
    return true;
}

// Relies on the wizard having stored the archive size and called SetSpeed before it activates this
// page, since both feed the estimate.
bool CHostRecPage3::OnSetActive() {
    const uint64_t size = m_wizard.GetArchiveSize();
    // The host announces the size as a 32-bit value, so the narrowing loses nothing.
    SetDlgItemText(kSizeId, FormatByteSize(static_cast<uint32_t>(size)));
    if (const std::optional<int64_t> seconds = hostarc::EstimatedSeconds(size, m_speed)) {
        SetDlgItemText(kTimeId, FormatTimeSpan(*seconds));
    }
    Sheet()->SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    SetDlgItemText(kPathId, Compact(GetDlgItem(kPathId), m_wizard.m_archivePath));
    SetBold(*this, kSizeId);
    SetBold(*this, kTimeId);
    return true;
}

bool CHostRecPage3::OnCommand(int id) {
    if (id == kBrowseId) {
        OnBrowse();
        return true;
    }
    return ui::PropertyPage::OnCommand(id);
}

// Cancelling the file box changes nothing. A choice updates the path and its folder, and the
// folder is also handed to the host view, from which the next wizard takes its starting folder.
void CHostRecPage3::OnBrowse() {
    ui::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = "kxa";
    request.fileName = m_wizard.m_archivePath;
    request.filter = "Video Archive (*.kxa)|*.kxa||";
    const std::optional<std::string> chosen = ui::FileDialog(request).DoModal(this);
    if (!chosen) {
        return;
    }
    m_wizard.m_archivePath = *chosen;
    const size_t slash = chosen->find_last_of('/');
    // "/data/arc/x.kxa" gives "/data/arc"; a bare "x.kxa" gives ".", the current folder.
    m_wizard.m_archiveFolder = slash == std::string::npos ? std::string(".") : chosen->substr(0, slash);
    m_wizard.Host().SetLastArchivePath(m_wizard.m_archiveFolder);
    SetDlgItemText(kPathId, Compact(GetDlgItem(kPathId), m_wizard.m_archivePath));
    // From now on step 1 no longer replaces the path with a generated name.
    m_wizard.m_fileChosen = true;
}

// Goes to step 1 by its template id and so skips step 2, which would send a new request as soon as
// it was shown.
int CHostRecPage3::OnWizardBack() {
    return static_cast<int>(CHostRecPage1::kTemplateId);
}

// The transfer starts before step 4 appears, so the start time that ShowProgress subtracts is
// already set when its timer first fires.
int CHostRecPage3::OnWizardNext() {
    m_wizard.StartTransfer();
    return 0;
}

// --- Page 4 ---

CHostRecPage4::CHostRecPage4(CHostRecWizard& wizard)
    : ui::PropertyPage(kTemplateId, "Transferring Archive from the Host  -  Step 4 of 5"), m_wizard(wizard) {
    SetHeader(kHeaderTitle, ui::LoadString(61207));
}

bool CHostRecPage4::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* steps = new QGridLayout();
    // This page follows a finished build, so the first step already has its tick.
    steps->addWidget(StepIconStatic(*this, kDoneIconId, true), 0, 0);
    steps->addWidget(AddStatic(0, "Generating Archive on the Host"), 0, 1);
    steps->addWidget(StepIconStatic(*this, kStepIconId, false), 1, 0);
    steps->addWidget(AddStatic(kStepLabelId, "Receiving archive"), 1, 1);
    steps->setColumnStretch(1, 1);
    layout->addLayout(steps);
    layout->addWidget(AddStatic(kPathId, ""));
    layout->addWidget(AddStatic(0, "Download Host Archive Progress:"));
    layout->addWidget(AddProgress(kProgressId, 0, 100));
    layout->addWidget(AddStatic(0, "Details"));
    layout->addWidget(AddStatic(kStatusId, ""));
    layout->addStretch(1);
    SetBold(*this, kStepLabelId);
    return true;
}

// The timer fires once a second and drives the display. Back and Next are off; the wizard moves on
// by itself when the last block is written.
bool CHostRecPage4::OnSetActive() {
    SetDlgItemText(kPathId, Compact(GetDlgItem(kPathId), m_wizard.m_archivePath));
    SetTimer(kTimerId, 1000);
    Control<ui::ProgressCtrl>(kProgressId)->SetRange(0, 100);
    Control<ui::ProgressCtrl>(kProgressId)->SetPos(0);
    Sheet()->SetWizardButtons(0);
    return true;
}

// Stops the polling when the page is left, so that ShowProgress does not go on running behind step
// 5.
bool CHostRecPage4::OnKillActive() {
    KillTimer(kTimerId);
    return true;
}

void CHostRecPage4::OnTimer(ui::UINT timerId) {
    if (timerId == kTimerId) {
        ShowProgress();
    }
}

// Workers write the blocks while this runs on the user-interface thread, so it only reads the
// transfer's byte count and never waits for a block. The bar and the text each keep their last
// state when their rule gives no value.
void CHostRecPage4::ShowProgress() {
    const uint64_t received = m_wizard.Transfer().GetReceived();
    const uint64_t size = m_wizard.GetArchiveSize();
    if (const std::optional<int> percent = hostarc::ProgressPercent(received, size)) {
        Control<ui::ProgressCtrl>(kProgressId)->SetPos(*percent);
    }
    const int64_t elapsed = plat::CalendarTime::GetCurrentTime().GetTime() - m_wizard.m_transferStart;
    if (const std::optional<int64_t> left = hostarc::RemainingSeconds(elapsed, received, size)) {
        // The order of the values must match the placeholders of string 380: received, total, time
        // left.
        SetDlgItemText(kStatusId, Fill(ui::LoadString(380), {FormatByteSize(static_cast<uint32_t>(received)),
                                                             FormatByteSize(static_cast<uint32_t>(size)),
                                                             FormatTimeSpan(*left)}));
    }
}

// --- Page 5 ---

CHostRecPage5::CHostRecPage5(CHostRecWizard& wizard)
    : ui::PropertyPage(kTemplateId, "Archive Transfer Finished - Step 5 of 5"), m_wizard(wizard) {
    SetHeader(kHeaderTitle, ui::LoadString(61209));
}

bool CHostRecPage5::OnInitDialog() {
    auto* layout = new QFormLayout(this);
    layout->addRow(AddStatic(0, "You have successfully generated  archive on the host "));
    layout->addRow("from", AddStatic(kStartId, ""));
    layout->addRow("to", AddStatic(kEndId, ""));
    layout->addRow(AddStatic(0, "and transfered it into file"));
    layout->addRow(AddStatic(kPathId, ""));
    return true;
}

bool CHostRecPage5::OnSetActive() {
    // The day is padded to two digits, so the fifth shows as "05", and %X writes the time in the
    // form of the current locale.
    const char* format = "%A, %B %d, %Y %X";
    SetDlgItemText(kStartId, plat::CalendarTime(m_wizard.m_start).Format(format));
    SetDlgItemText(kEndId, plat::CalendarTime(m_wizard.m_end).Format(format));
    SetBold(*this, kStartId);
    SetBold(*this, kEndId);
    SetBold(*this, kPathId);
    SetDlgItemText(kPathId, Compact(GetDlgItem(kPathId), m_wizard.m_archivePath));
    // Finish is the one result for which RunModal reports success.
    Sheet()->SetWizardButtons(ui::PSWIZB_FINISH);
    return true;
}
