/*
 * Wraps one IPv4 socket descriptor and gives its calls Winsock-style results: a bool or a byte
 * count, with the reason for a failure in the last socket error. The object owns the descriptor,
 * and closing it also drops its SocketNotifier watch. Sends, receives and connects tell the
 * notifier when to arm a notification again, so they must pass through the outcome helpers or
 * Connect. Connecting with a time limit combines non-blocking mode, a poll for writability and a
 * check of the pending error.
 */
#include "platform/net/Socket.h"

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/Poll.h"
#include "platform/net/SocketError.h"
#include "platform/net/SocketNotifier.h"

namespace plat {

namespace {

// Socket calls take int lengths on the product's platform; larger requests are
// served partly, as a short send or receive.
std::size_t CapLength(std::size_t length) {
    // The cap also guarantees that the byte count fits the int the callers return.
    return length > static_cast<std::size_t>(INT_MAX) ? static_cast<std::size_t>(INT_MAX) : length;
}

bool NotASocket() {
    WsaSetLastError(WSAENOTSOCK);
    return false;
}

int FailFromErrno() {
    WsaSetLastErrorFromErrno();
    return kSocketError;
}

// The last error after a call that returns 0 on success and sets errno otherwise.
bool Completed(int rc) {
    if (rc != 0) {
        WsaSetLastErrorFromErrno();
        return false;
    }
    WsaSetLastError(0);
    return true;
}

template <typename T> bool SetOption(int fd, int level, int name, const T& value) {
    if (fd < 0) {
        return NotASocket();
    }
    return Completed(::setsockopt(fd, level, name, &value, sizeof(value)));
}

bool SetIntOption(int fd, int level, int name, int value) {
    return SetOption(fd, level, name, value);
}

int GetIntOption(int fd, int level, int name) {
    if (fd < 0) {
        NotASocket();
        return kSocketError;
    }
    int value = 0;
    socklen_t length = sizeof(value);
    if (::getsockopt(fd, level, name, &value, &length) != 0) {
        return FailFromErrno();
    }
    return value;
}

// If the flags cannot be read, the descriptor counts as blocking.
bool FdIsNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

// What a send call returns, given what the system call gave; a full buffer arms the
// write notification again.
int SendOutcome(int fd, ssize_t n) {
    if (n < 0) {
        // errno is copied first, so the notifier call cannot change which error is reported.
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            SocketNotifier::Reenable(fd, FD_WRITE);
        }
        WsaSetLastError(WsaFromErrno(error));
        return kSocketError;
    }
    WsaSetLastError(0);
    return static_cast<int>(n);
}

int ReceiveOutcome(int fd, ssize_t n, bool reenable = true) {
    const int error = n < 0 ? errno : 0;
    // Every receive re-enables the read notification, whatever it returned
    // (RecvQuietly leaves that to its caller).
    if (reenable) {
        SocketNotifier::Reenable(fd, FD_READ);
    }
    if (n < 0) {
        // On a blocking descriptor EAGAIN can only come from an expired receive time-out, so it is
        // reported as such; a non-blocking one gets the ordinary translation.
        if ((error == EAGAIN || error == EWOULDBLOCK) && !FdIsNonBlocking(fd)) {
            WsaSetLastError(WSAETIMEDOUT); // SO_RCVTIMEO ran out
        } else {
            WsaSetLastError(WsaFromErrno(error));
        }
        return kSocketError;
    }
    WsaSetLastError(0);
    return static_cast<int>(n);
}

// getsockname or getpeername into out.
bool QueryAddress(int fd, int (*query)(int, sockaddr*, socklen_t*), SockAddrV4& out) {
    if (fd < 0) {
        return NotASocket();
    }
    sockaddr_in sa{};
    socklen_t length = sizeof(sa);
    // On failure out keeps its previous value.
    if (!Completed(query(fd, reinterpret_cast<sockaddr*>(&sa), &length))) {
        return false;
    }
    out = SockAddrV4::FromSockaddr(sa);
    return true;
}

} // namespace

Socket::~Socket() {
    Close();
}

Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this check a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// A descriptor already held is closed first, so the object can be reused. SOCK_CLOEXEC keeps the
// new one from leaking into programs started with exec.
bool Socket::Create(SocketType type) {
    Close();
    const int kind = type == SocketType::Tcp ? SOCK_STREAM : SOCK_DGRAM;
    const int protocol = type == SocketType::Tcp ? IPPROTO_TCP : IPPROTO_UDP;
    fd_ = ::socket(AF_INET, kind | SOCK_CLOEXEC, protocol);
    if (fd_ < 0) {
        WsaSetLastErrorFromErrno();
        return false;
    }
    WsaSetLastError(0);
    return true;
}

// Failure shows as an invalid Socket, with the reason in the last error.
Socket Socket::CreateTcp() {
    Socket s;
    s.Create(SocketType::Tcp);
    return s;
}

Socket Socket::CreateUdp() {
    Socket s;
    s.Create(SocketType::Udp);
    return s;
}

void Socket::Adopt(int fd) noexcept {
    // Adopting the descriptor already held must do nothing, since Close would destroy it.
    if (fd == fd_) {
        return;
    }
    Close();
    fd_ = fd;
}

// Ownership passes to the caller. Unlike Close, this neither closes the descriptor nor calls
// SocketNotifier::Unwatch.
int Socket::Release() noexcept {
    return std::exchange(fd_, -1);
}

void Socket::Close() noexcept {
    if (fd_ < 0) {
        return;
    }
    // The descriptor number can be handed out again at once; a watch left on it
    // would report for a stranger.
    SocketNotifier::Unwatch(fd_);
    // Not retried on EINTR: on Linux the descriptor is gone either way.
    ::close(fd_);
    fd_ = -1;
}

bool Socket::Bind(const SockAddrV4& local) {
    if (fd_ < 0) {
        return NotASocket();
    }
    const sockaddr_in sa = local.ToSockaddr();
    return Completed(::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)));
}

bool Socket::Listen(int backlog) {
    if (fd_ < 0) {
        return NotASocket();
    }
    return Completed(::listen(fd_, backlog));
}

Socket Socket::Accept(SockAddrV4* peer) {
    if (fd_ < 0) {
        NotASocket();
        return Socket();
    }
    sockaddr_in sa{};
    socklen_t length = sizeof(sa);
    int fd;
    do {
        // The accepted socket does not inherit O_NONBLOCK on Linux, so it starts out blocking
        // whatever the listener's mode.
        fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        WsaSetLastErrorFromErrno();
        return Socket();
    }
    if (peer != nullptr) {
        *peer = SockAddrV4::FromSockaddr(sa);
    }
    WsaSetLastError(0);
    return Socket(fd);
}

// True means connected. On a non-blocking socket false may just mean that the connect is under
// way, so callers must look at the last error before giving up.
bool Socket::Connect(const SockAddrV4& remote) {
    if (fd_ < 0) {
        return NotASocket();
    }
    const sockaddr_in sa = remote.ToSockaddr();
    const int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa));
    // Saved at once, because the notifier call and the fcntl below may change errno.
    const int error = rc == 0 ? 0 : errno;
    if (rc == 0 || error == EINPROGRESS || error == EINTR) {
        // Under way or done: a watched socket now waits for its connect outcome.
        SocketNotifier::Reenable(fd_, FD_CONNECT);
    }
    if (rc == 0) {
        WsaSetLastError(0);
        return true;
    }
    if (error == EINTR) {
        // The connect goes on in the background; a blocking caller still wants
        // the outcome, a non-blocking one hears "would block".
        if (FdIsNonBlocking(fd_)) {
            WsaSetLastError(WSAEWOULDBLOCK);
            return false;
        }
        return WaitConnected(kWaitForever);
    }
    WsaSetLastError(WsaFromErrno(error));
    return false;
}

bool Socket::ConnectNonBlocking(const SockAddrV4& remote) {
    if (!SetNonBlocking(true)) {
        return false;
    }
    return Connect(remote);
}

bool Socket::WaitConnected(std::uint32_t timeoutMs) {
    if (fd_ < 0) {
        return NotASocket();
    }
    // A connect in progress makes the socket writable when it ends, whether it succeeded or
    // failed, so readiness alone proves nothing and the pending error is checked next.
    const PollResult result = WaitWritable(fd_, timeoutMs);
    if (result != PollResult::Ready) {
        return false; // WSAETIMEDOUT or the poll error is already set
    }
    // Reading SO_ERROR also clears it, so the cause of a failed connect is delivered once.
    const int error = PendingError();
    if (error != 0) {
        WsaSetLastError(error);
        return false;
    }
    sockaddr_in sa{};
    socklen_t length = sizeof(sa);
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        // Writable but not connected: the connect was never started or failed
        // without a pending error.
        WsaSetLastErrorFromErrno();
        return false;
    }
    WsaSetLastError(0);
    return true;
}

// Borrows non-blocking mode for the attempt and puts blocking mode back afterwards if that was the
// state before. A time-out does not close the descriptor or cancel the attempt; that is left to
// the caller.
bool Socket::ConnectWithTimeout(const SockAddrV4& remote, std::uint32_t timeoutMs) {
    if (fd_ < 0) {
        return NotASocket();
    }
    const bool wasNonBlocking = IsNonBlocking();
    bool connected = ConnectNonBlocking(remote);
    // Other errors are final; only a connect that is still under way is worth waiting for.
    if (!connected && WsaGetLastError() == WSAEWOULDBLOCK) {
        connected = WaitConnected(timeoutMs);
    }
    // Restoring the mode overwrites the last error, so it is saved here and set again at the end.
    const int error = WsaGetLastError();
    if (!wasNonBlocking) {
        SetNonBlocking(false);
    }
    WsaSetLastError(connected ? 0 : error);
    return connected;
}

// May send less than asked, so callers must check the count and send the rest themselves.
int Socket::Send(const void* data, std::size_t length) {
    if (fd_ < 0) {
        NotASocket();
        return kSocketError;
    }
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the process by default.
        n = ::send(fd_, data, CapLength(length), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return SendOutcome(fd_, n);
}

int Socket::Recv(void* data, std::size_t length) {
    return Receive(data, length, true);
}

// Leaves the read notification unarmed, so the caller has to arm it when it has finished reading.
int Socket::RecvQuietly(void* data, std::size_t length) {
    return Receive(data, length, false);
}

// Shared by Recv and RecvQuietly. A result of 0 on a stream means the peer has finished sending,
// or that length was 0.
int Socket::Receive(void* data, std::size_t length, bool reenable) {
    if (fd_ < 0) {
        NotASocket();
        return kSocketError;
    }
    ssize_t n;
    do {
        // EINTR is returned only when nothing was transferred, so repeating the call loses no
        // data.
        n = ::recv(fd_, data, CapLength(length), 0);
    } while (n < 0 && errno == EINTR);
    return ReceiveOutcome(fd_, n, reenable);
}

int Socket::SendTo(const void* data, std::size_t length, const SockAddrV4& to) {
    if (fd_ < 0) {
        NotASocket();
        return kSocketError;
    }
    const sockaddr_in sa = to.ToSockaddr();
    ssize_t n;
    do {
        n = ::sendto(fd_, data, CapLength(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa),
                     sizeof(sa));
    } while (n < 0 && errno == EINTR);
    return SendOutcome(fd_, n);
}

int Socket::RecvFrom(void* data, std::size_t length, SockAddrV4* from) {
    if (fd_ < 0) {
        NotASocket();
        return kSocketError;
    }
    sockaddr_in sa{};
    socklen_t saLength = sizeof(sa);
    ssize_t n;
    do {
        n = ::recvfrom(fd_, data, CapLength(length), 0, reinterpret_cast<sockaddr*>(&sa), &saLength);
    } while (n < 0 && errno == EINTR);
    const int result = ReceiveOutcome(fd_, n);
    // The sender's address is written only after a successful receive.
    if (result >= 0 && from != nullptr) {
        *from = SockAddrV4::FromSockaddr(sa);
    }
    return result;
}

// Gathers several buffers into one send, which keeps them together as a single datagram on UDP.
// Without a destination the socket must already be connected.
int Socket::SendMsg(std::span<const ConstBuffer> buffers, const SockAddrV4* to) {
    if (fd_ < 0) {
        NotASocket();
        return kSocketError;
    }
    std::vector<iovec> iov;
    iov.reserve(buffers.size());
    std::size_t total = 0;
    for (const ConstBuffer& buffer : buffers) {
        // Comparing with the room left avoids overflow, as total never passes INT_MAX. With
        // 2147483000 bytes counted, 647 remain and a buffer of 648 is refused. Send shortens an
        // oversized request; here nothing is sent.
        if (buffer.length > static_cast<std::size_t>(INT_MAX) - total) {
            WsaSetLastError(WSAEMSGSIZE);
            return kSocketError;
        }
        total += buffer.length;
        // iovec has no const form; sendmsg only reads through the pointer.
        iov.push_back(iovec{const_cast<void*>(buffer.data), buffer.length});
    }
    // Declared outside the branch because msg keeps a pointer to it until sendmsg is done.
    sockaddr_in sa{};
    msghdr msg{};
    if (to != nullptr) {
        sa = to->ToSockaddr();
        msg.msg_name = &sa;
        msg.msg_namelen = sizeof(sa);
    }
    msg.msg_iov = iov.data();
    msg.msg_iovlen = iov.size();
    ssize_t n;
    do {
        n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return SendOutcome(fd_, n);
}

bool Socket::Shutdown(ShutdownHow how) {
    if (fd_ < 0) {
        return NotASocket();
    }
    const int mode = how == ShutdownHow::Receive ? SHUT_RD : how == ShutdownHow::Send ? SHUT_WR : SHUT_RDWR;
    return Completed(::shutdown(fd_, mode));
}

bool Socket::SetNonBlocking(bool nonBlocking) {
    if (fd_ < 0) {
        return NotASocket();
    }
    // The current flags are read first so that changing O_NONBLOCK leaves the others as they are.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0) {
        WsaSetLastErrorFromErrno();
        return false;
    }
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && ::fcntl(fd_, F_SETFL, wanted) != 0) {
        WsaSetLastErrorFromErrno();
        return false;
    }
    WsaSetLastError(0);
    return true;
}

bool Socket::IsNonBlocking() const {
    return fd_ >= 0 && FdIsNonBlocking(fd_);
}

bool Socket::SetKeepAlive(bool on) {
    return SetIntOption(fd_, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0);
}

// Turns lingering off: close returns at once and the system goes on delivering unsent data in the
// background.
bool Socket::SetDontLinger() {
    const linger value{0, 0};
    return SetOption(fd_, SOL_SOCKET, SO_LINGER, value);
}

// Makes close wait up to this many seconds for unsent data. With 0 seconds a TCP connection is
// reset and unsent data is dropped.
bool Socket::SetLinger(std::uint16_t seconds) {
    const linger value{1, seconds};
    return SetOption(fd_, SOL_SOCKET, SO_LINGER, value);
}

bool Socket::SystemSizesTcpBuffers() {
    // Evaluated on the first call and kept for the life of the process, so a later change of the
    // setting goes unnoticed. A file that cannot be read counts as off.
    static const bool sizes = [] {
        const int fd = ::open("/proc/sys/net/ipv4/tcp_moderate_rcvbuf", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        char value = 0;
        const bool on = ::read(fd, &value, 1) == 1 && value != '0';
        ::close(fd);
        return on;
    }();
    return sizes;
}

// On Linux an explicit size ends automatic tuning of this buffer. The kernel doubles the value for
// its own bookkeeping, so within the system limit 65536 reads back as 131072.
bool Socket::SetReceiveBufferSize(int bytes) {
    return SetIntOption(fd_, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool Socket::SetSendBufferSize(int bytes) {
    return SetIntOption(fd_, SOL_SOCKET, SO_SNDBUF, bytes);
}

int Socket::ReceiveBufferSize() const {
    return GetIntOption(fd_, SOL_SOCKET, SO_RCVBUF);
}

int Socket::SendBufferSize() const {
    return GetIntOption(fd_, SOL_SOCKET, SO_SNDBUF);
}

// Has to be set before Bind to influence it.
bool Socket::SetReuseAddress(bool on) {
    return SetIntOption(fd_, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

// On sends small writes immediately instead of holding them back to be merged (Nagle's algorithm).
bool Socket::SetNoDelay(bool on) {
    return SetIntOption(fd_, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

bool Socket::SetTtl(int ttl) {
    return SetIntOption(fd_, IPPROTO_IP, IP_TTL, ttl);
}

// Until this is on, the system refuses sends to a broadcast address.
bool Socket::SetBroadcast(bool on) {
    return SetIntOption(fd_, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

bool Socket::SetMulticastLoop(bool on) {
    return SetIntOption(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0);
}

bool Socket::SetMulticastTtl(int ttl) {
    return SetIntOption(fd_, IPPROTO_IP, IP_MULTICAST_TTL, ttl);
}

// Takes a host-order address, as SockAddrV4 does; 0 leaves the choice of interface to the system.
bool Socket::SetMulticastInterface(std::uint32_t interfaceAddress) {
    in_addr value{};
    value.s_addr = SockAddrV4{interfaceAddress, 0}.AddressNetworkOrder();
    return SetOption(fd_, IPPROTO_IP, IP_MULTICAST_IF, value);
}

// Both addresses are in host order and are swapped here. An interface of 0 lets the system choose
// one.
bool Socket::AddMembership(std::uint32_t groupAddress, std::uint32_t interfaceAddress) {
    ip_mreq request{};
    request.imr_multiaddr.s_addr = SockAddrV4{groupAddress, 0}.AddressNetworkOrder();
    request.imr_interface.s_addr = SockAddrV4{interfaceAddress, 0}.AddressNetworkOrder();
    return SetOption(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, request);
}

bool Socket::SetReceiveTimeout(std::uint32_t timeoutMs) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    // 1500 ms becomes 1 second and 500000 microseconds. A time-out of 0 means waiting without
    // limit.
    value.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    return SetOption(fd_, SOL_SOCKET, SO_RCVTIMEO, value);
}

// Gives the socket's stored error as a socket error code, or the reason why it could not be read.
// The query resets the stored error even though the method is const.
int Socket::PendingError() const {
    const int error = GetIntOption(fd_, SOL_SOCKET, SO_ERROR);
    if (error == kSocketError) {
        return WsaGetLastError();
    }
    return WsaFromErrno(error);
}

// On TCP this counts all unread bytes, on UDP the size of the next datagram. 0 does not tell an
// idle stream from one the peer has closed.
int Socket::BytesAvailable() const {
    if (fd_ < 0) {
        NotASocket();
        return kSocketError;
    }
    int count = 0;
    if (::ioctl(fd_, FIONREAD, &count) != 0) {
        return FailFromErrno();
    }
    WsaSetLastError(0);
    return count;
}

// After a bind to port 0 this tells which port the system chose.
bool Socket::LocalAddress(SockAddrV4& out) const {
    return QueryAddress(fd_, ::getsockname, out);
}

// Fails on a socket that is not connected.
bool Socket::PeerAddress(SockAddrV4& out) const {
    return QueryAddress(fd_, ::getpeername, out);
}

} // namespace plat
