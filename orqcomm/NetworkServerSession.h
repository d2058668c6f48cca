#pragma once

#include "orqcomm/Channel.h"
#include "orqcomm/EventSinks.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orq {

class CNetworkServer;
class CServerListener;

// One accepted connection of a server: its own thread runs the channel, fires
// Received and Disconnected, and announces the session to the server at the
// start and at the end. Made only by the server's accept thread.
class CNetworkServerSession : public IOrqNetworkServerSession,
                              public IConnectionPointContainer,
                              private Channel::Owner {
public:
    CNetworkServerSession();
    ~CNetworkServerSession() override;

    HRESULT QueryInterface(const IID& iid, void** ppv) override = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;

    HRESULT GetIDsOfNames(std::string_view name, DISPID* id) override;
    HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) override;

    HRESULT get_State(SERVERSESSIONSTATE* state) override;
    HRESULT Disconnect() override;
    HRESULT Send(IOrqNetworkCommand* command) override;
    HRESULT get_Unsent(int32_t* count) override;

    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;

    // On the accept thread: takes the socket and starts the session's thread;
    // returns once the session is CONNECTED. On failure the socket stays with
    // the caller.
    HRESULT Start(CNetworkServer& owner, CServerListener& listener, plat::Socket& socket);
    // Ends the connection and waits until the thread has fired Disconnected and
    // the server its SessionDestroying (not when called on that thread).
    void Stop();

    void FinalRelease();

protected:
    void* FindInterface(const IID& iid);

private:
    void ThreadProc();
    void FireReceived(IOrqNetworkCommand* command) override;
    void FireDisconnected(HRESULT reason);

    std::recursive_mutex objectLock_;
    EventSinks sinks_;

    std::mutex stateLock_;
    std::condition_variable started_;
    bool running_ = false; // the thread runs its connection: Disconnect can stop it
    SERVERSESSIONSTATE state_ = SERVERSESSIONSTATE_INITIALIZING;
    CNetworkServer* owner_ = nullptr;     // no reference: the server outlives the thread
    CServerListener* listener_ = nullptr; // likewise
    plat::Socket socket_;
    std::thread thread_;
    std::atomic<bool> eventsDone_{false}; // Disconnected and SessionDestroying are out

    Channel channel_;
};

} // namespace orq
