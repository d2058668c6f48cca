#include "client/shell/AmbrelApp.h"
#include "client/shell/MainFrame.h"
#include "client/shell/RecManagerService.h"
#include "client/shell/RendezvousEndPoint.h"
#include "client/audio/SoundMgr.h"
#include "client/core/ExceptionHandler.h"
#include "client/core/LogFile.h"
#include "client/core/ProgramGlobals.h"
#include "client/hostcomm/ModemProtocol.h"
#include "client/hostcomm/NodaraConnection.h"
#include "client/view/DeskWizardLauncher.h"
#include "client/view/AmbrelView.h"
#include "client/settings/gui/SettingsDialogs.h"
#include "client/view/CallWin.h"
#include "client/view/HostedControls.h"
#include "client/view/ViewCommands.h"
#include "client/view/ViewSettings.h"
#include "client/video/IMVCamera.h"
#include "client/video/KXOmniCameras.h"
#include "client/video/LensSetupDlg.h"
#include "platform/log/DiagnosticLog.h"
#include "ui/LoopBridge.h"
#include "ui/MessageBox.h"
#include "ui/PropertySheet.h"
#include "ui/ScreenMonitorProvider.h"
#include "ui/StopSignals.h"
#include "ui/StringTable.h"

#include <QApplication>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {
// The program's one sound manager for the application's lifetime; its
// playback thread ends when it goes.
class CSoundMgrService : public ISoundMgr {
public:
    CSoundMgrService() : m_mgr(std::make_unique<CSoundMgr>()) { g_pSoundMgr = m_mgr.get(); }
    ~CSoundMgrService() override { g_pSoundMgr = nullptr; }

private:
    std::unique_ptr<CSoundMgr> m_mgr;
};
} // namespace

// Installed before anything else of the program runs, so that any fault leaves a
// report in the exceptions log.
CExceptionHandler g_ExceptionHandler;

namespace {

// The application object while main runs (the update dialog registers with it).
CAmbrelApp* g_pTheApp = nullptr;

// The settings dialogs the desk's Setup menu opens: 1 after OK or Finish, 0
// after Cancel, -1 for a command without a dialog here.
int RunSettingsDialog(CAmbrelView& view, int commandId) {
    switch (commandId) {
    case viewcmd::kGeneralSettings: {
        const GeneralSettingsResult result =
            RunGeneralSettings(&view, *view.Settings(), view.GetStatusWindow()->Directory(), g_strSettingsKey);
        if (result.result == ui::IDOK && result.appearanceApplied) {
            view.ShowFullScreenControls(true);
        }
        return result.result == ui::IDOK ? 1 : 0;
    }
    case viewcmd::kSoundSettings:
        if (g_pSoundMgr == nullptr) {
            return -1;
        }
        return RunSoundSettings(&view, *g_pSoundMgr, *view.Settings(), g_strSettingsKey) == ui::IDOK ? 1 : 0;
    case viewcmd::kRecordingSettings:
        return RunRecordingWizard(&view, g_RecManager, g_strSettingsKey) == ui::ID_WIZFINISH ? 1 : 0;
    case viewcmd::kMonitorsConfiguration:
        return RunMonitorsWizard(&view, view.Monitors()) == ui::ID_WIZFINISH ? 1 : 0;
    case viewcmd::kRemoteAccess:
        return RunModemSettings(&view, *view.Settings(), g_strSettingsKey) == ui::IDOK ? 1 : 0;
    case viewcmd::kUpdateSoftware:
        // The frame hands the update client's notices to the dialog while it runs.
        RunUpdateDialog(
            &view, *view.Settings(), g_strSettingsKey,
            [](IUpdateClientDlg* dialog) {
                if (g_pTheApp != nullptr) {
                    g_pTheApp->m_pUpdateDlg = dialog;
                }
            },
            [&view] { view.CloseApplication(); });
        return 1;
    default:
        return -1;
    }
}

} // namespace

int main(int argc, char** argv) {
    // The layers below and the libraries loaded by name report to the exceptions log.
    const plat::DiagnosticLogScope diagnosticLog(g_ExceptionsLog);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KXClient"));
    ui::LoopBridge bridge;
    ui::Strings().Load(ui::KXClientStringsText());
    ui::ScreenMonitorProvider::Install();
    // The fisheye and panomorph dewarpers of the camera windows and tiles.
    SetOmniDewarperFactory([] { return std::make_unique<CKXOmniCameras>(); });
    SetPanomorphDewarperFactory([](int window) { return std::make_unique<CIMVCamera>(window); });
    SetOmniLensDialogResponder(CLensSetupDlg::Run);

    // Modem lines: COM1-COM10 on this machine's serial devices. Made before
    // the application object, so it outlives every modem client.
    CLineModemSupport modemSupport(MakeSystemSerialBackend());
    CModemSupport::Install(&modemSupport);

    AppServices services;
    CRecManagerService recManager(g_RecManager, plat::CurrentThreadId(),
                                  [] { return g_pMainFrame != nullptr ? g_pMainFrame->View() : nullptr; });
    services.recManager = &recManager;
    services.createSoundMgr = []() -> std::unique_ptr<ISoundMgr> { return std::make_unique<CSoundMgrService>(); };
    services.createView = [](CMainFrame& frame) -> std::unique_ptr<IMainView> {
        CAmbrelView::Options options;
        // The menu panels with the connection list, which opens the connection wizard.
        options.menuPanels = true;
        options.createWizardLauncher = [](QWidget& parent, CConnectionEntryMngr& directory,
                                          CConnectionMngr& sessions) {
            return MakeConnectionWizardLauncher(&parent, directory, sessions);
        };
        options.runSettings = RunSettingsDialog;
        // The hosted controls, when their libraries are there; the status
        // window takes the joystick's axes for its steering.
        options.createJoystick = []() -> std::unique_ptr<IJoystickControl> { return CJoystick::Make({}); };
        options.createSnapshotControl = []() -> std::unique_ptr<CKXSnapshot> {
            auto snapshot = std::make_unique<CKXSnapshot>();
            return snapshot->Create() ? std::move(snapshot) : nullptr;
        };
        // The rendezvous session with the server of the "RendezvousServer" setting (read when the
        // application object was made).
        options.createNodaraManager = []() -> std::unique_ptr<INodaraConnectionManager> {
            if (g_RendezvousEndPoint == nodaralib::IPEndPoint::ANY) {
                return nullptr;
            }
            return std::make_unique<CNodaraConnection>(NodaraAccess{g_RendezvousEndPoint, {}, {}, {}});
        };
        return std::make_unique<CAmbrelView>(frame, std::move(options));
    };
    std::vector<std::string> args(argv + 1, argv + argc);

    CAmbrelApp app(std::move(services));
    g_pTheApp = &app;
    int exitCode = 1;
    if (app.InitInstance(args)) {
        // Ctrl-C or the end of the session closes the desk as Exit does.
        const ui::StopSignals stopSignals([] {
            if (g_pMainFrame != nullptr) {
                g_pMainFrame->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
            }
        });
        exitCode = QApplication::exec();
    }
    const int exitResult = app.ExitInstance();
    g_pTheApp = nullptr;
    return exitCode != 0 ? exitCode : exitResult;
}
