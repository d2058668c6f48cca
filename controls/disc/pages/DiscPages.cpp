/*
 * Implements the wizard's four pages: writer choice, disc contents, insert-media and burn
 * progress. They pass data through the DiscWizardState of their host: the writer page stores the
 * writer, speed and free bytes, the contents page then stores the burn list and label, and the
 * burn page reads them all. The medium is probed again at each step because it can be changed at
 * any moment. RunBurn works on a separate thread, and its reports cross to the user-interface
 * thread through a Channel.
 */
#include "controls/disc/pages/DiscPages.h"

#include "controls/disc/DiscTexts.h"
#include "platform/disc/MediaMonitor.h"
#include "platform/file/KnownFolders.h"
#include "ui/FileDialog.h"
#include "ui/DateTimeCtrl.h"
#include "ui/Layout.h"
#include "ui/ListBox.h"
#include "ui/MessageBox.h"
#include "ui/PropertySheet.h"

#include <QDate>
#include <QDateTime>
#include <QSocketNotifier>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace kxdisc {

namespace {

constexpr const char* kInsertMediaCaption = "Insert media";

// Whole days since 1899-12-30 plus the time as a fraction of a day, the scale of RecordingFile's
// span. Noon on 1899-12-31 gives 1 + 0.5 = 1.5.
double ToOleDate(const QDate& day, const QTime& time)
{
    return static_cast<double>(QDate(1899, 12, 30).daysTo(day)) + time.msecsSinceStartOfDay() / 86400000.0;
}

} // namespace

// --- writer page ---

WriterPage::WriterPage(DiscPageHost& host) : ui::PropertyPage(kTemplate, "Select Writing Device"), m_host(host)
{
    SetHeader("Specify Writing Device and Speed",
              "After selecting device, insert a blank media and press NEXT button to continue creating CD or DVD");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    ui::GroupBox* group = AddGroupBox(0, "Select Writing Device and Media Type");
    auto* form = new ui::FormLayout;
    form->AddRow("Device", AddCombo(kWriters));
    form->AddRow("Speed:", AddCombo(kSpeeds));
    form->AddRow(AddStatic(kStatus, "Device Status"));
    form->AddRow("Supported Media Types:", AddStatic(kProfiles, ""));
    Control<ui::Static>(kProfiles)->SetWordWrap(true);
    Control<ui::Static>(kStatus)->SetWordWrap(true);
    ui::SetLayoutOf(group, form);
    column->Add(group);
    column->Add(AddStatic(0, "- Insert blank CD or DVD in drive"));
    column->Add(AddStatic(0, "- Wait for 30 seconds for CDR or DVDR to initiate"));
    column->Add(AddStatic(0, "- Press NEXT button to continue ..."));
    column->AddStretch();
}

// Defaulted in this file, where the included header makes the monitor type owned by m_monitor
// complete.
WriterPage::~WriterPage() = default;

// Fills the writer list and begins listening for media changes. Without any writer the page still
// opens, and Refresh keeps Next disabled.
bool WriterPage::OnInitDialog()
{
    ui::PropertyPage::OnInitDialog();
    SetDlgItemText(kProfiles, "");
    auto* writers = Control<ui::ComboBox>(kWriters);
    writers->ResetContent();
    // m_writers runs parallel to the combo box: row i shows the writer whose address is
    // m_writers[i]. Both are cleared together and grow together.
    m_writers.clear();
    std::vector<std::string> addresses;
    std::string error;
    if (!ListWriters(addresses, error)) {
        ui::MessageBox(this, error, {}, ui::MB_ICONERROR);
        return true;
    }
    for (const std::string& address : addresses) {
        const WriterProbe probe = ProbeWriter(address);
        if (!probe.ok) {
            // With several writers a failing one is left out silently; a message appears only when
            // it was the sole candidate.
            if (addresses.size() == 1)
                ui::MessageBox(this, "Failed to initialize recorder - Error:0x80004005\n\nRecorder Unique ID:" + address,
                               {}, ui::MB_ICONERROR);
            continue;
        }
        writers->AddString(probe.itemText, m_writers.size());
        m_writers.push_back(address);
    }
    if (!m_writers.empty())
        writers->SetCurSel(0);
    // Media notices from the system start the poll timer.
    m_monitor = std::make_unique<plat::disc::MediaMonitor>();
    // A negative descriptor means there is nothing to watch; the page then refreshes only when it
    // is shown or the writer box sends a notification.
    if (m_monitor->Fd() >= 0) {
        m_notifier = new QSocketNotifier(m_monitor->Fd(), QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            if (m_monitor->TakeNotices())
                OnMediaNotice();
        });
    }
    return true;
}

bool WriterPage::IsActivePage() const
{
    // A page outside a sheet counts as inactive, so the callers need no null check of their own.
    return Sheet() && Sheet()->GetActivePage() == this;
}

void WriterPage::OnMediaNotice()
{
    // Media come and go while other pages show: only the writer page watches.
    if (IsActivePage())
        SetTimer(kPollTimer, 2000);
}

// Runs every two seconds after a media notice, giving the drive time to recognise the disc.
// Polling stops when the media type changes, the probe fails or another page shows.
void WriterPage::OnTimer(ui::UINT timerId)
{
    if (timerId != kPollTimer)
        return;
    if (!IsActivePage()) {
        KillTimer(kPollTimer);
        return;
    }
    Refresh();
}

bool WriterPage::OnKillActive()
{
    KillTimer(kPollTimer);
    return ui::PropertyPage::OnKillActive();
}

void WriterPage::OnNotify(int id, int code)
{
    // The code is not examined, so each notification of the writer box leads to a new probe.
    if (id == kWriters)
        Refresh();
    ui::PropertyPage::OnNotify(id, code);
}

bool WriterPage::OnSetActive()
{
    Refresh();
    return ui::PropertyPage::OnSetActive();
}

// Probes the selected writer and redraws everything that depends on it. The speed list is emptied
// first, so the early returns leave no speeds of an earlier writer behind.
void WriterPage::Refresh()
{
    auto* speeds = Control<ui::ComboBox>(kSpeeds);
    speeds->ResetContent();
    const int selected = Control<ui::ComboBox>(kWriters)->GetCurSel();
    const bool recordingFiles = m_host.State().wizardType == kRecordingFileWizard;
    // The buttons belong to whichever page shows.
    auto setButtons = [&](bool next) {
        if (!IsActivePage())
            return;
        // The recording-file wizard gets no Back button on this page.
        unsigned flags = recordingFiles ? 0 : ui::PSWIZB_BACK;
        if (next)
            flags |= ui::PSWIZB_NEXT;
        Sheet()->SetWizardButtons(flags);
    };
    if (selected < 0 || selected >= static_cast<int>(m_writers.size())) {
        setButtons(false);
        return;
    }
    // Stored even if the probe below fails; OnWizardNext stores it again once the medium has been
    // accepted.
    m_host.State().selectedWriter = m_writers[static_cast<size_t>(selected)];
    m_probe = ProbeWriter(m_writers[static_cast<size_t>(selected)]);
    if (!m_probe.ok) {
        // One message, not one every two seconds.
        KillTimer(kPollTimer);
        setButtons(false);
        ui::MessageBox(this, m_probe.error, {}, ui::MB_ICONERROR);
        return;
    }
    const bool ready = m_probe.BlankReady();
    auto* status = Control<ui::Static>(kStatus);
    status->setStyleSheet(ready ? "color: rgb(0, 0, 255);" : "color: rgb(255, 0, 0);");
    std::string profiles;
    for (int profile : m_probe.profiles)
        profiles += (profiles.empty() ? "" : ", ") + ProfileName(profile);
    SetDlgItemText(kProfiles, profiles);
    // Inserting at the top reverses the drive's order, so the last row, selected below, is the
    // speed the drive named first. For a DVD, 5540 then 2770 become "2x", "4x" with "4x" selected.
    // The item data keeps the exact kB/s that the rounded text loses.
    for (int kiloBytes : m_probe.speedsKBs)
        speeds->InsertString(0, SpeedText(SectorsPerSecond(kiloBytes), m_probe.mediaType),
                             static_cast<uint64_t>(kiloBytes));
    if (speeds->GetCount() > 0)
        speeds->SetCurSel(speeds->GetCount() - 1);
    if (ready)
        SetDlgItemText(kStatus, FormatS("You have inserted a blank %s. Please Press NEXT to continue...",
                                        MediaTypeName(m_probe.mediaType)));
    else
        SetDlgItemText(kStatus, "Please insert a blank media");
    setButtons(ready);
    // A different type than at the last refresh means the drive has recognised the change, so
    // polling can end. While the type stays the same the timer goes on.
    if (m_probe.mediaType != m_lastMediaType)
        KillTimer(kPollTimer);
    m_lastMediaType = m_probe.mediaType;
}

// Probes again instead of relying on m_probe, since the disc may have been taken out since the
// last refresh. Returning -1 keeps the wizard on this page, 0 lets it go on.
int WriterPage::OnWizardNext()
{
    const int selected = Control<ui::ComboBox>(kWriters)->GetCurSel();
    if (selected < 0 || selected >= static_cast<int>(m_writers.size()))
        return -1;
    const WriterProbe probe = ProbeWriter(m_writers[static_cast<size_t>(selected)]);
    if (!probe.ok) {
        ui::MessageBox(this, probe.error, kInsertMediaCaption, ui::MB_ICONERROR);
        return -1;
    }
    if (!probe.BlankReady()) {
        ui::MessageBox(this, "Please insert blank media", kInsertMediaCaption, ui::MB_ICONINFORMATION);
        return -1;
    }
    KillTimer(kPollTimer);
    DiscWizardState& state = m_host.State();
    state.selectedWriter = m_writers[static_cast<size_t>(selected)];
    // The contents page measures its list against this value, so it must be stored before that
    // page is shown.
    state.freeBytes = probe.FreeBytes();
    auto* speeds = Control<ui::ComboBox>(kSpeeds);
    if (speeds->GetCurSel() >= 0)
        state.selectedSpeedKBs = static_cast<int>(speeds->GetItemData(speeds->GetCurSel()));
    return 0;
}

int WriterPage::OnWizardBack()
{
    // The host makes the move itself, so -1 stops the sheet from also stepping back.
    m_host.GoToStartPage();
    return -1;
}

// --- disc contents page ---

ContentsPage::ContentsPage(DiscPageHost& host) : ui::PropertyPage(kTemplate, "Create Media Wizard"), m_host(host)
{
    SetHeader("Media Option and configuration", "Add one or more archive files to media");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    ui::GroupBox* files = AddGroupBox(kGroup, "Archives Or Recording Files");
    auto* filesColumn = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    auto* range = new ui::GridLayout;
    // The two labels have ids of their own so that OnSetActive can show and hide them along with
    // the pickers.
    range->Add(AddStatic(301, "From:"), 0, 0);
    range->Add(AddTimePicker(kFromTime), 0, 1);
    range->Add(AddDatePicker(kFromDate), 0, 2);
    range->Add(AddStatic(302, "To:"), 1, 0);
    range->Add(AddTimePicker(kToTime), 1, 1);
    range->Add(AddDatePicker(kToDate), 1, 2);
    range->Add(AddButton(kAddRange, "Add"), 0, 3, 2, 1);
    filesColumn->AddLayout(range);
    auto* listRow = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    listRow->Add(AddListBox(kList), 1);
    auto* buttons = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    buttons->Add(AddButton(kAdd, "Add"));
    buttons->Add(AddButton(kRemove, "Remove"));
    buttons->AddStretch();
    listRow->AddLayout(buttons);
    filesColumn->AddLayout(listRow, 1);
    ui::SetLayoutOf(files, filesColumn);
    column->Add(files, 1);
    ui::GroupBox* used = AddGroupBox(0, "Used Space");
    auto* usedRow = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    // The range matches UsedPercent, which returns 0 to 100.
    usedRow->Add(AddProgress(kUsed, 0, 100), 1);
    ui::SetLayoutOf(used, usedRow);
    column->Add(used);
    ui::GroupBox* props = AddGroupBox(0, "Media Properties");
    auto* form = new ui::FormLayout;
    form->AddRow("Volume Label", AddEdit(kLabel, 32));
    form->AddRow(AddCheckBox(kViewer, "Add Playback Viewer"));
    ui::SetLayoutOf(props, form);
    column->Add(props);
}

bool ContentsPage::OnInitDialog()
{
    ui::PropertyPage::OnInitDialog();
    CheckDlgButton(kViewer, 1);
    SetDlgItemText(kLabel, "Video Archive");
    // The Add dialog starts where the last archive was chosen, as kept under
    // the control's registry key; the documents folder when nothing is kept.
    const std::string& kept = m_host.State().lastArchivePath;
    m_lastFolder = kept.empty() ? plat::DocumentsFolder() : kept;
    return true;
}

// Rebuilds the page from the shared state each time it shows, and switches between the archive
// buttons and the time range controls according to the wizard type.
bool ContentsPage::OnSetActive()
{
    // Free space and viewer flag come before the files, because Append checks the space against
    // both.
    m_contents.SetFreeBytes(m_host.State().freeBytes);
    SyncViewer();
    m_contents.Clear();
    // A file that no longer fits, perhaps because a smaller medium was chosen, is dropped with one
    // message per file.
    for (const FileEntry& entry : m_host.State().mediaList)
        if (!m_contents.Append(entry.Path()))
            NoSpaceMessage();
    ShowList();
    const bool recordingFiles = m_host.State().wizardType == kRecordingFileWizard;
    ShowDlgItem(kAdd, !recordingFiles);
    ShowDlgItem(kRemove, !recordingFiles);
    for (int id : {301, 302, kFromTime, kFromDate, kToTime, kToDate, kAddRange})
        ShowDlgItem(id, recordingFiles);
    SetDlgItemText(kGroup, recordingFiles ? "Recording Files" : "Archives");
    UpdateSpaceAndButtons();
    return ui::PropertyPage::OnSetActive();
}

// Copies the check box into the contents rules. Call it before anything that uses the total, as
// the player's allowance is part of it.
void ContentsPage::SyncViewer()
{
    m_contents.SetWithViewer(IsDlgButtonChecked(kViewer) == 1);
}

void ContentsPage::ShowList()
{
    auto* list = Control<ui::ListBox>(kList);
    list->ResetContent();
    for (const FileEntry& entry : m_contents.Files())
        list->AddString(entry.Name());
}

void ContentsPage::UpdateSpaceAndButtons()
{
    Control<ui::ProgressCtrl>(kUsed)->SetPos(m_contents.UsedPercent());
    if (Sheet())
        Sheet()->SetWizardButtons(ui::PSWIZB_BACK | (m_contents.CanGoNext() ? ui::PSWIZB_NEXT : 0));
    // Remove follows whether the list has files, not whether a row is selected; Remove copes with
    // an invalid index.
    EnableDlgItem(kRemove, m_contents.CanGoNext());
}

void ContentsPage::NoSpaceMessage()
{
    ui::MessageBox(this, "Not enough space on media: drive", "Error", ui::MB_ICONERROR);
}

bool ContentsPage::OnCommand(int id)
{
    switch (id) {
    case kAdd:
        AddArchive();
        return true;
    case kRemove:
        RemoveSelected();
        return true;
    case kViewer:
        SyncViewer();
        UpdateSpaceAndButtons();
        return true;
    case kAddRange:
        AddRange();
        return true;
    default:
        return ui::PropertyPage::OnCommand(id);
    }
}

namespace {

// The first of the folders that exists; empty when none does.
std::string FirstExistingFolder(std::initializer_list<std::string> folders)
{
    for (const std::string& folder : folders) {
        // The error_code overload makes a folder that cannot be examined count as absent instead
        // of throwing.
        std::error_code error;
        if (!folder.empty() && std::filesystem::is_directory(folder, error))
            return folder;
    }
    return {};
}

} // namespace

void ContentsPage::AddArchive()
{
    ui::FileDialogRequest request;
    request.defaultExtension = "kxa";
    request.filter = "Archive files |*.kxa||";
    // A folder that is not there (removed since it was kept, or the documents
    // folder a new profile does not have yet) would leave the dialog in the
    // program's working folder with the folder's path typed in as a name.
    const char* home = std::getenv("HOME");
    const std::string start =
        FirstExistingFolder({m_lastFolder, plat::DocumentsFolder(), home ? std::string(home) : std::string()});
    // The slash at the end leaves the name part empty, so the path stands for a folder.
    request.fileName = start.empty() ? std::string() : start + "/";
    std::optional<std::string> path = ui::FileDialog(request).DoModal(this);
    if (!path)
        return;
    // Needed before Add, which decides on space with the viewer's allowance included.
    SyncViewer();
    switch (m_contents.Add(*path)) {
    case DiscContents::AddResult::Duplicate:
        ui::MessageBox(this, "File already in the list.", "Error", ui::MB_ICONEXCLAMATION);
        // Nothing has changed, so neither the list nor the remembered folder is updated.
        return;
    case DiscContents::AddResult::NoSpace:
        NoSpaceMessage();
        // Add has already taken the file off again, but its folder is still remembered for the
        // next dialog.
        break;
    case DiscContents::AddResult::Added:
        break;
    }
    m_lastFolder = std::filesystem::path(*path).parent_path().string();
    ShowList();
    UpdateSpaceAndButtons();
}

void ContentsPage::RemoveSelected()
{
    auto* list = Control<ui::ListBox>(kList);
    // With no selection the index is negative, and Remove then leaves the files alone and returns
    // -1.
    const int next = m_contents.Remove(list->GetCurSel());
    ShowList();
    // Has to follow ShowList, which empties the list box and with it the selection.
    if (next >= 0)
        list->SetCurSel(next);
    UpdateSpaceAndButtons();
}

// Replaces the list with the recordings that touch the chosen span; ranges do not add up, since
// SelectRecordings clears the files first.
void ContentsPage::AddRange()
{
    // Joins the day of one control with the time of another. Only whole seconds are taken, and the
    // half second of tolerance in SelectRecordings covers small differences at the bounds.
    auto at = [&](int dateId, int timeId) {
        const plat::SYSTEMTIME day = Control<ui::DateTimeCtrl>(dateId)->GetTime();
        const plat::SYSTEMTIME time = Control<ui::DateTimeCtrl>(timeId)->GetTime();
        return ToOleDate(QDate(day.wYear, day.wMonth, day.wDay), QTime(time.wHour, time.wMinute, time.wSecond));
    };
    const double from = at(kFromDate, kFromTime);
    const double to = at(kToDate, kToTime);
    switch (m_contents.SelectRecordings(m_host.State().recordingFiles, from, to)) {
    case DiscContents::RangeResult::StartAfterEnd:
        ShowList();
        ui::MessageBox(this, "Start time is greater than end time.\nPlease correct your start or end time.", "Error",
                       ui::MB_ICONEXCLAMATION);
        return;
    case DiscContents::RangeResult::NoSpace:
        ShowList();
        UpdateSpaceAndButtons();
        ui::MessageBox(this, "Not enough space on media drive.\nPlease reduce recording interval", "Error",
                       ui::MB_ICONERROR);
        return;
    case DiscContents::RangeResult::Selected:
        break;
    }
    ShowList();
    UpdateSpaceAndButtons();
}

// Saves the files so that OnSetActive can restore them when the user returns.
int ContentsPage::OnWizardBack()
{
    m_host.State().mediaList = m_contents.Files();
    return 0;
}

// Freezes the page's choices into the shared state and prepares the files to burn. The return
// value is either the burn page's template, to jump there, or 0 for the next page in order.
int ContentsPage::OnWizardNext()
{
    // Blank media already in the writer: the insert-media page is passed over.
    const bool blankReady = ProbeWriter(m_host.State().selectedWriter).BlankReady();
    DiscWizardState& state = m_host.State();
    SyncViewer();
    state.mediaList = m_contents.Files();
    BurnListInput input;
    input.wizardType = state.wizardType;
    input.chosen = m_contents.Files();
    input.withViewer = m_contents.WithViewer();
    input.programFolder = state.programFolder;
    // Replaces the list of an earlier pass. The old one and its temporary folder remain until the
    // last burn request sharing it is gone.
    state.burnList = BuildBurnList(input);
    state.volumeLabel = GetDlgItemText(kLabel);
    return blankReady ? static_cast<int>(BurnPage::kTemplate) : 0;
}

// --- insert-media page ---

InsertMediaPage::InsertMediaPage(DiscPageHost& host) : ui::PropertyPage(kTemplate, "Create Media Wizard"), m_host(host)
{
    SetHeader("Write to Media Device", "Follow these instructions to write your archive(s) to media.");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    column->Add(AddStatic(0, "- Insert blank media in drive"));
    column->Add(AddStatic(0, "- Wait 30 seconds for initialization"));
    column->Add(AddStatic(0, "- Press NEXT button to create media"));
    column->AddStretch();
}

bool InsertMediaPage::OnSetActive()
{
    if (Sheet())
        Sheet()->SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    const WriterProbe probe = ProbeWriter(m_host.State().selectedWriter);
    // A failed probe is reported, but the page still shows, so the user can put the drive right
    // and press Next.
    if (!probe.ok)
        ui::MessageBox(this, probe.error, {}, ui::MB_ICONERROR);
    if (probe.BlankReady())
        return false; // the wizard passes over the page
    return ui::PropertyPage::OnSetActive();
}

// Same check as on the writer page: without a blank medium of a known type the wizard stays here.
int InsertMediaPage::OnWizardNext()
{
    const WriterProbe probe = ProbeWriter(m_host.State().selectedWriter);
    if (!probe.ok) {
        ui::MessageBox(this, probe.error, kInsertMediaCaption, ui::MB_ICONERROR);
        return -1;
    }
    if (!probe.BlankReady()) {
        ui::MessageBox(this, "Please insert blank media", kInsertMediaCaption, ui::MB_ICONINFORMATION);
        return -1;
    }
    return 0;
}

// --- burn page ---

// Carries the burn's sends to the page and their answers back. The page
// closes it when it goes away: pending and later sends are answered "stop".
// Lock: its own mutex only; the user-interface thread never waits on it
// beyond setting an answer.
struct BurnPage::Channel {
    std::mutex mutex;
    std::condition_variable answered;
    bool closed = false;
    // asked numbers the sends and done is the highest number answered; answer belongs to done. One
    // slot is enough because the burn thread is the sole sender and waits for each reply.
    uint64_t asked = 0;
    uint64_t done = 0;
    bool answer = false;

    // Wakes a sender that is waiting, which then returns false. A closed channel is not opened
    // again; each burn gets a new one.
    void Close()
    {
        std::lock_guard lock(mutex);
        closed = true;
        answered.notify_all();
    }
};

namespace {

// Turns the burn's reports into calls that the given send function carries to the page. The
// arguments are captured by value, so a queued call does not depend on the caller's variables.
class PageSink : public BurnSink {
public:
    explicit PageSink(std::function<bool(std::function<bool()>)> send) : m_send(std::move(send)) {}
    void Status(const std::string& text) override
    {
        // The answer is dropped, as Status has none to give; a stop reaches the burn through
        // Progress.
        m_send([this, text] { return m_status(text); });
    }
    bool Progress(int action, const ProgressRecord& record) override
    {
        return m_send([this, action, record] { return m_progress(action, record); });
    }
    // Both must be set before the first report, because calling an empty std::function throws.
    std::function<bool(const std::string&)> m_status;
    std::function<bool(int, const ProgressRecord&)> m_progress;

private:
    std::function<bool(std::function<bool()>)> m_send;
};

} // namespace

BurnPage::BurnPage(DiscPageHost& host) : ui::PropertyPage(kTemplate, "Create Media Wizard"), m_host(host)
{
    SetHeader("Create Media", "Media Creation Progress");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    auto* steps = new ui::GridLayout;
    const std::pair<int, const char*> markers[] = {{kPreparing, "Preparing to write to media"},
                                                   {kWriting, "Writing track"},
                                                   {kClosing, "Closing session"},
                                                   {kDone, "Media Done"}};
    int row = 0;
    // One row per step, with the arrow under the id that ShowMarker uses; the text beside it stays
    // visible throughout.
    for (const auto& [id, text] : markers) {
        ui::Static* marker = AddStatic(id, "\u25B6");
        marker->setFixedWidth(16);
        steps->Add(marker, row, 0);
        steps->Add(AddStatic(0, text), row, 1);
        ++row;
    }
    steps->Add(AddAnimation(kAnimation), 0, 2, 4, 1);
    steps->SetColumnStretch(1, 1);
    column->AddLayout(steps);
    column->Add(AddStatic(kProgressText, "IDC_PROGRESS_TEXT"));
    column->Add(AddProgress(kProgress));
    column->Add(AddStatic(kBufferText, "IDC_BUFFER_TEXT"));
    column->Add(AddProgress(kBuffer));
    auto* times = new ui::FormLayout;
    times->AddRow("Estimated Time:", AddStatic(kTotalTime, "00:00"));
    times->AddRow("Time Left:", AddStatic(kTimeLeft, "00:00"));
    column->AddLayout(times);
    column->AddStretch();
}

BurnPage::~BurnPage()
{
    // Destroying a std::thread that is still joinable would end the program.
    StopWorker();
}

// Closing the channel must come first: the worker may be waiting for an answer from this very
// thread, and joining it then would deadlock. The cancel request asks the burn to stop early; if
// it is refused, the join lasts until RunBurn returns by itself.
void BurnPage::StopWorker()
{
    if (m_channel)
        m_channel->Close();
    if (m_cancel)
        m_cancel->Request();
    if (m_worker.joinable())
        m_worker.join();
}

bool BurnPage::OnInitDialog()
{
    ui::PropertyPage::OnInitDialog();
    ShowMarker(0);
    SetDlgItemText(kProgressText, "");
    SetDlgItemText(kBufferText, "");
    ShowDlgItem(kAnimation, false);
    return true;
}

void BurnPage::ShowMarker(int id)
{
    for (int marker : {kPreparing, kWriting, kClosing, kDone})
        ShowDlgItem(marker, marker == id);
}

// Showing the page starts the burn. A worker from an earlier visit is stopped first, so two burns
// do not run side by side.
bool BurnPage::OnSetActive()
{
    if (!ui::PropertyPage::OnSetActive())
        return false;
    StopWorker();
    Control<ui::ProgressCtrl>(kProgress)->SetPos(0);
    // New objects for each run, since a cancel request and a closed channel both stay that way.
    m_cancel = std::make_shared<CancelState>();
    m_channel = std::make_shared<Channel>();
    if (Sheet())
        Sheet()->SetWizardButtons(ui::PSWIZB_DISABLEDFINISH);
    ShowDlgItem(kAnimation, true);

    // The request is filled here on the user-interface thread and copied into the worker, which
    // therefore does not read the shared state. Sharing the list keeps its prepared files on disk
    // while the burn runs.
    const DiscWizardState& state = m_host.State();
    BurnRequest request;
    request.writer = state.selectedWriter;
    request.speedKBs = state.selectedSpeedKBs;
    request.volumeLabel = state.volumeLabel;
    request.list = state.burnList;

    // Sends wait for the page's answer; the receiver is the page's child,
    // so a send queued after the page went away is dropped and the closed
    // channel answers "stop".
    auto* receiver = new QObject(this);
    std::shared_ptr<Channel> channel = m_channel;
    auto send = [receiver, channel](std::function<bool()> call) {
        // Held while the ticket is taken and the call is queued, so Close cannot fall in between;
        // the wait below releases it.
        std::unique_lock lock(channel->mutex);
        if (channel->closed)
            return false;
        const uint64_t ticket = ++channel->asked;
        QMetaObject::invokeMethod(
            receiver,
            [channel, call, ticket] {
                // Runs before the mutex is taken, so whatever the handler sets off on this thread,
                // Close included, can still lock it.
                const bool answer = call();
                std::lock_guard inner(channel->mutex);
                // Tickets only rise, so a late answer to an older send cannot overwrite a newer
                // one.
                if (channel->done < ticket) {
                    channel->done = ticket;
                    channel->answer = answer;
                }
                channel->answered.notify_all();
            },
            Qt::QueuedConnection);
        // The condition also covers an answer that arrived early and wakeups without cause. After
        // it, a closed channel outweighs any answer.
        channel->answered.wait(lock, [&] { return channel->closed || channel->done >= ticket; });
        return !channel->closed && channel->answer;
    };
    std::shared_ptr<CancelState> cancel = m_cancel;
    // Set before the thread starts, so QueryCancel asks the user from the beginning. It is cleared
    // in OnEnd on this same thread.
    m_burning = true;
    // The worker holds its own references to the cancel state and the channel, so they outlast a
    // replacement of the page's members.
    m_worker = std::thread([this, request, send, cancel, receiver, channel] {
        PageSink sink(send);
        sink.m_status = [this](const std::string& text) {
            OnStatus(text);
            return true;
        };
        sink.m_progress = [this](int action, const ProgressRecord& record) { return OnProgress(action, record); };
        const BurnEnd end = RunBurn(request, sink, *cancel);
        // Checking and posting under the lock keeps Close from slipping between them. The end is
        // posted without waiting for an answer, because OnEnd joins this thread and the two would
        // wait for each other.
        std::lock_guard lock(channel->mutex);
        if (!channel->closed)
            QMetaObject::invokeMethod(receiver, [this, end] { OnEnd(end); }, Qt::QueuedConnection);
    });
    return true;
}

void BurnPage::OnStatus(const std::string& text)
{
    SetDlgItemText(kProgressText, text);
}

// Runs on the user-interface thread while the burn waits, so slow work here holds up the writing
// thread. The result is false once a cancel has been accepted.
bool BurnPage::OnProgress(int action, const ProgressRecord& r)
{
    switch (action) {
    case kActionInitialising:
    case kActionCalibrating:
        ShowMarker(kPreparing);
        break;
    case kActionWriting:
        ShowMarker(kWriting);
        break;
    case kActionFinalising:
        ShowMarker(kClosing);
        break;
    case kActionCompleted:
        ShowMarker(kDone);
        break;
    // Validating and formatting have no marker of their own; the one on show stays.
    default:
        break;
    }
    if (action != kActionWriting) {
        const std::string text = ActionText(action);
        if (!text.empty())
            SetDlgItemText(kProgressText, text);
    } else {
        SetDlgItemText(kTotalTime, TimeText(r[ProgressRecord::Total]));
        SetDlgItemText(kTimeLeft, TimeText(r[ProgressRecord::Remaining]));
        auto* buffer = Control<ui::ProgressCtrl>(kBuffer);
        // Also keeps a zero total away from the division below.
        if (r[ProgressRecord::BufferTotal] == 0 || r[ProgressRecord::BufferUsed] == 0) {
            SetDlgItemText(kBufferText, "Buffer Empty");
            buffer->SetPos(0);
        } else {
            buffer->SetRange(0, r[ProgressRecord::BufferTotal]);
            buffer->SetPos(r[ProgressRecord::BufferUsed]);
            // Widened to 64 bits before multiplying: 30,000,000 of 40,000,000 bytes gives
            // 3,000,000,000, beyond int32_t, and then 75%.
            SetDlgItemText(kBufferText, "Buffer: " + std::to_string(static_cast<int64_t>(r[ProgressRecord::BufferUsed])
                                                                      * 100 / r[ProgressRecord::BufferTotal])
                                            + "%");
        }
        const int sectors = r[ProgressRecord::SectorCount];
        // Block numbers are absolute, so the start is subtracted: start 100, last written 1600 and
        // 6000 sectors make 1500 written, or 25%.
        const int written = r[ProgressRecord::LastWritten] - r[ProgressRecord::StartBlock];
        auto* progress = Control<ui::ProgressCtrl>(kProgress);
        // The range is set again only when the count changes, and a count of zero leaves the old
        // range in place.
        if (sectors != 0 && sectors != m_lastSectorCount) {
            progress->SetRange(0, sectors);
            m_lastSectorCount = sectors;
        }
        progress->SetPos(written);
        SetDlgItemText(kProgressText, sectors != 0 && written != 0
                                          ? "Progress: " + std::to_string(static_cast<int64_t>(written) * 100 / sectors) + "%"
                                          : std::string("Progress"));
    }
    return !(m_cancel && m_cancel->Requested());
}

// Queued by the worker as its last act, so the join is short and a later StopWorker finds nothing
// left to join.
void BurnPage::OnEnd(const BurnEnd& end)
{
    if (m_worker.joinable())
        m_worker.join();
    ShowMarker(kDone);
    // A good burn keeps the step line ("Completed!") unless the end has words.
    if (!(end.code >= 0 && end.text && end.text->empty()))
        SetDlgItemText(kProgressText, EndText(end.code, end.text));
    if (end.code >= 0)
        ui::MessageBox(this, "Burn process completed successfully.", "Create Media", ui::MB_ICONINFORMATION);
    m_burning = false;
    // The host is told after a failed burn as well as a good one.
    m_host.BurnCompleted();
    if (Sheet())
        Sheet()->SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
    ShowDlgItem(kAnimation, false);
}

// True lets the wizard close. During a burn the result is false even after a Yes, because that
// merely records the request; the burn ends when a later Progress call returns false.
bool BurnPage::QueryCancel()
{
    if (!m_burning)
        return true;
    const int answer = ui::MessageBox(this, "Cancel write to media device", "Cancel",
                                      ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
    // Request refuses once the medium is being closed, and the user is told so.
    if (answer == ui::IDYES && !(m_cancel && m_cancel->Request()))
        ui::MessageBox(this, "Unable to cancel at this time.", "Cancel", ui::MB_ICONEXCLAMATION);
    return false;
}

// Passed on to the sheet, so that the wizard as a whole decides and the page is not dismissed on
// its own.
void BurnPage::reject()
{
    if (Sheet())
        Sheet()->reject();
}

int BurnPage::OnWizardBack()
{
    // Names the contents page directly, so Back does not stop at the insert-media page.
    return static_cast<int>(ContentsPage::kTemplate);
}

} // namespace kxdisc
