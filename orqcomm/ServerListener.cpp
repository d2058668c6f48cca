/*
 * Runs one thread that both accepts connections and carries out requests to open or close the
 * listening socket, so that socket needs no lock. Activate and Deactivate store a request under
 * stateLock_, wake the thread through an eventfd and wait on a condition variable for its answer.
 * requestLock_ admits one caller at a time and is taken before stateLock_. Start comes before the
 * first request, and Shutdown joins the thread. Sessions sit in a separate list under
 * runningLock_, which is never held together with the other two.
 */
#include "orqcomm/ServerListener.h"

#include "orqcomm/Channel.h"
#include "orqcomm/NetworkServer.h"
#include "orqcomm/NetworkServerSession.h"
#include "platform/net/SocketError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orq {

namespace {

// The socket error as an HRESULT; a failure without an error number is E_FAIL.
HRESULT ListenFailure() {
    const HRESULT hr = SocketErrorToHResult();
    return hr == S_OK ? E_FAIL : hr;
}

} // namespace

CServerListener::~CServerListener() {
    // The thread must be joined before the members it uses go away; destroying a joinable
    // std::thread would also end the process.
    Shutdown();
}

HRESULT CServerListener::Start(CNetworkServer& owner) {
    owner_ = &owner;
    // Created before the thread, whose first poll already waits on it.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        return E_OUTOFMEMORY;
    }
    try {
        thread_ = std::thread([this] { AcceptThread(); });
    } catch (const std::system_error&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CServerListener::Shutdown() {
    // A second call finds no joinable thread and wakeFd_ at -1, so it does nothing.
    if (thread_.joinable()) {
        {
            std::lock_guard guard(stateLock_);
            stop_ = true;
        }
        Wake();
        thread_.join();
    }
    // Closed only after the join, because the accept thread polls and reads this descriptor until
    // it ends.
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
    }
}

void CServerListener::Wake() {
    // An eventfd takes exactly eight bytes and adds them to its counter. Several wakes before one
    // read merge into a single wake-up, which is enough because the thread looks at request_ and
    // stop_ rather than at the number.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

HRESULT CServerListener::PostRequest(Request request) {
    std::unique_lock guard(stateLock_);
    request_ = request;
    requestDone_ = false;
    Wake();
    // The accept thread never calls into the host, so a plain wait is safe here.
    stateChanged_.wait(guard, [this] { return requestDone_ || stop_; });
    // stop_ without requestDone_ means the thread ended before answering.
    return requestDone_ ? requestResult_ : E_UNEXPECTED;
}

HRESULT CServerListener::Activate(uint16_t port, const std::string& host) {
    std::lock_guard request(requestLock_);
    if (!thread_.joinable()) {
        return E_UNEXPECTED;
    }
    {
        std::lock_guard guard(stateLock_);
        port_ = port;
        host_ = host;
    }
    const HRESULT hr = PostRequest(Request::Activate);
    // The thread answers S_FALSE when it was already listening; callers get S_OK for that too.
    return Failed(hr) ? hr : S_OK;
}

HRESULT CServerListener::Deactivate(bool stopSessions) {
    {
        std::lock_guard request(requestLock_);
        bool threadEnded = !thread_.joinable();
        {
            std::lock_guard guard(stateLock_);
            // stop_ is also set when the accept thread ends by itself, while thread_ is still
            // joinable. PostRequest would then give E_UNEXPECTED and the return below would skip
            // the sessions.
            threadEnded = threadEnded || stop_;
        }
        // Without an accept thread nothing listens; the sessions still end below.
        if (!threadEnded) {
            if (HRESULT hr = PostRequest(Request::Deactivate); Failed(hr)) {
                return hr;
            }
        }
    }
    if (stopSessions) {
        std::vector<ComPtr<CNetworkServerSession>> sessions;
        {
            std::lock_guard guard(runningLock_);
            // Stop is called on a copy, without runningLock_: it waits for the session's thread,
            // and RemoveRunningSession needs that lock.
            sessions = running_;
        }
        for (const auto& session : sessions) {
            session->Stop();
        }
    }
    return S_OK;
}

HRESULT CServerListener::IsActive() {
    std::lock_guard request(requestLock_);
    std::lock_guard guard(stateLock_);
    return listening_ ? S_OK : S_FALSE;
}

uint16_t CServerListener::Port() {
    std::lock_guard request(requestLock_);
    std::lock_guard guard(stateLock_);
    return port_;
}

void CServerListener::AddRunningSession(CNetworkServerSession* session) {
    std::lock_guard guard(runningLock_);
    running_.emplace_back(session);
}

void CServerListener::RemoveRunningSession(CNetworkServerSession* session) {
    ComPtr<CNetworkServerSession> gone; // released outside the lock: it may be the last reference
    // Declared after gone, so the lock is released first when both leave scope.
    std::lock_guard guard(runningLock_);
    auto it =
        std::find_if(running_.begin(), running_.end(), [&](const auto& s) { return s.Get() == session; });
    if (it != running_.end()) {
        gone = std::move(*it);
        running_.erase(it);
    }
}

HRESULT CServerListener::OpenListeningSocket() {
    std::string host;
    uint16_t port = 0;
    {
        std::lock_guard guard(stateLock_);
        host = host_;
        port = port_;
    }
    plat::Socket socket;
    if (!socket.Create(plat::SocketType::Tcp)) {
        return ListenFailure();
    }
    plat::SockAddrV4 local = plat::SockAddrV4::Any(port);
    if (!host.empty()) {
        const std::optional<plat::SockAddrV4> address = ResolveHostV4(host, port);
        if (!address) {
            return ListenFailure();
        }
        local = *address;
    }
    plat::SockAddrV4 bound;
    // Accept must not block: a peer can vanish between poll and accept, and a blocked thread would
    // answer no request.
    if (!socket.Bind(local) || !socket.Listen(SOMAXCONN) || !socket.LocalAddress(bound) ||
        !socket.SetNonBlocking(true)) {
        return ListenFailure();
    }
    // Taken over only once every step has succeeded, so a failed activation leaves listenSocket_
    // invalid and the thread polling wakeFd_ alone.
    listenSocket_ = std::move(socket);
    std::lock_guard guard(stateLock_);
    // Replaces the requested port with the bound one, which matters when 0 was asked for.
    port_ = bound.port;
    return S_OK;
}

void CServerListener::CloseListeningSocket() {
    listenSocket_.Close();
    std::lock_guard guard(stateLock_);
    listening_ = false;
}

void CServerListener::AcceptOne() {
    // Takes one connection per pass. Others still queued make the next poll return at once, so
    // requests are looked at between accepts.
    plat::Socket accepted = listenSocket_.Accept();
    if (!accepted.IsValid()) {
        return; // the peer gave up before we got to it, or nothing was pending
    }
    auto session = MakeObject<CNetworkServerSession>();
    // On failure the socket is still ours and closes here; no event was fired.
    session->Start(*owner_, *this, accepted);
}

void CServerListener::AcceptThread() {
    for (;;) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {listenSocket_.Fd(), POLLIN, 0}};
        // Without a listening socket only the first entry is polled.
        const nfds_t count = listenSocket_.IsValid() ? 2 : 1;
        if (poll(fds, count, -1) < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t n = 0;
            // Resets the counter, or poll would return at once forever. Reading before looking at
            // request_ loses nothing: a request posted in between leaves the counter set for the
            // next poll.
            [[maybe_unused]] ssize_t r = read(wakeFd_, &n, sizeof n);
        }
        Request request = Request::None;
        {
            std::lock_guard guard(stateLock_);
            if (stop_) {
                break;
            }
            request = std::exchange(request_, Request::None);
        }
        if (request != Request::None) {
            HRESULT result = S_FALSE; // nothing to do: already in the asked state
            const bool listening = listenSocket_.IsValid();
            if (request == Request::Activate && !listening) {
                result = OpenListeningSocket();
            } else if (request == Request::Deactivate && listening) {
                CloseListeningSocket();
                result = S_OK;
            }
            std::lock_guard guard(stateLock_);
            listening_ = listenSocket_.IsValid();
            requestResult_ = result;
            requestDone_ = true;
            stateChanged_.notify_all();
            continue; // poll again: the listening socket may have changed
        }
        if (count == 2) {
            if (fds[1].revents & (POLLERR | POLLNVAL)) {
                // The listening socket failed: it closes and the server no longer
                // reports itself as listening.
                CloseListeningSocket();
            } else if (fds[1].revents & POLLIN) {
                AcceptOne();
            }
        }
    }
    // Called before the lock below because it takes stateLock_ itself.
    CloseListeningSocket();
    std::lock_guard guard(stateLock_);
    stop_ = true; // later requests fail at once instead of waiting for nobody
    stateChanged_.notify_all();
}

} // namespace orq
