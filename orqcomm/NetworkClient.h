#pragma once

#include "orqcomm/Channel.h"
#include "orqcomm/EventSinks.h"

#include <mutex>
#include <thread>

namespace orq {

// The client end: one TCP connection to a server, commands both ways, events
// for connected, disconnected and received. One worker thread per connection;
// one object serves one connection.
class CNetworkClient : public IOrqNetworkClient, public IConnectionPointContainer, private Channel::Owner {
public:
    CNetworkClient();
    ~CNetworkClient() override;

    HRESULT QueryInterface(const IID& iid, void** ppv) override = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;

    HRESULT GetIDsOfNames(std::string_view name, DISPID* id) override;
    HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) override;

    HRESULT get_RemoteHost(Bstr* host) override;
    HRESULT put_RemoteHost(const Bstr& host) override;
    HRESULT get_RemotePort(int32_t* port) override;
    HRESULT put_RemotePort(int32_t port) override;
    HRESULT get_State(CLIENTSTATE* state) override;
    HRESULT Connect() override;
    HRESULT Disconnect() override;
    HRESULT Send(IOrqNetworkCommand* command) override;
    HRESULT get_Unsent(int32_t* count) override;

    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;

    // The last release ends a running connection and waits for the worker,
    // which fires Disconnected(S_OK) meanwhile.
    void FinalRelease();

protected:
    void* FindInterface(const IID& iid);

private:
    void Worker();
    void FireReceived(IOrqNetworkCommand* command) override;
    void FireConnected();
    void FireDisconnected(HRESULT reason);

    std::recursive_mutex objectLock_;
    EventSinks sinks_;

    std::mutex stateLock_;
    Bstr host_;
    uint16_t port_ = 0;
    CLIENTSTATE state_ = CLIENTSTATE_INITIALIZING;
    std::thread worker_;
    bool workerDone_ = false;

    Channel channel_;
};

HRESULT CreateNetworkClient(const IID& iid, void** ppv);

} // namespace orq
