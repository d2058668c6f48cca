#include "client/audio/SoundMgr.h"
#include "client/core/ExceptionHandler.h"
#include "player/AmbrelApp.h"
#include "player/AppGlobals.h"
#include "player/AmbrelView.h"
#include "player/Dewarpers.h"
#include "player/MainFrame.h"
#include "client/core/LogFile.h"
#include "platform/log/DiagnosticLog.h"
#include "ui/LoopBridge.h"
#include "ui/ScreenMonitorProvider.h"
#include "ui/StopSignals.h"
#include "ui/StringTable.h"

#include <QApplication>

namespace ui {
std::string_view KXViewerStringsText();
}

// Installed before anything else of the program runs, so that any fault leaves a
// report in the exceptions log.
CExceptionHandler g_ExceptionHandler;

int main(int argc, char** argv) {
    // The layers below and the libraries loaded by name report to the exceptions log.
    const plat::DiagnosticLogScope diagnosticLog(g_ExceptionsLog);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KXViewer"));
    ui::LoopBridge bridge;
    ui::Strings().Load(ui::KXViewerStringsText());
    ui::ScreenMonitorProvider::Install();
    kxviewer::InstallDewarpers();

    kxviewer::CAmbrelApp::Services services;
    services.createView = [](kxviewer::CMainFrame& frame) -> std::unique_ptr<kxviewer::IViewerView> {
        return std::make_unique<kxviewer::CAmbrelView>(&frame);
    };
    services.createSoundMgr = [] {
        CSoundMgr::Options options;
        options.viewer = true;
        return std::make_unique<CSoundMgr>(options);
    };

    kxviewer::CAmbrelApp app(std::move(services));
    int exitCode = 1;
    if (app.InitInstance(std::vector<std::string>(argv + 1, argv + argc))) {
        // Ctrl-C or the end of the session closes the program as Exit does.
        const ui::StopSignals stopSignals([&app] { app.RequestClose(); });
        exitCode = QApplication::exec();
    }
    const int exitResult = app.ExitInstance();
    return exitCode != 0 ? exitCode : exitResult;
}
