#include "orqcomm/NetworkClient.h"

#include "orqcomm/DispatchMembers.h"
#include "orqcomm/OrqErrors.h"
#include "platform/com/Apartment.h"

#include <array>

namespace orq {

namespace {

const std::array<DispMember<CNetworkClient>, 7> kClientMembers{{
    {1, "RemoteHost", disp::GetText<&CNetworkClient::get_RemoteHost>,
     disp::PutText<&CNetworkClient::put_RemoteHost>},
    {2, "RemotePort", disp::GetI4<&CNetworkClient::get_RemotePort>,
     disp::PutI4<&CNetworkClient::put_RemotePort>},
    {3, "State", disp::GetI4<&CNetworkClient::get_State>},
    {4, "Connect", nullptr, nullptr, disp::Call<CNetworkClient, &CNetworkClient::Connect>},
    {5, "Disconnect", nullptr, nullptr, disp::Call<CNetworkClient, &CNetworkClient::Disconnect>},
    {6, "Send", nullptr, nullptr, disp::Send<CNetworkClient>},
    {7, "Unsent", disp::GetI4<&CNetworkClient::get_Unsent>},
}};

} // namespace

CNetworkClient::CNetworkClient()
    : sinks_(*static_cast<IOrqNetworkClient*>(this), IOrqNetworkClientEvents::kIID,
             DIID__IOrqNetworkClientEvents) {}

CNetworkClient::~CNetworkClient() {
    sinks_.Clear();
}

void* CNetworkClient::FindInterface(const IID& iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IOrqNetworkClient::kIID) {
        return static_cast<IOrqNetworkClient*>(this);
    }
    if (iid == IID_IConnectionPointContainer) {
        return static_cast<IConnectionPointContainer*>(this);
    }
    return nullptr;
}

HRESULT CNetworkClient::GetIDsOfNames(std::string_view name, DISPID* id) {
    return DispatchGetId<CNetworkClient>(kClientMembers, name, id);
}

HRESULT CNetworkClient::Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) {
    return DispatchInvoke<CNetworkClient>(kClientMembers, *this, id, flags, args, result);
}

HRESULT CNetworkClient::get_RemoteHost(Bstr* host) {
    if (!host) {
        return E_POINTER;
    }
    std::lock_guard object(objectLock_);
    std::lock_guard state(stateLock_);
    *host = host_;
    return S_OK;
}

HRESULT CNetworkClient::put_RemoteHost(const Bstr& host) {
    std::lock_guard object(objectLock_);
    std::lock_guard state(stateLock_);
    host_ = host.substr(0, host.find('\0'));
    return S_OK;
}

HRESULT CNetworkClient::get_RemotePort(int32_t* port) {
    if (!port) {
        return E_POINTER;
    }
    std::lock_guard object(objectLock_);
    std::lock_guard state(stateLock_);
    *port = port_;
    return S_OK;
}

HRESULT CNetworkClient::put_RemotePort(int32_t port) {
    if (port < 0 || port > 65535) {
        return E_INVALIDARG;
    }
    std::lock_guard object(objectLock_);
    std::lock_guard state(stateLock_);
    port_ = static_cast<uint16_t>(port);
    return S_OK;
}

HRESULT CNetworkClient::get_State(CLIENTSTATE* state) {
    if (!state) {
        return E_POINTER;
    }
    std::lock_guard object(objectLock_);
    std::lock_guard guard(stateLock_);
    *state = state_;
    return S_OK;
}

HRESULT CNetworkClient::Connect() {
    std::lock_guard object(objectLock_);
    std::lock_guard state(stateLock_);
    if (state_ != CLIENTSTATE_INITIALIZING) {
        return ORQ_E_WRONGSTATE;
    }
    try {
        // The state changes before the thread runs, as it would once the worker
        // has signalled that it started.
        state_ = CLIENTSTATE_CONNECTING;
        worker_ = std::thread([this] { Worker(); });
    } catch (const std::system_error&) {
        state_ = CLIENTSTATE_INITIALIZING;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CNetworkClient::Disconnect() {
    std::lock_guard object(objectLock_);
    std::lock_guard state(stateLock_);
    if (state_ != CLIENTSTATE_CONNECTING && state_ != CLIENTSTATE_CONNECTED) {
        return S_FALSE;
    }
    state_ = CLIENTSTATE_DISCONNECTING;
    channel_.Stop();
    return S_OK;
}

HRESULT CNetworkClient::Send(IOrqNetworkCommand* command) {
    if (!command) {
        return E_INVALIDARG;
    }
    std::lock_guard object(objectLock_);
    std::lock_guard state(stateLock_);
    if (state_ != CLIENTSTATE_CONNECTED) {
        return ORQ_E_WRONGSTATE;
    }
    return channel_.Enqueue(command);
}

HRESULT CNetworkClient::get_Unsent(int32_t* count) {
    if (!count) {
        return E_INVALIDARG;
    }
    *count = channel_.Unsent();
    return S_OK;
}

HRESULT CNetworkClient::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
    return sinks_.Find(iid, point);
}

void CNetworkClient::FinalRelease() {
    Disconnect();
    if (!worker_.joinable()) {
        return;
    }
    if (worker_.get_id() == std::this_thread::get_id()) {
        worker_.detach(); // released from its own event: the thread ends by itself
        return;
    }
    // The worker may be waiting for this very thread to run a sink call.
    plat::com::WaitServingCalls(
        [this] {
            std::lock_guard state(stateLock_);
            return workerDone_;
        },
        [] {});
    worker_.join();
}

void CNetworkClient::Worker() {
    std::string host;
    uint16_t port = 0;
    {
        std::lock_guard state(stateLock_);
        host = host_;
        port = port_;
    }
    HRESULT result = S_OK;
    plat::Socket socket;
    bool connected = false;
    if (host.empty() || port == 0) {
        result = ORQ_E_NOSERVER;
    } else if (!socket.Create(plat::SocketType::Tcp) || !ConnectSocket(socket, host, port)) {
        result = SocketErrorToHResult();
    } else {
        connected = true;
    }
    if (connected) {
        {
            std::lock_guard state(stateLock_);
            state_ = CLIENTSTATE_CONNECTED;
        }
        channel_.Reset();
        FireConnected();
        result = channel_.Run(socket, *this);
        channel_.Reset();
    }
    socket.Close();
    {
        std::lock_guard state(stateLock_);
        state_ = CLIENTSTATE_DISCONNECTED;
    }
    FireDisconnected(result);
    std::lock_guard state(stateLock_);
    workerDone_ = true;
}

void CNetworkClient::FireConnected() {
    sinks_.FireCustom<IOrqNetworkClientEvents>([](IOrqNetworkClientEvents* s) { return s->OnConnected(); });
    sinks_.FireDispatch(1);
}

void CNetworkClient::FireDisconnected(HRESULT reason) {
    const Variant args[1] = {Variant::I4(reason)};
    sinks_.FireDispatch(2, args);
    sinks_.FireCustom<IOrqNetworkClientEvents>(
        [reason](IOrqNetworkClientEvents* s) { return s->OnDisconnected(reason); });
}

void CNetworkClient::FireReceived(IOrqNetworkCommand* command) {
    sinks_.FireCustom<IOrqNetworkClientEvents>(
        [command](IOrqNetworkClientEvents* s) { return s->OnReceived(command); });
    const Variant args[1] = {Variant::Dispatch(command)};
    sinks_.FireDispatch(3, args);
}

HRESULT CreateNetworkClient(const IID& iid, void** ppv) {
    ComPtr<CNetworkClient> client = MakeObject<CNetworkClient>();
    return client->QueryInterface(iid, ppv);
}

} // namespace orq
