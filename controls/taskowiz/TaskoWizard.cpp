#include "controls/taskowiz/TaskoWizard.h"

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

constexpr uint32_t kCaption = 201;
constexpr uint32_t kStartTitle = 218;
constexpr uint32_t kStartSubtitle = 219;
constexpr uint32_t kEndSubtitle = 220;
constexpr uint32_t kEndTitle = 221;
constexpr uint32_t kPlaySubtitle = 217;

// Template ids of the disc pages' stand-ins.
constexpr uint32_t kWriterTemplate = 109;
constexpr uint32_t kDiscContentsTemplate = 110;
constexpr uint32_t kInsertMediaTemplate = 111;
constexpr uint32_t kBurnTemplate = 112;

} // namespace

TaskoWizard::TaskoWizard(WizardState& state, IWizardEvents& events, QWidget* parent)
    : ui::PropertySheet(Text(kCaption), parent), m_state(state), m_events(events) {
    setObjectName(QStringLiteral("TaskoWizard"));
    SetWizardMode();
    SetWatermark(WizardBitmap());
    SetHeaderPicture(WizardBitmap());

    m_haveArchive = std::make_unique<HaveArchivePage>();
    m_startTime = std::make_unique<PlayRecPage>(true);
    m_endTime = std::make_unique<PlayRecPage>(false);
    m_settings = std::make_unique<ArchiveInfoPage>();
    m_progress = std::make_unique<ArchiveProgressPage>();
    m_another = std::make_unique<AnotherArchivePage>();
    const std::string discCaption = Text(1105);
    m_discPages.push_back(std::make_unique<StandInPage>(kWriterTemplate, discCaption, kPageHaveArchive, "WriterPage"));
    m_discPages.push_back(std::make_unique<StandInPage>(kDiscContentsTemplate, discCaption, kPageWriter, "DiscContentsPage"));
    m_discPages.push_back(std::make_unique<StandInPage>(kInsertMediaTemplate, discCaption, kPageDiscContents, "InsertMediaPage"));
    m_discPages.push_back(std::make_unique<StandInPage>(kBurnTemplate, discCaption, kPageDiscContents, "BurnPage"));
    m_discPages[0]->SetHeader(Text(248), Text(249));
    m_discPages[1]->SetHeader(Text(212), Text(213));
    m_discPages[2]->SetHeader(Text(225), Text(224));
    m_discPages[3]->SetHeader(Text(210), Text(211));

    AddPage(m_haveArchive.get());
    AddPage(m_startTime.get());
    AddPage(m_endTime.get());
    AddPage(m_settings.get());
    AddPage(m_progress.get());
    AddPage(m_another.get());
    for (const auto& page : m_discPages) {
        AddPage(page.get());
    }

    const StartChoice start = StartFor(state.wizardType);
    m_startPage = start.page;
    if (start.headers == DateHeaders::Play) {
        m_startTime->SetHeader(m_startTime->HeaderTitle(), Text(kPlaySubtitle));
    } else if (start.headers == DateHeaders::Span) {
        m_startTime->SetHeader(Text(kStartTitle), Text(kStartSubtitle));
        m_endTime->SetHeader(Text(kEndTitle), Text(kEndSubtitle));
    }

    // Cancel asks the active page first (the progress page may refuse).
    if (auto* cancel = qobject_cast<QPushButton*>(ui::FindControl(this, ui::kIdCancel))) {
        QObject::disconnect(cancel, &QPushButton::clicked, this, nullptr);
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    }
}

TaskoWizard::~TaskoWizard() = default;

void TaskoWizard::Fire(int32_t id, std::vector<plat::com::Variant> args) {
    m_events.FireEvent(id, std::move(args));
}

int TaskoWizard::Run() {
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
    QMetaObject::invokeMethod(
        this, [this, text] { OnWizardMessage(WM_WIZARD_TIMELEFT, 0, text); }, Qt::QueuedConnection);
}

void TaskoWizard::ShowPageCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void TaskoWizard::reject() {
    if (auto* page = dynamic_cast<WizardPage*>(GetActivePage()); page && !page->OnQueryCancel()) {
        return;
    }
    PressButton(ui::PSBTN_CANCEL);
}

bool TaskoWizard::ProgressPageShows() const {
    return GetActiveIndex() == kPageArchiveProgress && m_progress && m_progress->isVisible();
}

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
