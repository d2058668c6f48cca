#pragma once

#include "player/ViewerView.h"
#include "platform/messages/Message.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSoundMgr;

namespace kxviewer {

class CMainFrame;
class CUnwoundClose;

// The player's application: the settings of the previous generation move on
// construction; start-up builds the sound manager, the frame and its view;
// shut-down takes them down again. The recording manager's thread is never
// started. Construct on the user-interface thread once the QApplication and
// the loop bridge exist.
class CAmbrelApp {
public:
    struct Services {
        // Creates the frame's view.
        std::function<std::unique_ptr<IViewerView>(CMainFrame&)> createView;
        // The sound manager (null: none, the tests' choice).
        std::function<std::unique_ptr<CSoundMgr>()> createSoundMgr;
        // Where the language file is looked for; empty: the program's folder.
        std::string languageFolder;
        // The folder relative command-line names are taken against; empty: the current one.
        std::string currentFolder;
    };

    static constexpr const char* kLanguageFileName = "KXViewerRC.tsv";
    static constexpr const char* kLanguageLocale = "ru_RU.UTF-8";
    static constexpr uint32_t kProductNameString = 145;

    explicit CAmbrelApp(Services services);
    ~CAmbrelApp();
    CAmbrelApp(const CAmbrelApp&) = delete;
    CAmbrelApp& operator=(const CAmbrelApp&) = delete;

    // args: the command-line arguments after the program name. False ends the
    // program; ExitInstance is still to be called.
    bool InitInstance(const std::vector<std::string>& args);
    int ExitInstance();

    // Closes the program as Exit does, for a request from outside (Ctrl-C,
    // SIGTERM): open modal boxes are answered first and the frame closes once
    // the code waiting below them has returned. User-interface thread.
    void RequestClose();

    // Posts to the main window while it exists; never blocks. Any thread.
    static void PostToMainWnd(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    bool HasLanguageModule() const { return m_bLanguageModule; }

private:
    Services m_services;
    bool m_bLanguageModule = false;
    std::unique_ptr<CSoundMgr> m_pSoundMgr;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    std::unique_ptr<CUnwoundClose> m_pCloser;
};

} // namespace kxviewer
