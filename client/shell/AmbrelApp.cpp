/*
 * Brings the program up, routes the recording manager's thread messages and takes everything down
 * again. The constructor prepares settings and product title; InitInstance then goes through
 * language, login, start-up INI, single-instance check and main frame, and several of these can
 * end it with false. Once the frame stands, posts from other threads reach it and the message loop
 * hands thread messages to OnThreadMessage, which passes them to a dialog or the view.
 * ExitInstance undoes this in an order that keeps late messages away from objects about to be
 * destroyed.
 */
#include "client/shell/AmbrelApp.h"

#include "client/core/LogFile.h"
#include "client/core/ModulePath.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "client/hostcomm/MainWnd.h"
#include "client/shell/AboutDlg.h"
#include "client/shell/AppGlobals.h"
#include "client/shell/FFmpegSetup.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/ProductTitle.h"
#include "client/shell/RecStartDlg.h"
#include "client/shell/RendezvousEndPoint.h"
#include "client/shell/SettingsMigration.h"
#include "client/shell/StartupIni.h"
#include "platform/messages/MessageLoop.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QGuiApplication>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace {
constexpr uint32_t kEditionString = 386;
constexpr uint32_t kThreadEndWaitMs = 5000;
} // namespace

CAmbrelApp::CAmbrelApp(AppServices services) : m_services(std::move(services)) {
    // Migration comes before the first read, so the OEM name is looked up in the migrated
    // settings.
    MigrateOldSettings(g_strSettingsKey);
    m_strOEMName = RegGetString(g_strSettingsKey, kSettingOemName, "");
    g_strProductName = MakeProductTitle(g_strProductName, m_strOEMName);
    LoadRendezvousEndPoint();
}

CAmbrelApp::~CAmbrelApp() {
    // Repeats what ExitInstance does, so that the target is gone before the frame, which is
    // destroyed with the members after this body.
    hostcomm::SetMainWndTarget(plat::kNoTarget);
}

bool CAmbrelApp::InitInstance(const std::vector<std::string>& args) {
    // The language file replaces texts by id; with it comes its locale, which
    // the user's own locale below replaces again.
    const std::string languagePath = GetModuleFolder() + "/" + kLanguageModuleName;
    if (ui::Strings().LoadLanguageFile(languagePath)) {
        m_bLanguageModule = true;
        std::setlocale(LC_ALL, "ru_RU.UTF-8");
    }
    // Loaded after the language file so that the edition text can come from it. The text is
    // appended to a global, so InitInstance must run only once.
    g_strProductName += ui::LoadString(kEditionString);
    ui::SetMessageBoxTitle(g_strProductName);

    if (m_services.createSoundMgr) {
        m_pSoundMgr = m_services.createSoundMgr();
    }
    InstallFFmpegLogCallback();

    // The user's regional settings govern every date-time text; a locale the
    // run time rejects leaves the previous one.
    std::setlocale(LC_ALL, "");

    // A missing value counts as true, so the login appears only when false has been stored.
    // Cancelling it ends start-up before the frame is built.
    if (!RegGetBool(g_strSettingsKey, kSettingRemember, true)) {
        CLoginDlg login;
        if (login.DoModal() != ui::IDOK) {
            return false;
        }
    }

    std::string documentPath;
    // The first argument that is neither empty nor an option names the document: "-x", "",
    // "a.ini", "b.ini" gives a.ini and ignores the rest.
    for (const std::string& arg : args) {
        if (!arg.empty() && arg.front() != '-') {
            documentPath = arg;
            break;
        }
    }
    std::error_code error;
    // A folder passes the existence check further down but is not read as an INI. The error_code
    // overloads answer false for a path that cannot be examined instead of throwing.
    if (!documentPath.empty() && std::filesystem::is_regular_file(documentPath, error)) {
        const StartupIni ini = ReadStartupIni(documentPath);
        g_nUniqueID = ini.uniqueId;
        g_nMonitoring = ini.monitoring;
        // Must come before the frame, which reads its placement through g_strSettingsKey. A
        // refused profile is logged and start-up goes on.
        if (!ApplySettingsProfile(g_strSettingsKey, ini.uniqueIdText)) {
            g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Start-up profile \"%s\" refused: not a plain name",
                                    ini.uniqueIdText.c_str());
        }
    }

    // The lock is tried in monitoring mode only; otherwise it does not stop a second instance.
    if (g_nMonitoring != 0 && !m_monitoringLock.Acquire(kMonitoringLockName)) {
        ui::MessageBox(nullptr, "Only one instance of application is allowed", "Error",
                       ui::MB_OK | ui::MB_ICONSTOP);
        return false;
    }

    // The document step: a named file that is not there ends start-up.
    if (!documentPath.empty() && !std::filesystem::exists(documentPath, error)) {
        ui::MessageBox(nullptr, documentPath +
                                    "\nCannot find this file.\nPlease verify that the correct path and "
                                    "file name are given.");
        return false;
    }
    m_pMainFrame = std::make_unique<CMainFrame>();
    m_pMainFrame->SetUpdateDlgSource([this] { return m_pUpdateDlg; });
    m_pMainFrame->SetAppCommandHandler([this](int commandId) {
        if (commandId != ID_APP_ABOUT) {
            return false;
        }
        OnAppAbout();
        return true;
    });
    m_pMainFrame->PlaceFromSettings();
    if (!m_pMainFrame->Create(m_services.createView)) {
        m_pMainFrame.reset();
        return false;
    }
    hostcomm::SetMainWndTarget(m_pMainFrame->GetTargetId());

    // Installed before the recording manager starts, so that its first thread messages find a
    // handler. The handler holds this, which is why ExitInstance clears it.
    if (plat::MessageLoop* loop = plat::MessageLoop::Current()) {
        loop->SetThreadMessageHandler([this](const plat::Message& message) { OnThreadMessage(message); });
    }

    // The recording manager indexes the recording folders from now on.
    if (m_services.recManager && !m_services.recManager->StartThread()) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Recording manager thread did not start");
    }

    // The frame's styles: maximised (its restored place is the one computed above).
    m_pMainFrame->ShowMaximised();
    std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return true;
}

// Works after any outcome of InitInstance, since what was not set up is skipped.
int CAmbrelApp::ExitInstance() {
    // Posts and thread messages are cut off first, because the objects they reach are destroyed
    // below.
    hostcomm::SetMainWndTarget(plat::kNoTarget);
    if (plat::MessageLoop* loop = plat::MessageLoop::Current()) {
        loop->SetThreadMessageHandler({});
    }
    if (m_pUpdateDlg) {
        m_pUpdateDlg->DestroyWindow();
        m_pUpdateDlg = nullptr;
    }
    // The recorder stops the sound capture as it ends: the sound manager goes after it.
    if (m_services.recManager) {
        // The thread is asked to end before it is waited for. A time-out is logged and shutdown
        // goes on regardless.
        m_services.recManager->RequestQuit();
    }
    if (m_services.recManager && !m_services.recManager->WaitForThreadEnd(kThreadEndWaitMs)) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Recording manager did not end within %u ms",
                                kThreadEndWaitMs);
    }
    m_pSoundMgr.reset();
    m_monitoringLock.Release();
    m_pMainFrame.reset();
    return 0;
}

void CAmbrelApp::PostToMainWnd(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    hostcomm::PostToMainWnd(message, wParam, lParam);
}

void CAmbrelApp::OnAppAbout() {
    CAboutDlg about(m_pMainFrame.get());
    about.DoModal();
}

void CAmbrelApp::OnThreadMessage(const plat::Message& message) {
    switch (message.message) {
    case WTM_RECSCANNING:
        OnRecStart(static_cast<int>(message.wParam));
        break;
    case WTM_RECSTARTED:
        OnRecResult(message.wParam, message.lParam);
        break;
    case WTM_RECSTOPPED:
        OnRecState(message.wParam, message.lParam);
        break;
    default:
        break;
    }
}

// m_pRecStartDlg points to the dialog only while DoModal runs; it is cleared before the dialog is
// destroyed at the end of this function.
void CAmbrelApp::OnRecStart(int mode) {
    auto dialog = std::make_unique<CRecStartDlg>(mode, m_services.recManager);
    m_pRecStartDlg = dialog.get();
    dialog->DoModal();
    m_pRecStartDlg = nullptr;
}

void CAmbrelApp::OnRecResult(plat::WPARAM wParam, plat::LPARAM lParam) {
    if (m_pMainFrame && m_pMainFrame->View()) {
        m_pMainFrame->View()->OnRecordingStarted(wParam == 1, lParam);
    }
}

void CAmbrelApp::OnRecState(plat::WPARAM wParam, plat::LPARAM lParam) {
    IMainView* view = m_pMainFrame ? m_pMainFrame->View() : nullptr;
    if (view && !view->IsClosing()) {
        view->OnRecordingStopped(wParam, lParam);
    }
}
