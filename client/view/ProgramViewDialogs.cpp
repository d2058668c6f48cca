/*
 * Runs the dialogs behind the view's commands. Modal ones run to their end here and hand back at
 * most a result, while the playback window, the archive wizard and the picture dialog are only
 * built here and passed to the caller as owned objects. Settings commands go to the injected
 * runner first and fall back to a notice on screen. The view is held by plain reference, so it
 * must outlive this object.
 */
#include "client/view/ProgramViewDialogs.h"

#include "client/core/ProgramGlobals.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/shell/ChangePassDlg.h"
#include "client/shell/LoginDlg.h"
#include "client/view/AmbrelView.h"
#include "client/view/TaskWizardDesk.h"
#include "client/view/ViewCommands.h"
#include "client/view/gui/CameraSearchDlg.h"
#include "client/view/gui/PictureDlg.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/ViewRemoteHost.h"
#include "client/view/gui/HostRecWizard.h"
#include "client/view/gui/RemotePlaybackDlg.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"

#include <QPointer>

std::string CProgramViewDialogs::UnavailableText(const std::string& what) {
    return "\"" + what + "\" is not available in this version of the program.";
}

void CProgramViewDialogs::SayUnavailable(const std::string& what) const {
    ui::MessageBox(&m_view, UnavailableText(what), g_strProductName, ui::MB_OK | ui::MB_ICONINFORMATION);
}

void CProgramViewDialogs::ExportConnectionList() {
    m_view.OnExportConList();
}

void CProgramViewDialogs::DownloadConnectionList() {
    m_view.OnDownloadConList();
}

bool CProgramViewDialogs::RunSettings(int commandId) {
    if (m_runSettings) {
        // A negative result means the runner did not take the command, and the notices below
        // apply. 1 returns true; 0 or a value above 1 returns false with no notice.
        const int result = m_runSettings(m_view, commandId);
        if (result >= 0) {
            return result == 1;
        }
    }
    switch (commandId) {
    case viewcmd::kGeneralSettings:
        SayUnavailable("General Settings");
        break;
    case viewcmd::kMonitorsConfiguration:
        SayUnavailable("Monitors Configuration");
        break;
    case viewcmd::kRecordingSettings:
        SayUnavailable("Recording Settings");
        break;
    case viewcmd::kSoundSettings:
        SayUnavailable("Audio/Sound Settings");
        break;
    case viewcmd::kRemoteAccess:
        SayUnavailable("Remote Access Settings");
        break;
    case viewcmd::kUpdateSoftware:
        SayUnavailable("Update Software");
        break;
    // An id not listed above returns false without telling the operator anything.
    default:
        break;
    }
    return false;
}

void CProgramViewDialogs::RunTaskWizard(int commandId) {
    // The view may have no wizard; the command is then dropped silently.
    if (CTaskWizardDesk* wizard = m_view.GetTaskWizard()) {
        wizard->OnCommand(commandId);
    }
}

bool CProgramViewDialogs::AskLogin() {
    CLoginDlg dialog(&m_view);
    return dialog.DoModal() == ui::IDOK;
}

void CProgramViewDialogs::ChangePassword() {
    CChangePassDlg dialog(&m_view);
    dialog.DoModal();
}

void CProgramViewDialogs::ShowUnavailable(int commandId) {
    // Only playback has a readable name here; id 40, for example, would be shown as "Command 40".
    SayUnavailable(commandId == viewcmd::kPlayback ? std::string("Play Back Recordings")
                                                   : "Command " + std::to_string(commandId));
}

std::optional<CameraSearchChoice> CProgramViewDialogs::RunCameraSearch(int position, int windowCount) {
    CCameraSearchDlg dialog(position, windowCount, false, &m_view);
    // The list has to be filled before DoModal. Without a connection manager the dialog still
    // opens, with no cameras added.
    if (const CConnectionMngr* sessions = m_view.GetConnectionMngr()) {
        for (const SearchCamera& camera : sessions->CollectSearchCameras()) {
            dialog.AddCamera(camera.cameraName, camera.hostName, camera.itemData);
        }
    }
    // Closing the dialog any other way than with OK gives no choice, which the caller can tell
    // from a choice with empty names.
    if (dialog.DoModal() != ui::IDOK) {
        return std::nullopt;
    }
    return CameraSearchChoice{dialog.GetResultCameraName(), dialog.GetResultHostName(), dialog.GetResultItemData(),
                              dialog.GetPosition()};
}

std::unique_ptr<IRemotePlaybackWindow> CProgramViewDialogs::MakeRemotePlayback() {
    // Each call makes a new CViewRemoteHost and moves it into the window, so no two windows share
    // one.
    return std::make_unique<CRemotePlaybackDlg>(std::make_unique<CViewRemoteHost>(m_view), &m_view);
}

std::unique_ptr<IHostArchiveWizard> CProgramViewDialogs::MakeHostArchiveWizard() {
    return std::make_unique<CHostRecWizard>(std::make_unique<CViewRemoteHost>(m_view), &m_view);
}

std::unique_ptr<IPictureDialog> CProgramViewDialogs::MakePictureDialog(int window) {
    CPictureDlg::Options options;
    options.sendSettings = [](int w) {
        const auto camera = GetVWnd(w);
        // A missing camera, a missing session and a session of another type all end as null here,
        // and the false returned says that nothing was sent.
        const auto session = camera ? std::dynamic_pointer_cast<CKXCommRemote>(camera->GetSession()) : nullptr;
        if (!session) {
            return false;
        }
        session->SendCameraSettings(w);
        return true;
    };
    // The view deletes the dialog: not from inside the dialog's own handler.
    QPointer<CAmbrelView> view(&m_view);
    options.close = [view] {
        if (view) {
            // The queued call runs from the event loop once the dialog's handler has returned. The
            // view can be destroyed in between, hence the second check inside the inner lambda.
            QMetaObject::invokeMethod(
                view.data(), [view] { if (view) { view->ClosePictureDialog(); } }, Qt::QueuedConnection);
        }
    };
    // The status window is preferred as parent; the view stands in when there is none.
    QWidget* parent = m_view.StatusWindowWidget() != nullptr ? m_view.StatusWindowWidget() : &m_view;
    return std::make_unique<CPictureDlg>(parent, window, std::move(options));
}
