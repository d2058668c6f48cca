/*
 * Drives a listener from a few properties and keeps the list of live sessions. put_Active hands
 * the stored host and port to listener_, and session threads then come back through
 * SessionAnnounced and SessionRetiring, which update the list and fire the server's events. Host,
 * port and the active flag are guarded by objectLock_ and the list by sessionLock_; no method here
 * holds both at once. Initialize has to succeed before the server is handed out, and FinalRelease
 * ends the threads that call back into this object.
 */
#include "orqcomm/NetworkServer.h"

#include "orqcomm/DispatchMembers.h"
#include "orqcomm/NetworkServerSession.h"
#include "orqcomm/NetworkServerSessions.h"

#include <algorithm>
#include <array>

namespace orq {

namespace {

const std::array<DispMember<CNetworkServer>, 5> kServerMembers{{
    {1, "LocalHost", disp::GetText<&CNetworkServer::get_LocalHost>,
     disp::PutText<&CNetworkServer::put_LocalHost>},
    {2, "LocalPort", disp::GetI4<&CNetworkServer::get_LocalPort>,
     disp::PutI4<&CNetworkServer::put_LocalPort>},
    {3, "Active",
     [](CNetworkServer& s, Variant* r) {
         VARIANT_BOOL a = 0;
         HRESULT hr = s.get_Active(&a);
         *r = Variant::Fixed(VT_BOOL, static_cast<uint16_t>(a));
         return hr;
     },
     [](CNetworkServer& s, const Variant& v) {
         int32_t a = 0;
         // A number other than 0 turns the server on, so 5 and -1 both arrive as 1. A value that
         // cannot be converted never reaches put_Active.
         return Failed(ChangeTypeToI4(v, a)) ? DISP_E_TYPEMISMATCH : s.put_Active(a != 0 ? 1 : 0);
     }},
    {4, "LocalPortEffective", disp::GetI4<&CNetworkServer::get_LocalPortEffective>},
    {5, "Sessions",
     [](CNetworkServer& s, Variant* r) {
         ComPtr<IOrqNetworkServerSessions> c;
         HRESULT hr = s.get_Sessions(c.ReleaseAndGetAddressOf());
         *r = Variant::Dispatch(c.Get());
         return hr;
     }},
}};

} // namespace

CNetworkServer::CNetworkServer()
    : sinks_(*static_cast<IOrqNetworkServer*>(this), IOrqNetworkServerEvents::kIID,
             DIID__IOrqNetworkServerEvents) {}

CNetworkServer::~CNetworkServer() {
    sinks_.Clear();
}

void* CNetworkServer::FindInterface(const IID& iid) {
    // Both bases lead to IUnknown, so one of them must answer for it every time: COM callers
    // compare IUnknown pointers to tell whether two interfaces belong to the same object.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IOrqNetworkServer::kIID) {
        return static_cast<IOrqNetworkServer*>(this);
    }
    if (iid == IID_IConnectionPointContainer) {
        return static_cast<IConnectionPointContainer*>(this);
    }
    return nullptr;
}

HRESULT CNetworkServer::GetIDsOfNames(std::string_view name, DISPID* id) {
    return DispatchGetId<CNetworkServer>(kServerMembers, name, id);
}

HRESULT CNetworkServer::Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) {
    return DispatchInvoke<CNetworkServer>(kServerMembers, *this, id, flags, args, result);
}

HRESULT CNetworkServer::Initialize() {
    return listener_.Start(*this);
}

HRESULT CNetworkServer::get_LocalHost(Bstr* host) {
    if (!host) {
        return E_POINTER;
    }
    std::lock_guard object(objectLock_);
    *host = localHost_;
    return S_OK;
}

HRESULT CNetworkServer::put_LocalHost(const Bstr& host) {
    std::lock_guard object(objectLock_);
    // Keeps the text before the first embedded null; with no null in it, find returns npos and the
    // whole string is kept.
    localHost_ = host.substr(0, host.find('\0'));
    return S_OK;
}

HRESULT CNetworkServer::get_LocalPort(int32_t* port) {
    if (!port) {
        return E_POINTER;
    }
    std::lock_guard object(objectLock_);
    *port = localPort_;
    return S_OK;
}

HRESULT CNetworkServer::put_LocalPort(int32_t port) {
    // The check makes the narrowing below lossless: 65536 would otherwise be stored as 0. A new
    // port does not move a running listener, since put_Active reads it only when it activates.
    if (port < 0 || port > 65535) {
        return E_INVALIDARG;
    }
    std::lock_guard object(objectLock_);
    localPort_ = static_cast<uint16_t>(port);
    return S_OK;
}

// The caller holds objectLock_. This only ever clears the flag; setting it is left to put_Active.
void CNetworkServer::FollowListener() {
    if (active_ && listener_.IsActive() != S_OK) {
        active_ = false;
    }
}

HRESULT CNetworkServer::get_Active(VARIANT_BOOL* active) {
    if (!active) {
        return E_POINTER;
    }
    std::lock_guard object(objectLock_);
    FollowListener();
    *active = active_ ? 1 : 0; // 1, not VARIANT_TRUE
    return S_OK;
}

HRESULT CNetworkServer::put_Active(VARIANT_BOOL active) {
    std::unique_lock object(objectLock_);
    FollowListener();
    if (active != 0) {
        if (active_) {
            return S_OK;
        }
        // On failure active_ stays false and localPortEffective_ keeps its earlier value.
        if (HRESULT hr = listener_.Activate(localPort_, localHost_); Failed(hr)) {
            return hr;
        }
        active_ = true;
        // Asked of the listener, not copied from localPort_, because a TCP bind to port 0 lets the
        // system pick the number. Turning the server off does not reset it.
        localPortEffective_ = listener_.Port();
        return S_OK;
    }
    if (!active_) {
        return S_OK;
    }
    // Sessions fire their last events while we wait; their sinks may call back
    // into this object.
    object.unlock();
    const HRESULT hr = listener_.Deactivate(true);
    object.lock();
    if (Failed(hr)) {
        return hr;
    }
    // The lock was open during the wait, so another thread may have changed things; the listener's
    // own answer is taken instead of assuming false.
    active_ = listener_.IsActive() == S_OK;
    return S_OK;
}

HRESULT CNetworkServer::get_LocalPortEffective(int32_t* port) {
    if (!port) {
        return E_POINTER;
    }
    std::lock_guard object(objectLock_);
    *port = localPortEffective_;
    return S_OK;
}

HRESULT CNetworkServer::get_Sessions(IOrqNetworkServerSessions** sessions) {
    if (!sessions) {
        return E_POINTER;
    }
    // A new collection object is made per call, and Detach passes its reference to the caller. The
    // exception is turned into a result code so that it does not cross the interface.
    try {
        *sessions = MakeObject<CNetworkServerSessions>(*this).Detach();
    } catch (const std::bad_alloc&) {
        *sessions = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CNetworkServer::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
    return sinks_.Find(iid, point);
}

void CNetworkServer::SessionAnnounced(IOrqNetworkServerSession* session) {
    {
        // The session is listed before the event, so a sink that reads Sessions finds it. The lock
        // ends with this block because such a sink reaches SessionList, which takes the same
        // non-recursive mutex.
        std::lock_guard guard(sessionLock_);
        sessions_.emplace_back(session);
    }
    sinks_.FireCustom<IOrqNetworkServerEvents>(
        [session](IOrqNetworkServerEvents* s) { return s->OnSessionCreated(session); });
    const Variant args[1] = {Variant::Dispatch(session)};
    sinks_.FireDispatch(1, args);
}

void CNetworkServer::SessionRetiring(IOrqNetworkServerSession* session) {
    // The session is still listed while the sinks run; dispatch sinks come first here, the reverse
    // of SessionAnnounced.
    const Variant args[1] = {Variant::Dispatch(session)};
    sinks_.FireDispatch(2, args);
    sinks_.FireCustom<IOrqNetworkServerEvents>(
        [session](IOrqNetworkServerEvents* s) { return s->OnSessionDestroying(session); });
    // Declared before the guard so that it is destroyed after the unlock: dropping the list's
    // reference may destroy the session, which should not happen under sessionLock_.
    ComPtr<IOrqNetworkServerSession> gone;
    std::lock_guard guard(sessionLock_);
    auto it =
        std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& s) { return s.Get() == session; });
    if (it != sessions_.end()) {
        gone = std::move(*it);
        sessions_.erase(it);
    }
}

std::vector<ComPtr<IOrqNetworkServerSession>> CNetworkServer::SessionList() {
    // Returns a copy whose references keep the sessions alive after the lock is gone, even if one
    // retires meanwhile.
    std::lock_guard guard(sessionLock_);
    return sessions_;
}

void CNetworkServer::FinalRelease() {
    // Ending sessions still call SessionRetiring on this object, so they are waited for before the
    // accept thread and the list go.
    listener_.Deactivate(true);
    listener_.Shutdown();
    std::vector<ComPtr<IOrqNetworkServerSession>> gone;
    std::lock_guard guard(sessionLock_);
    gone.swap(sessions_);
}

HRESULT CreateNetworkServer(const IID& iid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    ComPtr<CNetworkServer> server = MakeObject<CNetworkServer>();
    // On failure the local pointer drops the only reference and *ppv stays null. On success
    // QueryInterface adds the caller's own reference.
    if (HRESULT hr = server->Initialize(); Failed(hr)) {
        return hr;
    }
    return server->QueryInterface(iid, ppv);
}

} // namespace orq
