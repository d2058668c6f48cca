#include "player/AmbrelApp.h"

#include "client/audio/SoundMgr.h"
#include "client/core/ModulePath.h"
#include "client/core/ProgramGlobals.h"
#include "client/shell/AboutDlg.h"
#include "client/shell/FFmpegSetup.h"
#include "player/AppGlobals.h"
#include "player/MainFrame.h"
#include "player/UnwoundClose.h"
#include "player/ViewerRules.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace kxviewer {

namespace {
// The main window's target while it exists (read by any thread).
std::atomic<plat::TargetId> g_mainWndTarget{plat::kNoTarget};
} // namespace

CAmbrelApp::CAmbrelApp(Services services) : m_services(std::move(services)) {
    MigratePlayerSettings(g_strSettingsKey);
}

CAmbrelApp::~CAmbrelApp() {
    g_mainWndTarget = plat::kNoTarget;
}

bool CAmbrelApp::InitInstance(const std::vector<std::string>& args) {
    // The language file replaces texts by id; with it comes its locale where
    // the system has it (the user's own locale below replaces it again).
    const std::string folder = m_services.languageFolder.empty() ? GetModuleFolder() : m_services.languageFolder;
    if (ui::Strings().LoadLanguageFile(folder + "/" + kLanguageFileName)) {
        m_bLanguageModule = true;
        std::setlocale(LC_ALL, kLanguageLocale);
    }
    if (ui::Strings().Has(kProductNameString)) {
        g_strProductName = ui::LoadString(kProductNameString);
    }
    ui::SetMessageBoxTitle(g_strProductName);

    if (m_services.createSoundMgr) {
        m_pSoundMgr = m_services.createSoundMgr();
        g_pSoundMgr = m_pSoundMgr.get();
    }
    InstallFFmpegLogCallback();
    // The user's regional settings govern every date-time text; a locale the
    // run time rejects leaves the previous one.
    std::setlocale(LC_ALL, "");

    // Only the file name is taken; every switch does nothing.
    std::error_code error;
    const std::string current =
        m_services.currentFolder.empty() ? std::filesystem::current_path(error).string() : m_services.currentFolder;
    g_strOpenFileName = CommandLineFile(args, current);

    m_pMainFrame = std::make_unique<CMainFrame>();
    m_pMainFrame->SetAppCommandHandler([this](int commandId) {
        if (commandId != ID_APP_ABOUT) {
            return false;
        }
        CAboutDlg about(m_pMainFrame.get());
        about.DoModal();
        return true;
    });
    m_pMainFrame->PlaceFromSettings();
    if (!m_pMainFrame->Create(m_services.createView)) {
        m_pMainFrame.reset();
        return false;
    }
    g_mainWndTarget = m_pMainFrame->GetTargetId();

    // Theme 1 opens over the whole default monitor already (its placement);
    // maximising would move it to the window system's choice of screen.
    m_pMainFrame->show();
    m_pMainFrame->FitFrameToPlacement();
    std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return true;
}

void CAmbrelApp::RequestClose() {
    if (!m_pCloser) {
        m_pCloser = std::make_unique<CUnwoundClose>([this] {
            if (m_pMainFrame) {
                m_pMainFrame->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
            }
        });
    }
    m_pCloser->Request();
}

int CAmbrelApp::ExitInstance() {
    m_pCloser.reset();
    g_mainWndTarget = plat::kNoTarget;
    // The frame and its windows go before the sound manager they may call.
    m_pMainFrame.reset();
    g_pSoundMgr = nullptr;
    m_pSoundMgr.reset();
    return 0;
}

void CAmbrelApp::PostToMainWnd(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    const plat::TargetId target = g_mainWndTarget.load();
    if (target != plat::kNoTarget) {
        plat::PostMessage(target, message, wParam, lParam);
    }
}

} // namespace kxviewer
