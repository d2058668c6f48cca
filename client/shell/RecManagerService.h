#pragma once

#include "client/recording/RecManager.h"
#include "client/recording/Recorder.h"
#include "client/shell/AppServices.h"

#include "platform/sync/ThisThread.h"

#include <functional>
#include <memory>

// The one recording manager of the program.
extern CRecManager g_RecManager;

// The recording file size the recording bar's range follows: the settings
// key + "Record" "RecFileSize", at least 16 (MiB).
int LoadRecFileSizeMiB();

// The recording manager as a service the application starts with its main
// window and stops at its end; its notices (scan progress, recording started
// and stopped) go to the application's thread as thread messages. Starting
// it makes the recorder over the main view's camera windows and bars.
class CRecManagerService : public IRecManager {
public:
    // appThread: the user-interface thread, which handles the notices.
    // view: the main view when the thread starts (it exists by then), or null.
    CRecManagerService(CRecManager& manager, plat::ThreadId appThread, std::function<IMainView*()> view = {});
    ~CRecManagerService() override;

    bool GetScanProgress(int& percent) override { return m_manager.GetScanProgress(percent); }
    bool WaitForThreadEnd(uint32_t timeoutMs) override;
    bool StartThread() override;
    void RequestQuit() override;

    CRecorder* Recorder() const { return m_recorder.get(); }

private:
    CRecManager& m_manager;
    plat::ThreadId m_appThread;
    std::function<IMainView*()> m_view;
    // Kept until the manager's thread has ended (the thread uses them).
    RecorderPeers m_peers;
    std::unique_ptr<CRecorder> m_recorder;
};
