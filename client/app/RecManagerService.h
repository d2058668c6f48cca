#pragma once

#include "client/app/AppServices.h"
#include "client/recording/RecManager.h"

#include "platform/sync/ThisThread.h"

// The one recording manager of the program.
extern CRecManager g_RecManager;

// The recording manager as a service the application starts with its main
// window and stops at its end; its notices (scan progress, recording started
// and stopped) go to the application's thread as thread messages.
class CRecManagerService : public IRecManager {
public:
    // appThread: the user-interface thread, which handles the notices.
    CRecManagerService(CRecManager& manager, plat::ThreadId appThread);

    bool GetScanProgress(int& percent) override { return m_manager.GetScanProgress(percent); }
    bool WaitForThreadEnd(uint32_t timeoutMs) override;
    bool StartThread() override;
    void RequestQuit() override;

private:
    CRecManager& m_manager;
    plat::ThreadId m_appThread;
};
