/*
 * Runs the task wizard for menu commands and carries out the exports it asks for. OnCommand checks
 * the preconditions, fills the wizard with cameras and recordings and shows it; the wizard answers
 * through OnWizardEvent, which turns event arguments into an ExportRequest for StartExport. The
 * export dialog is prepared there but opened later by OpenPendingExportDialog, reports its
 * progress back through this object as its sink, and is let go in OnExportEnded. One export exists
 * at a time, and m_export being set is what marks it.
 */
#include "client/view/TaskWizardDesk.h"

#include "client/core/LogFile.h"
#include "client/core/ModulePath.h"
#include "client/core/ProgramGlobals.h"
#include "client/export/gui/ExportDlg.h"
#include "client/playback/RecExtract.h"
#include "platform/time/CalendarTime.h"
#include "platform/time/OleDate.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QRect>
#include <QWidget>

#include <bit>
#include <cstdio>

using plat::com::Variant;

namespace {

constexpr const char* kNoRecordings = "There are no available recordings.";
constexpr const char* kBackupWhileRecording = "Please disable recording in order to backup your recorded video";
constexpr const char* kBackupCaption = "Backup";
constexpr const char* kWizardMissing = "The task wizard is not available in this version of the program.";
constexpr int kVideoQuality = 2;

double DateOf(const Variant& v) {
    // The variant keeps the double as raw bits, so they are reinterpreted, not converted as a
    // number. Other types read as 0.0.
    return v.vt == plat::com::VT_DATE || v.vt == plat::com::VT_R8 ? std::bit_cast<double>(v.bits) : 0.0;
}

// Local time in whole seconds; 0 when the date is none.
int64_t SecondsOf(double oleDate) {
    plat::SYSTEMTIME local{};
    if (!plat::OleDate(oleDate).GetAsSystemTime(local)) {
        return 0;
    }
    return static_cast<int64_t>(plat::CalendarTime(local).GetTime());
}

// A mask of 64 bits, or of 32 whose top bit is a camera like the others.
uint64_t MaskOf(const Variant& v) {
    if (v.vt == plat::com::VT_I8 || v.vt == plat::com::VT_UI8) {
        return v.bits;
    }
    // Drops the upper half, which a sign-extended value would have filled: 0xFFFFFFFF80000000
    // becomes 0x80000000, one camera instead of 33.
    return static_cast<uint32_t>(v.bits);
}

// "Camera%d" of the string table (a language file keeps its one number).
std::string FormatCameraName(int number) {
    char text[128];
    std::snprintf(text, sizeof text, ui::Strings().GetFormat(CTaskWizardDesk::kCameraName, "Camera%d").c_str(), number);
    return text;
}

} // namespace

CTaskWizardDesk::CTaskWizardDesk(QWidget& parent, CRecManager& manager, Services services)
    : m_parent(parent), m_manager(manager), m_services(std::move(services)) {}

CTaskWizardDesk::~CTaskWizardDesk() {
    // The dialog holds this object as its sink, so it has to be gone before the members it reports
    // to are destroyed.
    if (m_export) {
        // The dialog's task stops its worker and waits for it.
        m_export->RequestCancel();
        m_export.reset();
    }
}

bool CTaskWizardDesk::OnCommand(int commandId) {
    // False is returned only for an id that is no wizard command. A refused command has shown its
    // message and counts as handled.
    const std::optional<taskwizard::TaskCommand> command = taskwizard::CommandOf(commandId);
    if (!command) {
        return false;
    }
    if (command->needsRecordingOff && m_services.isRecording && m_services.isRecording()) {
        ui::MessageBox(&m_parent, kBackupWhileRecording, kBackupCaption, ui::MB_OK | ui::MB_ICONINFORMATION);
        return true;
    }
    // The periods are collected even for commands that can do without recordings, because
    // FillTaskWizard lists them in the wizard.
    std::vector<plat::SYSTEMTIME> periods;
    CRecExtract(nullptr, m_manager).GetRecordedPeriods(periods);
    if (command->needsRecordings && periods.empty()) {
        ui::MessageBox(&m_parent, kNoRecordings, ui::LoadString(kWizardCaption), ui::MB_OK | ui::MB_ICONINFORMATION);
        return true;
    }
    if (!FillTaskWizard(command->fillMode, periods)) {
        ui::MessageBox(&m_parent, kWizardMissing, ui::LoadString(kWizardCaption), ui::MB_OK | ui::MB_ICONINFORMATION);
        return true;
    }
    m_wizard->ShowWizard(command->wizardType);
    return true;
}

bool CTaskWizardDesk::EnsureWizard() {
    if (m_wizard) {
        return true;
    }
    // Kept in a local until Create succeeds: after a failure m_wizard stays null and the next
    // command tries again.
    auto wizard = std::make_unique<CTaskoWiz>();
    if (!wizard->Create()) {
        return false;
    }
    // In the view's window like the other controls; a wizard without a window
    // of its own is still used.
    wizard->Place(m_parent, CTaskoWiz::kControlId, CTaskoWiz::kWindowName, QRect(0, 0, 10, 10));
    m_wizard = std::move(wizard);
    // The wizard raises its events on this thread.
    m_wizard->AdviseEvents(
        [this](plat::com::DISPID id, std::span<const Variant> args) { OnWizardEvent(id, args); });
    return true;
}

// The wizard lives on between commands, so its contents are set anew each time and reflect the
// cameras and recordings of the moment.
bool CTaskWizardDesk::FillTaskWizard(int mode, const std::vector<plat::SYSTEMTIME>& periods) {
    if (!EnsureWizard()) {
        return false;
    }
    if (m_services.prepareForPlayback) {
        m_services.prepareForPlayback();
    }
    const int cameras = m_services.cameraCount ? m_services.cameraCount() : 0;
    m_wizard->SetNumCameras(static_cast<int16_t>(cameras));
    m_wizard->SetRegistryKey(g_strSettingsKey);
    m_wizard->SetAppPath(GetModuleFolder());
    // The wizard counts cameras from 0, the names from 1: index 0 gets number 1.
    for (int i = 0; i < cameras; ++i) {
        m_wizard->SetCameraInfo(static_cast<int16_t>(i), FormatCameraName(i + 1), 1);
    }
    // Without this the periods of the previous command would stay listed beside the new ones.
    m_wizard->RemoveRecordings();
    for (const plat::SYSTEMTIME& t : periods) {
        m_wizard->AddRecording(plat::OleDate(t).Value());
    }
    // This mode also needs the single files with their start and end, on top of the periods added
    // above.
    if (mode == 6) {
        std::vector<tagRecFileInfo> files;
        CRecExtract(nullptr, m_manager).GetFileList(files);
        for (const tagRecFileInfo& file : files) {
            m_wizard->AddRecordingInfo(file.path, plat::OleDate(file.start).Value(), plat::OleDate(file.end).Value());
        }
    }
    return true;
}

// Arguments come from the control, so their number is checked before they are indexed; an event
// with the wrong number is dropped without a log line.
void CTaskWizardDesk::OnWizardEvent(plat::com::DISPID id, std::span<const Variant> args) {
    switch (id) {
    case taskwizard::kEventPlayRecording: {
        plat::SYSTEMTIME at{};
        if (args.size() != 1 || !plat::OleDate(DateOf(args[0])).GetAsSystemTime(at)) {
            return;
        }
        if (m_services.playRecordingAt) {
            m_services.playRecordingAt(at);
        } else {
            g_ExceptionsLog.Write("Task wizard: playing recordings from the wizard is not available");
        }
        return;
    }
    case taskwizard::kEventKillCreateArchive:
        // This is a request only. m_export stays set until OnExportEnded runs, and an export asked
        // for before then is refused.
        if (m_export) {
            m_export->RequestCancel();
        }
        return;
    case taskwizard::kEventCreateKXArchive: {
        if (args.size() != 7) {
            return;
        }
        ExportRequest request;
        request.path = args[0].str;
        request.start = SecondsOf(DateOf(args[1]));
        request.end = SecondsOf(DateOf(args[2]));
        // The camera mask becomes the per-camera selection that SetArchiveJob receives.
        const auto selection = taskwizard::SelectionFromMask(MaskOf(args[3]));
        std::copy(selection.begin(), selection.end(), request.selection.begin());
        request.sound = args[5].AsI4Bits() > 0;
        request.partSize = static_cast<uint32_t>(args[6].AsI4Bits());
        StartExport(request);
        return;
    }
    case taskwizard::kEventCreateAVI: {
        if (args.size() < 7) {
            return;
        }
        ExportRequest request;
        request.mp4 = true;
        request.path = args[0].str;
        request.start = SecondsOf(DateOf(args[1]));
        request.end = SecondsOf(DateOf(args[2]));
        request.video = {args[3].AsI4Bits(), args[4].AsI4Bits(), args[5].AsI4Bits(),
                         static_cast<uint32_t>(args[6].AsI4Bits())};
        // The camera number is checked against the count of this moment, before a dialog is made;
        // without the service the count is 0.
        const int cameras = m_services.cameraCount ? m_services.cameraCount() : 0;
        if (!taskwizard::IsValidVideoRequest(request.video, cameras)) {
            g_ExceptionsLog.Write("Task wizard: refused a video request (camera %d, sound %d, compressor 0x%08X)",
                                  request.video.camera, request.video.sound, request.video.compressor);
            return;
        }
        StartExport(request);
        return;
    }
    default:
        // Completed, and what the view does not take.
        return;
    }
}

void CTaskWizardDesk::StartExport(const ExportRequest& request) {
    // Replacing the dialog here would destroy an export that is still running.
    if (m_export) {
        g_ExceptionsLog.Write("Task wizard: refused an export while one runs");
        return;
    }
    m_lastRequest = request;
    auto dialog = std::make_unique<CExportDlg>(nullptr, m_manager, &m_parent);
    dialog->SetOptions(1);
    // Through this sink the job's progress arrives at SetTaskWizardValue and
    // SetTaskWizardProgress.
    dialog->SetTaskWizardSink(this);
    if (request.mp4) {
        dialog->SetMP4Job(request.path, request.start, request.end, request.video.camera, request.video.sound,
                          request.video.sizeChoice, kVideoQuality);
    } else {
        dialog->SetArchiveJob(request.path, request.start, request.end, request.selection, request.sound,
                              taskwizard::kCodecMjpg, request.partSize);
    }
    // The dialog is also the context object, so the connection ends with it.
    QObject::connect(dialog.get(), &QDialog::finished, dialog.get(), [this](int result) { OnExportEnded(result); });
    // Must be stored before the post below, because OpenPendingExportDialog does nothing while
    // m_export is null.
    m_export = std::move(dialog);
    m_exportOpen = false;
    // Opening is posted so that the wizard's event can return first; the posted message leads back
    // to OpenPendingExportDialog.
    if (m_services.postOpenExport) {
        m_services.postOpenExport();
    }
}

void CTaskWizardDesk::OpenPendingExportDialog() {
    if (m_export && !m_exportOpen) {
        // Keeps a second posted message from creating the dialog twice. It is set before Create so
        // that, should the job end during that call, the false from OnExportEnded is not
        // overwritten.
        m_exportOpen = true;
        m_export->Create();
    }
}

void CTaskWizardDesk::OnExportEnded(int result) {
    // An export that ended with a notice made no file (or a broken one): the
    // wizard must not call it complete. The dialog has shown why.
    const bool failed = m_export && m_export->Task().GetNotice().kind != ExportNotice::Kind::None;
    // Any result but IDOK, such as a cancel, also leaves the wizard short of 100.
    if (result == ui::IDOK && !failed && m_wizard) {
        m_wizard->UpdateProgress(100);
    }
    // Not deleted inside its own signal: it goes once the loop is back.
    if (CExportDlg* ended = m_export.release()) {
        // release has already emptied m_export, so a new export can start while the old dialog
        // waits for its deletion.
        ended->deleteLater();
    }
    m_exportOpen = false;
}

// 99 is the highest value a running job can show; a 100 arriving here is dropped, and
// OnExportEnded sends it once the result is known to be good.
void CTaskWizardDesk::SetTaskWizardValue(int percent) {
    // 100 is the wizard's "finished": it comes from the job's end only.
    if (m_wizard && percent < 100) {
        m_wizard->UpdateProgress(static_cast<int16_t>(percent));
    }
}

// The text goes to the wizard unchanged, and is dropped when there is none.
void CTaskWizardDesk::SetTaskWizardProgress(const std::string& timeLeft) {
    if (m_wizard) {
        m_wizard->UpdateTimeLeft(timeLeft);
    }
}
