/*
 * Shows and steers one export that runs in a CExportTask. The job and the mode have to be set
 * before OnInitDialog, which starts the worker and a timer. From then on OnTimer polls the task
 * and passes changes to the controls or to the sink. When the task has ended it joins the worker,
 * shows any notice and closes the dialog. Cancelling only asks the worker to stop, so that end
 * also comes through OnTimer.
 */
#include "client/export/gui/ExportDlg.h"

#include "client/core/ProgramGlobals.h"
#include "client/export/TaskWizardSink.h"
#include "client/video/DrawTimeStamp.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <cstdio>

namespace {

constexpr uint32_t IDS_EXPORT_TOO_BIG = 231;
constexpr uint32_t IDS_EXPORT_NO_RECORDING = 232;
constexpr uint32_t IDS_EXPORT_CANCEL = 235;
constexpr uint32_t IDS_EXPORT_PERCENT = 236;
// The animation's rectangle: (10, 0)-(282, 60).
constexpr int kAnimationLeft = 10;
constexpr int kAnimationWidth = 272;
constexpr int kAnimationHeight = 60;
// The animation's 272 plus a margin of 10 on either side.
constexpr int kMinWidth = 292;
// The file name and the times change while the dialog shows: room for them.
constexpr int kMinValueWidth = 150;

// Text beyond 1023 characters is cut off. The arguments go through C varargs, so strings must be
// passed as c_str() and match the format's placeholders.
template <class... Args> std::string Format(const std::string& format, Args... args) {
    char text[1024];
    std::snprintf(text, sizeof text, format.c_str(), args...);
    return text;
}

} // namespace

CExportDlg::CExportDlg(CRecording* recording, CRecManager& manager, QWidget* parent)
    : ui::Dialog(kTemplate, parent), m_pTask(std::make_unique<CExportTask>(recording, manager)) {
    SetWindowText("Export Recording");
    m_pLayout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    m_pLayout->setContentsMargins(kAnimationLeft, 0, kAnimationLeft, kAnimationLeft);
    auto* form = new ui::FormLayout;
    for (const auto& [id, label] : {std::pair<int, const char*>{kStaticFileName, "Generating:"},
                                    {kStaticElapsed, "Time Elapsed:"},
                                    {kStaticTimeLeft, "Estimated time left:"}}) {
        // The values carry ids so that SetDlgItemText can find them later; the labels never change
        // and share id 0.
        ui::Static* value = AddStatic(id, "");
        value->setMinimumWidth(kMinValueWidth);
        form->AddRow(AddStatic(0, label), value);
    }
    m_pLayout->AddLayout(form);
    m_prgExport = AddProgress(kProgress);
    m_pLayout->Add(m_prgExport);
    m_pLayout->AddLayout(ui::ButtonRow({AddButton(ui::kIdCancel, "Cancel")}, true));
    setMinimumWidth(kMinWidth);
    ui::FixSizeToLayout(this);
}

// The task's destructor cancels the worker and waits for it.
CExportDlg::~CExportDlg() = default;

void CExportDlg::SetOptions(int option, int) {
    m_nOption = option;
}

void CExportDlg::SetMP4Job(const std::string& path, int64_t start, int64_t end, int videoChannel, int soundChannel,
                           int sizeChoice, int qualityChoice) {
    m_pTask->SetMP4Job(path, start, end, videoChannel, soundChannel, sizeChoice, qualityChoice);
}

void CExportDlg::SetArchiveJob(const std::string& path, int64_t start, int64_t end,
                               const std::array<bool, kRecMaxChannels>& selection, bool sound, uint32_t codec,
                               uint32_t partSize) {
    m_pTask->SetArchiveJob(path, start, end, selection, sound, codec, partSize);
}

void CExportDlg::UpdateCaption(int percent) {
    SetWindowText(Format(ui::LoadString(IDS_EXPORT_PERCENT), percent));
}

bool CExportDlg::OnInitDialog() {
    m_prgExport->SetRange(0, 100);
    m_prgExport->SetPos(0);
    m_view = ExportProgressView{};
    UpdateCaption(0);
    if (!Interactive()) {
        // The task wizard shows the progress itself.
        StayHidden();
    }
    // From here on both modes run alike: a hidden dialog still needs the timer and the task, as
    // the sink is fed from OnTimer.
    ui::AnimateCtrl* animation = AddAnimation(kAnimation);
    animation->SetFixedSize(kAnimationWidth, kAnimationHeight);
    m_pLayout->Insert(0, animation, 0, ui::Align::Left);
    SetTimer(kTimerProgress, kTimerMs);
    SetDlgItemText(kStaticFileName, ExportFileName(m_pTask->GetPath()));
    // The clock and the stamp function are both set before Start, so the elapsed time covers the
    // whole job and the worker has the function from its first picture.
    m_started = std::chrono::steady_clock::now();
    m_pTask->SetStamp(DrawTimeStamp);
    m_pTask->Start();
    return true;
}

void CExportDlg::OnCancel() {
    if (ui::MessageBox(this, ui::LoadString(IDS_EXPORT_CANCEL), g_strProductName,
                       ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
        // The dialog stays until the worker has noticed and ended.
        m_pTask->RequestCancel();
    }
}

void CExportDlg::ShowNotice(const ExportNotice& notice) {
    // The task wizard has no place for an export's failure: the dialog tells
    // it in every mode.
    if (notice.kind == ExportNotice::Kind::None) {
        return;
    }
    std::string text;
    unsigned icon = ui::MB_ICONSTOP;
    QWidget* owner = this;
    // Which fields of the notice are read depends on its kind: start for NoRecording, path and
    // detail for CouldNotOpen and WriteFailed, detail alone for HeaderFailed and ArchiveError,
    // none for TooBig.
    switch (notice.kind) {
    case ExportNotice::Kind::NoRecording:
        text = Format(ui::LoadString(IDS_EXPORT_NO_RECORDING), FormatLongDateTime(notice.start).c_str());
        break;
    case ExportNotice::Kind::CouldNotOpen:
        text = Format(std::string("Could not open '%s': %s"), notice.path.c_str(), notice.detail.c_str());
        break;
    case ExportNotice::Kind::HeaderFailed:
        text = Format(std::string("Error occurred when opening output file: %s"), notice.detail.c_str());
        break;
    case ExportNotice::Kind::TooBig:
        text = ui::LoadString(IDS_EXPORT_TOO_BIG);
        icon = ui::MB_ICONEXCLAMATION;
        owner = nullptr;
        break;
    case ExportNotice::Kind::ArchiveError:
        text = Format(std::string("Error in archiving File.- %s"), notice.detail.c_str());
        icon = ui::MB_ICONEXCLAMATION;
        owner = nullptr;
        break;
    case ExportNotice::Kind::WriteFailed:
        text = Format(std::string("Could not write '%s': %s"), notice.path.c_str(), notice.detail.c_str());
        icon = ui::MB_ICONEXCLAMATION;
        owner = nullptr;
        break;
    case ExportNotice::Kind::None:
        return;
    }
    ui::MessageBox(owner, text, g_strProductName, ui::MB_OK | icon);
}

void CExportDlg::OnTimer(ui::UINT timerId) {
    if (timerId != kTimerProgress) {
        return;
    }
    // The task's lock is held only to copy the four values.
    const CExportState::Snapshot progress = m_pTask->Poll();
    // Whole seconds from the steady clock, so setting the system time during an export does not
    // disturb the estimate.
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_started).count();
    const ExportTick tick = ExportTimerTick(m_view, progress, m_pTask->GetTotalSeconds(), elapsed);
    m_prgExport->SetPos(tick.percent);
    // The bar is set on each tick, but the caption and the sink hear only of a changed percentage.
    // In task-wizard mode without a sink the value is dropped.
    if (tick.percentChanged) {
        if (Interactive()) {
            UpdateCaption(tick.percent);
        } else if (m_pSink) {
            m_pSink->SetTaskWizardValue(tick.percent);
        }
    }
    // elapsedText is read on the strength of leftText alone, so ExportTimerTick has to set the two
    // together.
    if (tick.leftText) {
        if (Interactive()) {
            SetDlgItemText(kStaticElapsed, *tick.elapsedText);
            SetDlgItemText(kStaticTimeLeft, *tick.leftText);
        } else if (m_pSink) {
            m_pSink->SetTaskWizardProgress(*tick.leftText);
        }
    }
    if (tick.end == ExportTick::End::None) {
        return;
    }
    // The timer stops first because the message box in ShowNotice waits for an answer while events
    // go on; another tick could otherwise enter here and end the dialog a second time.
    KillTimer(kTimerProgress);
    // The notice is read only after the worker has ended, so it can no longer change.
    m_pTask->Join();
    ShowNotice(m_pTask->GetNotice());
    // Any end other than Ok gives IDCANCEL, so the caller cannot tell the kinds apart by the
    // result alone.
    EndDialog(tick.end == ExportTick::End::Ok ? ui::IDOK : ui::IDCANCEL);
}
