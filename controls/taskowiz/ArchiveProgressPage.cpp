/*
 * Shows how far the host has got with writing the archive and guards the ways out while it is
 * unfinished. OnInitDialog builds the bar, the text and the animation, and the host's reports then
 * come in through OnPercent and OnTimeLeft. m_progress links the steps: OnSetActive restarts it
 * for each visit, OnPercent feeds it, and AllowLeave reads it to decide whether Back or Cancel
 * must ask first. Next tells the host that the job is complete.
 */
#include "controls/taskowiz/ArchiveProgressPage.h"

#include "controls/taskowiz/TaskoWizIds.h"
#include "controls/taskowiz/TaskoWizard.h"
#include "controls/taskowiz/WizardPictures.h"
#include "controls/taskowiz/WizardTexts.h"
#include "controls/taskowiz/rules/SheetFlow.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"

#include <QBuffer>
#include <QLabel>
#include <QMovie>

namespace taskowiz {

namespace {

constexpr uint32_t kCompletesIn = 242;
constexpr uint32_t kComplete = 243;
constexpr uint32_t kAskCancel = 244;
constexpr uint32_t kCancelCaption = 227;

} // namespace

ArchiveProgressPage::ArchiveProgressPage() : WizardPage(107, Text(1103)) {
    SetHeader(Text(208), Text(209));
    setObjectName(QStringLiteral("ArchiveProgressPage"));
}

ArchiveProgressPage::~ArchiveProgressPage() {
    // Null if OnInitDialog never ran. Stopping in the destructor body ends playback while the
    // buffer is still alive.
    if (m_movie) {
        m_movie->stop();
    }
}

bool ArchiveProgressPage::OnInitDialog() {
    ui::ProgressCtrl* bar = AddProgress(kProgress, 0, 100);
    ui::GroupBox* details = AddGroupBox(0, Text(1140));
    ui::Static* text = AddStatic(kDetails, Text(1141));
    text->SetWordWrap(true);
    m_animation = new QLabel(this);
    m_animation->setObjectName(QStringLiteral("ctl%1").arg(kAnimation));
    m_animation->setAlignment(Qt::AlignCenter);
    // QMovie reads from this device while it plays and does not own it, so the buffer must be a
    // member. It is declared before m_movie and is therefore destroyed after it.
    m_gif = std::make_unique<QBuffer>();
    m_gif->setData(BusyAnimationGif());
    m_gif->open(QIODevice::ReadOnly);
    m_movie = std::make_unique<QMovie>(m_gif.get(), QByteArray("gif"));
    m_animation->setMovie(m_movie.get());

    auto* inner = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    inner->Add(text);
    inner->Add(m_animation);
    ui::SetLayoutOf(details, inner);
    auto* page = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    page->Add(bar);
    page->Add(details);
    page->AddStretch();
    return true;
}

bool ArchiveProgressPage::OnSetActive() {
    Wizard()->SetWizardButtons(0);
    m_progress.Restart();
    Control<ui::ProgressCtrl>(kProgress)->setValue(0);
    m_animation->show();
    m_movie->start();
    SetDlgItemText(kDetails, Text(kCompletesIn));
    return WizardPage::OnSetActive();
}

void ArchiveProgressPage::OnPercent(int percent) {
    // Exactly 100 ends the wait; 99 only moves the bar.
    if (percent == 100) {
        m_progress.Report(percent, State());
        Wizard()->SetWizardButtons(kButtonNext);
        m_movie->stop();
        m_animation->hide();
        SetDlgItemText(kDetails, Text(kComplete));
    } else {
        m_progress.Report(percent, State());
    }
    // Shows the value m_progress holds after Report, not the raw argument.
    Control<ui::ProgressCtrl>(kProgress)->setValue(m_progress.percent);
}

void ArchiveProgressPage::OnTimeLeft(const std::string& text) {
    SetDlgItemText(kDetails, Text(kCompletesIn) + text);
}

bool ArchiveProgressPage::AllowLeave() {
    if (m_progress.completed) {
        return true;
    }
    const int answer = ui::MessageBox(this, Text(kAskCancel), Text(kCancelCaption),
                                      ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
    if (answer != ui::IDYES) {
        return false;
    }
    Wizard()->Fire(EVENT_KILLCREATEARCHIVE, {});
    return true;
}

bool ArchiveProgressPage::OnQueryCancel() {
    return AllowLeave();
}

int ArchiveProgressPage::OnWizardBack() {
    // 0 lets the sheet go back, -1 keeps this page.
    return AllowLeave() ? 0 : -1;
}

int ArchiveProgressPage::OnWizardNext() {
    // The host gets 3 for the Archive kind and 5 for any other.
    Wizard()->Fire(EVENT_COMPLETED, {plat::com::Variant::I4(State().archiveKind == ArchiveKind::Archive ? 3 : 5)});
    return 0;
}

} // namespace taskowiz
