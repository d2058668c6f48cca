/*
 * Builds the wizard's sheet, runs it modally and carries data between the control's state and the
 * disc pages' own state. Run copies the state over and shows the start page; from then on the
 * pages move through the sheet and call back into it. Progress reports come in as queued calls
 * that end in OnWizardMessage, and a cancel passes through reject.
 */
#include "controls/taskowiz/TaskoWizard.h"

#include "client/core/Settings.h"
#include "controls/disc/pages/DiscPages.h"
#include "controls/taskowiz/AnotherArchivePage.h"
#include "controls/taskowiz/ArchiveInfoPage.h"
#include "controls/taskowiz/ArchiveProgressPage.h"
#include "controls/taskowiz/HaveArchivePage.h"
#include "controls/taskowiz/PlayRecPage.h"
#include "controls/taskowiz/TaskoWizIds.h"
#include "controls/taskowiz/WizardPictures.h"
#include "controls/taskowiz/WizardTexts.h"
#include "controls/taskowiz/rules/SheetFlow.h"
#include "ui/ControlId.h"
#include "ui/ControlMap.h"

#include <QPushButton>

namespace taskowiz {

namespace {

// Ids in the control's own string table, read through Text.
constexpr uint32_t kCaption = 201;
constexpr uint32_t kStartTitle = 218;
constexpr uint32_t kStartSubtitle = 219;
constexpr uint32_t kEndSubtitle = 220;
constexpr uint32_t kEndTitle = 221;
constexpr uint32_t kPlaySubtitle = 217;

} // namespace

// Both references are kept, so the state and the event receiver must outlive the sheet.
TaskoWizard::TaskoWizard(WizardState& state, IWizardEvents& events, QWidget* parent)
    : ui::PropertySheet(Text(kCaption), parent), m_state(state), m_events(events) {
    setObjectName(QStringLiteral("TaskoWizard"));
    SetWizardMode();
    SetWatermark(WizardBitmap());
    SetHeaderPicture(WizardBitmap());

    m_haveArchive = std::make_unique<HaveArchivePage>();
    // One class serves both time pages: true makes the start page, false the end page.
    m_startTime = std::make_unique<PlayRecPage>(true);
    m_endTime = std::make_unique<PlayRecPage>(false);
    m_settings = std::make_unique<ArchiveInfoPage>();
    m_progress = std::make_unique<ArchiveProgressPage>();
    m_another = std::make_unique<AnotherArchivePage>();
    // The disc pages get the sheet as their host and reach m_disc through its State.
    m_writer = std::make_unique<kxdisc::WriterPage>(*this);
    m_discContents = std::make_unique<kxdisc::ContentsPage>(*this);
    m_insertMedia = std::make_unique<kxdisc::InsertMediaPage>(*this);
    m_burn = std::make_unique<kxdisc::BurnPage>(*this);
    m_writer->setObjectName(QStringLiteral("WriterPage"));
    m_discContents->setObjectName(QStringLiteral("DiscContentsPage"));
    m_insertMedia->setObjectName(QStringLiteral("InsertMediaPage"));
    m_burn->setObjectName(QStringLiteral("BurnPage"));
    // Headers the control's language file may replace.
    m_writer->SetHeader(Text(248), Text(249));
    m_discContents->SetHeader(Text(212), Text(213));
    m_burn->SetHeader(Text(210), Text(211));

    // The order of these calls fixes the page numbers, counted from zero, that the kPage constants
    // rely on: progress is 4, writer is 6. A page put in between would shift those after it.
    AddPage(m_haveArchive.get());
    AddPage(m_startTime.get());
    AddPage(m_endTime.get());
    AddPage(m_settings.get());
    AddPage(m_progress.get());
    AddPage(m_another.get());
    AddPage(m_writer.get());
    AddPage(m_discContents.get());
    AddPage(m_insertMedia.get());
    AddPage(m_burn.get());

    const StartChoice start = StartFor(state.wizardType);
    m_startPage = start.page;
    // Play keeps the page's own title and replaces just the subtitle; Span replaces both on the
    // two time pages. Otherwise the pages keep their own headers.
    if (start.headers == DateHeaders::Play) {
        m_startTime->SetHeader(m_startTime->HeaderTitle(), Text(kPlaySubtitle));
    } else if (start.headers == DateHeaders::Span) {
        m_startTime->SetHeader(Text(kStartTitle), Text(kStartSubtitle));
        m_endTime->SetHeader(Text(kEndTitle), Text(kEndSubtitle));
    }

    // Cancel asks the active page first (the progress page may refuse).
    if (auto* cancel = qobject_cast<QPushButton*>(ui::FindControl(this, ui::kIdCancel))) {
        // Drops what the sheet itself connected to the button, or a click would run that handler
        // as well as reject.
        QObject::disconnect(cancel, &QPushButton::clicked, this, nullptr);
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    }
}

// Defined here because the header only forward-declares the page types, and unique_ptr needs them
// complete to delete them.
TaskoWizard::~TaskoWizard() = default;

void TaskoWizard::Fire(int32_t id, std::vector<plat::com::Variant> args) {
    m_events.FireEvent(id, std::move(args));
}

// The copy comes first, so that a start page among the disc pages finds its state filled.
int TaskoWizard::Run() {
    CopyStateToDisc();
    SetActivePage(m_startPage);
    return DoModal();
}

// Posted through the sheet's own event queue: a call still queued when the
// sheet goes is dropped with it, and so is the text it carries.
void TaskoWizard::PostProgress(int16_t percent) {
    QMetaObject::invokeMethod(
        this, [this, percent] { OnWizardMessage(WM_WIZARD_PROGRESS, percent, {}); }, Qt::QueuedConnection);
}

void TaskoWizard::PostTimeLeft(const std::string& text) {
    // The lambda owns its copy of the text, as the caller's string may be gone when the queue
    // runs.
    QMetaObject::invokeMethod(
        this, [this, text] { OnWizardMessage(WM_WIZARD_TIMELEFT, 0, text); }, Qt::QueuedConnection);
}

void TaskoWizard::ShowPageCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

// Copies again, since the control's state may have changed after Run.
void TaskoWizard::ShowDiscPages() {
    CopyStateToDisc();
    SetActivePage(kPageWriter);
}

// Leads to the have-archive page whatever page the wizard type started on.
void TaskoWizard::GoToStartPage() {
    CopyDiscToState();
    SetActivePage(kPageHaveArchive);
}

// The choices are copied back before the event, so a handler already finds them in the state.
void TaskoWizard::BurnCompleted() {
    CopyDiscToState();
    Fire(EVENT_COMPLETED, {plat::com::Variant::I4(kWizardDisc)});
}

// Lists are cleared before they are filled, so repeated calls do not double the entries.
void TaskoWizard::CopyStateToDisc() {
    m_disc.wizardType = m_state.wizardType;
    m_disc.programFolder = m_state.appPath;
    m_disc.registryKey = m_state.registryKey;
    m_disc.lastArchivePath = RegGetString(m_state.registryKey, "Last Archive Path", "");
    m_disc.recordingFiles.clear();
    for (const RecordingFile& file : m_state.recordingFiles) {
        m_disc.recordingFiles.push_back(kxdisc::RecordingFile{file.path, file.start, file.end});
    }
    m_disc.mediaList.clear();
    for (const std::string& path : m_state.mediaList) {
        m_disc.mediaList.emplace_back(path);
    }
}

void TaskoWizard::CopyDiscToState() {
    m_state.mediaList.clear();
    for (const kxdisc::FileEntry& entry : m_disc.mediaList) {
        m_state.mediaList.push_back(entry.Path());
    }
    // The two lists run in parallel: burnFolders[i] belongs to burnList[i]. Without a burn list
    // both stay empty.
    m_state.burnList.clear();
    m_state.burnFolders.clear();
    if (m_disc.burnList) {
        for (const kxdisc::BurnItem& item : m_disc.burnList->items) {
            m_state.burnList.push_back(item.entry.Path());
            m_state.burnFolders.push_back(item.folder);
        }
    }
    m_state.freeBytes = m_disc.freeBytes;
    m_state.volumeLabel = m_disc.volumeLabel;
}

void TaskoWizard::reject() {
    // A running burn asks first and is only ever cancelled, never left behind.
    if (m_burn && !m_burn->QueryCancel()) {
        return;
    }
    // A page that is not a WizardPage makes the cast null and is not asked.
    if (auto* page = dynamic_cast<WizardPage*>(GetActivePage()); page && !page->OnQueryCancel()) {
        return;
    }
    PressButton(ui::PSBTN_CANCEL);
}

bool TaskoWizard::ProgressPageShows() const {
    return GetActiveIndex() == kPageArchiveProgress && m_progress && m_progress->isVisible();
}

// A report that finds the progress page hidden is dropped, not kept for later.
void TaskoWizard::OnWizardMessage(uint32_t message, int16_t percent, const std::string& text) {
    if (!ProgressPageShows()) {
        return;
    }
    if (message == WM_WIZARD_PROGRESS) {
        m_progress->OnPercent(percent);
    } else if (message == WM_WIZARD_TIMELEFT) {
        m_progress->OnTimeLeft(text);
    }
}

} // namespace taskowiz
