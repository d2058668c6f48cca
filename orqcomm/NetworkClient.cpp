/*
 * Runs one outgoing TCP connection on a worker thread and reports its course to event sinks.
 * Connect starts the worker, which copies host and port, opens the socket, lets the channel carry
 * commands until the connection ends, and then reports the end with its result. The object and the
 * worker share a session whose stateLock guards host, port, state and the done flag. Host and port
 * have to be set before Connect, and a session that has ended cannot be started again.
 */
#include "orqcomm/NetworkClient.h"

#include "orqcomm/DispatchMembers.h"
#include "orqcomm/OrqErrors.h"
#include "platform/com/Apartment.h"

#include <array>
#include <optional>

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

// The state of one connection, shared by the object and its worker.
class ClientSession final : private Channel::Owner {
public:
    explicit ClientSession(IUnknown& owner)
        : sinks(owner, IOrqNetworkClientEvents::kIID, DIID__IOrqNetworkClientEvents) {}
    // Runs on whichever thread drops the last reference to the session, which can be a detached
    // worker that has outlived the object.
    ~ClientSession() { sinks.Clear(); }

    // The worker's body.
    void Run();

    EventSinks sinks;
    std::mutex stateLock;
    Bstr host;
    uint16_t port = 0;
    CLIENTSTATE state = CLIENTSTATE_INITIALIZING;
    bool workerDone = false;
    Channel channel;

private:
    HRESULT Open(plat::Socket& socket, const std::string& hostName, uint16_t hostPort);
    void FireReceived(IOrqNetworkCommand* command) override;
    void FireConnected();
    void FireDisconnected(HRESULT reason);
};

// Runs on the worker, so a missing host or a port of 0 does not fail Connect: it arrives as the
// reason of the Disconnected event.
HRESULT ClientSession::Open(plat::Socket& socket, const std::string& hostName, uint16_t hostPort) {
    if (hostName.empty() || hostPort == 0) {
        return ORQ_E_NOSERVER;
    }
    const std::optional<plat::SockAddrV4> address = ResolveHostV4(hostName, hostPort);
    if (!address || !socket.Create(plat::SocketType::Tcp)) {
        return SocketErrorToHResult();
    }
    // A silent host would hold the worker (and a caller waiting for it) for
    // the system's connect time-out: wait a bounded time, and stop at once
    // when Disconnect or the release asks.
    return channel.Connect(socket, *address, CNetworkClient::kConnectTimeoutMs);
}

void ClientSession::Run() {
    std::string hostName;
    uint16_t hostPort = 0;
    {
        // Copies the settings so that name lookup and connecting, which can block, run without the
        // lock. A host or port put after this point is stored but does not affect this connection.
        std::lock_guard guard(stateLock);
        hostName = host;
        hostPort = port;
    }
    plat::Socket socket;
    HRESULT result = Open(socket, hostName, hostPort);
    // S_FALSE counts as a success code, so it has to be tested before Succeeded; otherwise a
    // cancelled attempt would be announced as connected.
    if (result == S_FALSE) {
        result = S_OK; // ended by Disconnect before the connection stood
    } else if (Succeeded(result)) {
        {
            std::lock_guard guard(stateLock);
            state = CLIENTSTATE_CONNECTED;
        }
        channel.Reset();
        FireConnected();
        result = channel.Run(socket, *this);
        channel.Reset();
    }
    socket.Close();
    {
        std::lock_guard guard(stateLock);
        state = CLIENTSTATE_DISCONNECTED;
    }
    // Fires on every path, so a sink can get Disconnected without an earlier Connected, for
    // example when the host cannot be resolved.
    FireDisconnected(result);
    // The flag comes last because state already reads DISCONNECTED during the event. Setting it
    // earlier would let FinalRelease go on to a plain join while a sink call may still need the
    // releasing thread.
    std::lock_guard guard(stateLock);
    workerDone = true;
}

void ClientSession::FireConnected() {
    sinks.FireCustom<IOrqNetworkClientEvents>([](IOrqNetworkClientEvents* s) { return s->OnConnected(); });
    sinks.FireDispatch(1);
}

// Dispatch sinks hear of the end before custom sinks, the reverse of the order used for Connected
// and Received.
void ClientSession::FireDisconnected(HRESULT reason) {
    const Variant args[1] = {Variant::I4(reason)};
    sinks.FireDispatch(2, args);
    sinks.FireCustom<IOrqNetworkClientEvents>(
        [reason](IOrqNetworkClientEvents* s) { return s->OnDisconnected(reason); });
}

// Every sink gets the same command object, so a change made by one sink is seen by those called
// after it.
void ClientSession::FireReceived(IOrqNetworkCommand* command) {
    sinks.FireCustom<IOrqNetworkClientEvents>(
        [command](IOrqNetworkClientEvents* s) { return s->OnReceived(command); });
    const Variant args[1] = {Variant::Dispatch(command)};
    sinks.FireDispatch(3, args);
}

CNetworkClient::CNetworkClient()
    : session_(std::make_shared<ClientSession>(*static_cast<IOrqNetworkClient*>(this))) {}

// FinalRelease has joined or detached the worker by now; destroying a joinable std::thread would
// end the process.
CNetworkClient::~CNetworkClient() = default;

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
    std::lock_guard state(session_->stateLock);
    *host = session_->host;
    return S_OK;
}

HRESULT CNetworkClient::put_RemoteHost(const Bstr& host) {
    std::lock_guard object(objectLock_);
    std::lock_guard state(session_->stateLock);
    // Cuts at the first embedded null, so "ab\0cd" is stored as "ab"; without one, find gives npos
    // and the whole text is kept.
    session_->host = host.substr(0, host.find('\0'));
    return S_OK;
}

HRESULT CNetworkClient::get_RemotePort(int32_t* port) {
    if (!port) {
        return E_POINTER;
    }
    std::lock_guard object(objectLock_);
    std::lock_guard state(session_->stateLock);
    *port = session_->port;
    return S_OK;
}

HRESULT CNetworkClient::put_RemotePort(int32_t port) {
    // Checked before the cast, which would turn 65536 into 0. Port 0 itself is accepted here and
    // refused by Open.
    if (port < 0 || port > 65535) {
        return E_INVALIDARG;
    }
    std::lock_guard object(objectLock_);
    std::lock_guard state(session_->stateLock);
    session_->port = static_cast<uint16_t>(port);
    return S_OK;
}

HRESULT CNetworkClient::get_State(CLIENTSTATE* state) {
    if (!state) {
        return E_POINTER;
    }
    std::lock_guard object(objectLock_);
    std::lock_guard guard(session_->stateLock);
    *state = session_->state;
    return S_OK;
}

HRESULT CNetworkClient::Connect() {
    std::lock_guard object(objectLock_);
    std::lock_guard state(session_->stateLock);
    if (session_->state != CLIENTSTATE_INITIALIZING) {
        return ORQ_E_WRONGSTATE;
    }
    try {
        // The state changes before the thread runs, as it would once the worker
        // has signalled that it started.
        session_->state = CLIENTSTATE_CONNECTING;
        // The worker holds its own reference to the session. It blocks on stateLock in Run until
        // Connect returns, so worker_ is assigned before any event can fire.
        worker_ = std::thread([session = session_] { session->Run(); });
    } catch (const std::system_error&) {
        // No thread was started, so going back to INITIALIZING lets the caller try Connect again.
        session_->state = CLIENTSTATE_INITIALIZING;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Asks for the end without waiting for it: the worker sets DISCONNECTED later. Gives S_FALSE when
// nothing is running or the end was already asked for.
HRESULT CNetworkClient::Disconnect() {
    std::lock_guard object(objectLock_);
    std::lock_guard state(session_->stateLock);
    if (session_->state != CLIENTSTATE_CONNECTING && session_->state != CLIENTSTATE_CONNECTED) {
        return S_FALSE;
    }
    session_->state = CLIENTSTATE_DISCONNECTING;
    session_->channel.Stop();
    return S_OK;
}

HRESULT CNetworkClient::Send(IOrqNetworkCommand* command) {
    if (!command) {
        return E_INVALIDARG;
    }
    std::lock_guard object(objectLock_);
    // Held across the check and the enqueue so that the state cannot change between them.
    std::lock_guard state(session_->stateLock);
    if (session_->state != CLIENTSTATE_CONNECTED) {
        return ORQ_E_WRONGSTATE;
    }
    return session_->channel.Enqueue(command);
}

HRESULT CNetworkClient::get_Unsent(int32_t* count) {
    if (!count) {
        return E_INVALIDARG;
    }
    *count = session_->channel.Unsent();
    return S_OK;
}

HRESULT CNetworkClient::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
    return session_->sinks.Find(iid, point);
}

void CNetworkClient::FinalRelease() {
    Disconnect();
    if (!worker_.joinable()) {
        return;
    }
    if (worker_.get_id() == std::this_thread::get_id() || session_->sinks.InEventOnThisThread()) {
        // Released from inside its own event: the worker is in (or waits for)
        // this very call. It keeps the session and ends by itself.
        worker_.detach();
        return;
    }
    // The worker may be waiting for this very thread to run a sink call.
    const std::shared_ptr<ClientSession> session = session_;
    plat::com::WaitServingCalls(
        [&session] {
            std::lock_guard state(session->stateLock);
            return session->workerDone;
        },
        [] {});
    // The flag is set at the end of Run, so little but the thread's exit is left to wait for.
    worker_.join();
}

HRESULT CreateNetworkClient(const IID& iid, void** ppv) {
    ComPtr<CNetworkClient> client = MakeObject<CNetworkClient>();
    return client->QueryInterface(iid, ppv);
}

} // namespace orq
