#include "client/app/RecManagerService.h"

#include "client/core/ModulePath.h"
#include "client/core/ProgramGlobals.h"
#include "platform/messages/MessageThread.h"

CRecManager g_RecManager;

CRecManagerService::CRecManagerService(CRecManager& manager, plat::ThreadId appThread)
    : m_manager(manager), m_appThread(appThread) {}

bool CRecManagerService::StartThread() {
    if (m_manager.IsThreadRunning()) {
        return true;
    }
    CRecManager::Services services;
    const plat::ThreadId appThread = m_appThread;
    services.postToApp = [appThread](plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
        plat::PostThreadMessage(appThread, message, wParam, lParam);
    };
    m_manager.SetServices(std::move(services));
    // The recording settings and drive table, once the profile's key is known.
    if (!m_manager.IsSettingsLoaded()) {
        m_manager.LoadSettings(g_strSettingsKey, GetModuleFolder());
    }
    return m_manager.StartThread();
}

void CRecManagerService::RequestQuit() {
    if (m_manager.IsThreadRunning()) {
        m_manager.PostThreadMessage(WTM_RECQUIT);
    }
}

bool CRecManagerService::WaitForThreadEnd(uint32_t timeoutMs) {
    if (!m_manager.IsThreadRunning()) {
        return true;
    }
    return m_manager.WaitForThreadEnd(timeoutMs);
}
