/*
 * Looks up a system id's address by running one directory client on a message thread while the
 * caller polls for the answer. Start and end requests travel as thread messages, so only that
 * thread creates, replaces or drops the client; the lock lets the caller read the pointer
 * meanwhile.
 */
#include "client/hostcomm/ResolveDynamicIP.h"

#include "client/core/LogFile.h"
#include "client/hostcomm/RetrieveSystemInfo.h"
#include "platform/time/Tick.h"

#include <chrono>
#include <thread>

CResolveDynamicIP::CResolveDynamicIP(ResolverSettings settings) : m_settings(std::move(settings)) {}

CResolveDynamicIP::~CResolveDynamicIP() {
    // Waits for the thread here, while the members and the message handler it uses still exist.
    Stop(plat::INFINITE);
}

bool CResolveDynamicIP::PostStart(const std::string& systemId) {
    auto text = std::make_unique<std::string>(systemId);
    // The string stays owned here until the post succeeds, so a failed post frees it.
    if (!PostThreadMessage(WTM_RESOLVE_START, 0, reinterpret_cast<plat::LPARAM>(text.get()))) {
        return false;
    }
    text.release(); // the thread's handler takes it
    return true;
}

bool CResolveDynamicIP::PostEnd() {
    return PostThreadMessage(WTM_RESOLVE_END);
}

bool CResolveDynamicIP::IsResolved() const {
    std::lock_guard lock(m_clientLock);
    return m_pClient != nullptr && m_pClient->IsAnswered();
}

std::string CResolveDynamicIP::GetResolvedAddress() const {
    std::lock_guard lock(m_clientLock);
    return m_pClient != nullptr ? m_pClient->GetAddress() : std::string();
}

uint32_t CResolveDynamicIP::GetResolvedPort() const {
    std::lock_guard lock(m_clientLock);
    return m_pClient != nullptr ? m_pClient->GetPort() : 0;
}

bool CResolveDynamicIP::IsQuerySent() const {
    std::lock_guard lock(m_clientLock);
    return m_pClient != nullptr && m_pClient->IsSent();
}

void CResolveDynamicIP::CloseClient() {
    std::shared_ptr<CRetrieveSystemInfo> client;
    {
        std::lock_guard lock(m_clientLock);
        // Taking a copy keeps the client alive and lets the close run without blocking the
        // pollers. The member stays set, so a later start request still finds a client.
        client = m_pClient;
    }
    if (client != nullptr) {
        client->OnConnectionClosed();
    }
}

void CResolveDynamicIP::OnThreadMessage(plat::UINT message, plat::WPARAM /*wParam*/, plat::LPARAM lParam) {
    switch (message) {
    case WTM_RESOLVE_START: {
        // Takes the posted string first, so that it is freed on the early return as well.
        const std::unique_ptr<std::string> systemId(reinterpret_cast<std::string*>(lParam));
        bool exists = false;
        {
            std::lock_guard lock(m_clientLock);
            exists = m_pClient != nullptr;
        }
        if (exists) {
            // A second request while one runs ends the first and starts nothing.
            CloseClient();
            return;
        }
        auto client = std::make_shared<CRetrieveSystemInfo>(m_settings.accessText);
        client->SetSystemId(systemId != nullptr ? *systemId : std::string());
        {
            std::lock_guard lock(m_clientLock);
            // Published once its system id is set and before it starts, so pollers never see a
            // client without its id.
            m_pClient = client;
        }
        client->Start(m_settings.server, m_settings.port);
        break;
    }
    case WTM_RESOLVE_END: {
        CloseClient();
        std::shared_ptr<CRetrieveSystemInfo> client;
        {
            std::lock_guard lock(m_clientLock);
            // Emptied under the lock but destroyed outside it, since joining the worker would
            // otherwise hold up the pollers.
            client.swap(m_pClient);
        }
        // Destroyed here, on this thread: its engine's worker is joined first.
        client.reset();
        PostThreadMessage(plat::WM_QUIT, 0);
        break;
    }
    default:
        break;
    }
}

// With the default limits a call can take about 20 seconds: 15 polling and 5 waiting for the
// thread to end. Address and port are left untouched unless an answer came.
bool ResolveSystemId(const ResolverSettings& settings, const std::string& systemId, std::string& address,
                     uint32_t& port, uint32_t waitMs, uint32_t endWaitMs) {
    // Servers are deployment settings with no built-in default: without one
    // nothing is contacted.
    if (settings.server.empty()) {
        g_ExceptionsLog.WriteEx(0xFF, "No directory server is set; system id %s not resolved", systemId.c_str());
        return false;
    }
    auto resolver = std::make_shared<CResolveDynamicIP>(settings);
    if (!resolver->Start()) {
        return false;
    }
    resolver->PostStart(systemId);
    const uint32_t posted = plat::GetTickCount();
    bool resolved = false;
    for (;;) {
        resolved = resolver->IsResolved();
        // The answer is looked at before the clock, so even a waitMs of 0 gets one look.
        if (resolved || plat::TickElapsed(posted, plat::GetTickCount()) >= waitMs) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (resolved) {
        // Read before PostEnd, because the end message drops the client and the getters would then
        // give an empty address and port 0.
        address = resolver->GetResolvedAddress();
        port = resolver->GetResolvedPort();
    }
    resolver->PostEnd();
    // Dropping the last reference runs the destructor, which waits without limit; after a timeout
    // that wait moves to a detached thread so the caller can return.
    if (!resolver->Stop(endWaitMs)) {
        // Still running: released on a thread of its own once it ends.
        std::thread([keep = std::move(resolver)]() mutable { keep.reset(); }).detach();
    }
    return resolved;
}
