#pragma once

#include "client/recording/RecManagerServices.h"
#include "client/shell/AppServices.h"
#include "client/shell/SingleInstanceLock.h"
#include "client/shell/UpdateClientDlg.h"

#include "platform/messages/Message.h"

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CRecStartDlg;

// The recording manager's thread messages to the user-interface thread
// (WTM_RECSCANNING, WTM_RECSTARTED, WTM_RECSTOPPED) come from its header.

// The application: start-up, the thread messages of the recording manager and
// shutdown. Construct it on the user-interface thread once the QApplication
// and the loop bridge exist.
class CAmbrelApp {
public:
    explicit CAmbrelApp(AppServices services);
    ~CAmbrelApp();
    CAmbrelApp(const CAmbrelApp&) = delete;
    CAmbrelApp& operator=(const CAmbrelApp&) = delete;

    // args are the command-line arguments after the program name. False when
    // start-up ends; ExitInstance is still to be called.
    bool InitInstance(const std::vector<std::string>& args);
    int ExitInstance();

    // Posts to the main window when it exists; never blocks. Any thread.
    static void PostToMainWnd(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    void OnAppAbout();

    bool m_bLanguageModule = false;
    std::string m_strOEMName;
    IUpdateClientDlg* m_pUpdateDlg = nullptr;
    CRecStartDlg* m_pRecStartDlg = nullptr;

    static constexpr const char* kLanguageModuleName = "AmbrelRemoteRC.tsv";
    static constexpr const char* kMonitoringLockName = "KXMonitoring";

private:
    void OnThreadMessage(const plat::Message& message);
    void OnRecStart(int mode);
    void OnRecResult(plat::WPARAM wParam, plat::LPARAM lParam);
    void OnRecState(plat::WPARAM wParam, plat::LPARAM lParam);

    AppServices m_services;
    std::unique_ptr<ISoundMgr> m_pSoundMgr;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    SingleInstanceLock m_monitoringLock;
};
