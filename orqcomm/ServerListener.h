#pragma once

#include "orqcomm/OrqInterfaces.h"
#include "platform/net/Socket.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orq {

class CNetworkServer;
class CNetworkServerSession;

// The server's accept thread and listening socket, and the list of sessions
// whose threads still run. Activation and deactivation are requests to the
// accept thread, one at a time, each waited for.
class CServerListener {
public:
    CServerListener() = default;
    ~CServerListener();
    CServerListener(const CServerListener&) = delete;
    CServerListener& operator=(const CServerListener&) = delete;

    // Starts the idle accept thread.
    HRESULT Start(CNetworkServer& owner);
    // Ends the accept thread (closing a listening socket); sessions are not
    // touched.
    void Shutdown();

    // Listens on host (empty: every interface) and port (0: the system picks).
    // S_OK, also when already listening; else the socket error as an HRESULT.
    HRESULT Activate(uint16_t port, const std::string& host);
    // Stops listening, then, with stopSessions, ends every running session and
    // waits for their threads.
    HRESULT Deactivate(bool stopSessions);
    // S_OK while listening, S_FALSE when not.
    HRESULT IsActive();
    // The port bound by the last successful activation.
    uint16_t Port();

    void AddRunningSession(CNetworkServerSession* session);
    void RemoveRunningSession(CNetworkServerSession* session);

private:
    enum class Request { None, Activate, Deactivate };

    void AcceptThread();
    HRESULT OpenListeningSocket();
    void CloseListeningSocket();
    void AcceptOne();
    void Wake();
    HRESULT PostRequest(Request request);

    CNetworkServer* owner_ = nullptr;
    std::thread thread_;
    int wakeFd_ = -1;

    // One request at a time; held while the accept thread answers it.
    std::mutex requestLock_;

    // Shared with the accept thread.
    std::mutex stateLock_;
    std::condition_variable stateChanged_;
    bool stop_ = false;
    Request request_ = Request::None;
    bool requestDone_ = false;
    HRESULT requestResult_ = S_OK;
    std::string host_;
    uint16_t port_ = 0;
    bool listening_ = false;

    plat::Socket listenSocket_; // the accept thread's own

    std::mutex runningLock_;
    std::vector<ComPtr<CNetworkServerSession>> running_; // defined where used
};

} // namespace orq
