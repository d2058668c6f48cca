#pragma once

#include "orqcomm/Channel.h"
#include "orqcomm/EventSinks.h"

#include <memory>
#include <mutex>
#include <thread>

namespace orq {

// The client end: one TCP connection to a server, commands both ways, events
// for connected, disconnected and received. One worker thread per connection;
// one object serves one connection.
//
// The worker shares the connection's state (ClientSession) with the object
// rather than pointing at the object: a sink may release the object from
// inside one of its events, and the worker must still return from that event
// and end by itself afterwards. Lock order: object lock, then the session's
// state lock, then the channel's send lock; the worker takes only the last two
// and holds none while it fires events.
class CNetworkClient : public IOrqNetworkClient, public IConnectionPointContainer {
public:
    // A TCP connect that gets no answer gives up after this long.
    static constexpr uint32_t kConnectTimeoutMs = 12000;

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
    // which fires Disconnected(S_OK) meanwhile. Released from inside one of
    // its own events, it does not wait (the event has to return first): the
    // worker ends by itself and fires Disconnected(S_OK) then.
    void FinalRelease();

protected:
    void* FindInterface(const IID& iid);

private:
    std::recursive_mutex objectLock_;
    std::shared_ptr<class ClientSession> session_;
    std::thread worker_;
};

HRESULT CreateNetworkClient(const IID& iid, void** ppv);

} // namespace orq
