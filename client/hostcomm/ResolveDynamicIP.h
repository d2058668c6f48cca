#pragma once

#include "client/hostcomm/ResolverSettings.h"
#include "platform/messages/MessageThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CRetrieveSystemInfo;

// Thread messages of the resolver thread.
inline constexpr plat::UINT WTM_RESOLVE_START = 0x59E; // lParam: a new std::string, the system id (taken)
inline constexpr plat::UINT WTM_RESOLVE_END = 0x524;

// The thread on which one address query to the directory server lives. It
// answers WTM_RESOLVE_START by creating and connecting a client (or, when one
// exists already, by closing it and starting nothing) and WTM_RESOLVE_END by
// closing the client and ending its loop. The caller polls IsResolved.
//
// Owned through a shared pointer: a thread that does not end in time is
// released later on another thread, never destroyed while it runs.
class CResolveDynamicIP : public plat::MessageThread {
public:
    explicit CResolveDynamicIP(ResolverSettings settings);
    ~CResolveDynamicIP() override;

    // Posts WTM_RESOLVE_START with a copy of the system id.
    bool PostStart(const std::string& systemId);
    bool PostEnd();

    bool IsResolved() const;
    std::string GetResolvedAddress() const;
    uint32_t GetResolvedPort() const;

    // For tests: a query went out on the current client.
    bool IsQuerySent() const;

protected:
    void OnThreadMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    void CloseClient();

    ResolverSettings m_settings;
    // Created, closed and forgotten on the thread; read under the lock by the caller.
    mutable std::mutex m_clientLock;
    std::shared_ptr<CRetrieveSystemInfo> m_pClient;
};

// Resolves the system id through a resolver thread: polls every 50 ms until
// answered or `waitMs` passed, ends the thread and waits `endWaitMs` for it.
// True and the address and port when an answer came.
bool ResolveSystemId(const ResolverSettings& settings, const std::string& systemId, std::string& address,
                     uint32_t& port, uint32_t waitMs = 15000, uint32_t endWaitMs = 5000);
