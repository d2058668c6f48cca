/*
 * Runs one accepted connection on a thread of its own. Start moves the socket in and waits for
 * ThreadProc to report CONNECTED; ThreadProc then runs the channel until the connection ends,
 * fires the closing events and takes the session off the server's and the listener's lists. Send
 * and Disconnect act on the channel from other threads. Where both locks are needed, objectLock_
 * is taken before stateLock_, and new code must keep that order.
 */
#include "orqcomm/NetworkServerSession.h"

#include "orqcomm/DispatchMembers.h"
#include "orqcomm/NetworkServer.h"
#include "orqcomm/OrqErrors.h"
#include "orqcomm/ServerListener.h"
#include "platform/com/Apartment.h"

#include <array>

namespace orq {

namespace {

// Disconnect and Send are methods, so their get and put slots are null and the call slot is
// filled.
const std::array<DispMember<CNetworkServerSession>, 4> kSessionMembers{{
    {1, "State", disp::GetI4<&CNetworkServerSession::get_State>},
    {2, "Disconnect", nullptr, nullptr,
     disp::Call<CNetworkServerSession, &CNetworkServerSession::Disconnect>},
    {3, "Send", nullptr, nullptr, disp::Send<CNetworkServerSession>},
    {4, "Unsent", disp::GetI4<&CNetworkServerSession::get_Unsent>},
}};

} // namespace

CNetworkServerSession::CNetworkServerSession()
    : sinks_(*static_cast<IOrqNetworkServerSession*>(this), IOrqNetworkServerSessionEvents::kIID,
             DIID__IOrqNetworkServerSessionEvents) {}

CNetworkServerSession::~CNetworkServerSession() {
    sinks_.Clear();
}

void* CNetworkServerSession::FindInterface(const IID& iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IOrqNetworkServerSession::kIID) {
        return static_cast<IOrqNetworkServerSession*>(this);
    }
    if (iid == IID_IConnectionPointContainer) {
        return static_cast<IConnectionPointContainer*>(this);
    }
    return nullptr;
}

HRESULT CNetworkServerSession::GetIDsOfNames(std::string_view name, DISPID* id) {
    return DispatchGetId<CNetworkServerSession>(kSessionMembers, name, id);
}

HRESULT CNetworkServerSession::Invoke(DISPID id, uint16_t flags, std::span<const Variant> args,
                                      Variant* result) {
    return DispatchInvoke<CNetworkServerSession>(kSessionMembers, *this, id, flags, args, result);
}

HRESULT CNetworkServerSession::get_State(SERVERSESSIONSTATE* state) {
    if (!state) {
        return E_POINTER;
    }
    std::lock_guard object(objectLock_);
    std::lock_guard guard(stateLock_);
    *state = state_;
    return S_OK;
}

HRESULT CNetworkServerSession::Disconnect() {
    std::lock_guard object(objectLock_);
    std::lock_guard guard(stateLock_);
    // False before the thread is up and again once the channel has ended; there is nothing to stop
    // then.
    if (!running_) {
        return S_FALSE;
    }
    // Only requests the end and does not wait; ThreadProc later sets DISCONNECTED. Holding
    // stateLock_ from the running_ test to here keeps that final state from being overwritten with
    // DISCONNECTING.
    state_ = SERVERSESSIONSTATE_DISCONNECTING;
    channel_.Stop();
    return S_OK;
}

HRESULT CNetworkServerSession::Send(IOrqNetworkCommand* command) {
    if (!command) {
        return E_INVALIDARG;
    }
    std::lock_guard object(objectLock_);
    std::lock_guard guard(stateLock_);
    // Once Disconnect has set DISCONNECTING, nothing more is queued. Success here does not mean
    // delivery, as ThreadProc clears the channel when the connection ends.
    if (state_ != SERVERSESSIONSTATE_CONNECTED) {
        return ORQ_E_WRONGSTATE;
    }
    return channel_.Enqueue(command);
}

HRESULT CNetworkServerSession::get_Unsent(int32_t* count) {
    if (!count) {
        return E_INVALIDARG;
    }
    *count = channel_.Unsent();
    return S_OK;
}

HRESULT CNetworkServerSession::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
    return sinks_.Find(iid, point);
}

HRESULT CNetworkServerSession::Start(CNetworkServer& owner, CServerListener& listener, plat::Socket& socket) {
    std::lock_guard object(objectLock_);
    owner_ = &owner;
    listener_ = &listener;
    // The owner, listener and socket are set before the thread exists, because ThreadProc uses
    // them without a lock.
    socket_ = std::move(socket);
    try {
        thread_ = std::thread([this] { ThreadProc(); });
    } catch (const std::system_error&) {
        // std::thread throws when no thread can be started; the socket goes back so that the
        // caller still owns it.
        socket = std::move(socket_);
        return E_OUTOFMEMORY;
    }
    // The accept thread goes on only once this session is CONNECTED.
    std::unique_lock guard(stateLock_);
    // Tests for leaving INITIALIZING, not for CONNECTED: a very short connection may already be
    // DISCONNECTED when this thread wakes, and a wait for CONNECTED would then never end.
    started_.wait(guard, [this] { return state_ != SERVERSESSIONSTATE_INITIALIZING; });
    return S_OK;
}

void CNetworkServerSession::ThreadProc() {
    // Done before CONNECTED is reported, so the listener knows the session by the time Start
    // returns.
    listener_->AddRunningSession(this);
    {
        std::lock_guard guard(stateLock_);
        running_ = true;
        state_ = SERVERSESSIONSTATE_CONNECTED;
        started_.notify_all();
    }
    channel_.Reset();
    owner_->SessionAnnounced(this);
    const HRESULT reason = channel_.Run(socket_, *this);
    channel_.Reset(); // what is still queued is dropped unsent
    socket_.Close();
    {
        std::lock_guard guard(stateLock_);
        // Set before the events, so a sink that asks for State gets DISCONNECTED and one that
        // calls Disconnect gets S_FALSE.
        running_ = false;
        state_ = SERVERSESSIONSTATE_DISCONNECTED;
    }
    FireDisconnected(reason);
    owner_->SessionRetiring(this);
    // Must follow both events: Stop goes on to a plain join after this, and a sink call still
    // needing the stopping thread would then deadlock.
    eventsDone_ = true;
    // May release the last reference and destroy the session on this thread.
    listener_->RemoveRunningSession(this);
}

void CNetworkServerSession::Stop() {
    std::thread thread;
    {
        std::lock_guard object(objectLock_);
        // Moving the handle out lets just one caller join; a second Stop finds it empty and
        // returns. The lock is not held during the wait, since sinks on the session thread may
        // call members that take it.
        thread = std::move(thread_);
    }
    channel_.Stop();
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach(); // stopped from its own event: it ends by itself
        return;
    }
    // The session thread may be waiting for this very thread to run a sink.
    plat::com::WaitServingCalls([this] { return eventsDone_.load(); }, [] {});
    thread.join();
}

void CNetworkServerSession::FinalRelease() {
    // Still joinable only if Stop never took the handle. It must be joined or detached here,
    // because destroying a joinable std::thread terminates the process.
    std::thread thread = std::move(thread_);
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach(); // the thread's own last step released the session
    } else {
        thread.join(); // it is past its events: only its last step is left
    }
}

void CNetworkServerSession::FireReceived(IOrqNetworkCommand* command) {
    sinks_.FireCustom<IOrqNetworkServerSessionEvents>(
        [command](IOrqNetworkServerSessionEvents* s) { return s->OnReceived(command); });
    const Variant args[1] = {Variant::Dispatch(command)};
    sinks_.FireDispatch(2, args);
}

void CNetworkServerSession::FireDisconnected(HRESULT reason) {
    // The reason travels as a signed 32-bit number, so ORQ_E_CORRUPTSTREAM, 0x81000002, reaches
    // dispatch sinks as -2130706430.
    const Variant args[1] = {Variant::I4(reason)};
    sinks_.FireDispatch(1, args);
    sinks_.FireCustom<IOrqNetworkServerSessionEvents>(
        [reason](IOrqNetworkServerSessionEvents* s) { return s->OnDisconnected(reason); });
}

} // namespace orq
