#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/net/SockAddrV4.h"

namespace plat {

enum class SocketType { Tcp, Udp };
enum class ShutdownHow { Receive, Send, Both };

// One buffer of a gathered send.
struct ConstBuffer {
    const void* data = nullptr;
    std::size_t length = 0;
};

inline constexpr int kSocketError = -1;

// RAII owner of one IPv4 socket descriptor (TCP or UDP).
//
// Every operation reports failure the way the product's socket calls do: false or
// kSocketError, with the socket error number available from WsaGetLastError()
// (platform/net/SocketError.h). Nothing throws. Interrupted system calls are
// retried, and sends never raise SIGPIPE.
//
// Sends, receives and connects also tell SocketNotifier about themselves, so a
// watched socket gets its next read, write or connect notification the way an
// asynchronous socket does (see SocketNotifier.h).
class Socket {
public:
    Socket() noexcept = default;
    // Takes ownership of an open descriptor.
    explicit Socket(int fd) noexcept : fd_(fd) {}
    ~Socket();

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;

    // Opens a new socket (close-on-exec), closing any held one first.
    bool Create(SocketType type);
    static Socket CreateTcp();
    static Socket CreateUdp();

    bool IsValid() const noexcept { return fd_ >= 0; }
    int Fd() const noexcept { return fd_; }

    // Closes any held descriptor and takes ownership of fd.
    void Adopt(int fd) noexcept;
    // Gives up ownership without closing; returns the descriptor (-1 if none).
    int Release() noexcept;
    // Closes the descriptor (stops any SocketNotifier watch on it first).
    void Close() noexcept;

    bool Bind(const SockAddrV4& local);
    bool Listen(int backlog = 128);
    // Accepts one connection; an invalid Socket on failure (WSAEWOULDBLOCK on a
    // non-blocking socket with nothing pending). The new socket is blocking.
    Socket Accept(SockAddrV4* peer = nullptr);

    // Connects. On a blocking socket it waits for the outcome; on a non-blocking
    // one a connect that is still under way fails with WSAEWOULDBLOCK, as the
    // product's asynchronous sockets report it.
    bool Connect(const SockAddrV4& remote);
    // Switches the socket to non-blocking mode and starts connecting: true when
    // connected at once, false with WSAEWOULDBLOCK while under way, false with the
    // error otherwise.
    bool ConnectNonBlocking(const SockAddrV4& remote);
    // Waits up to timeoutMs for a connect started by ConnectNonBlocking: true when
    // connected, false with the connect's error or WSAETIMEDOUT.
    bool WaitConnected(std::uint32_t timeoutMs);
    // ConnectNonBlocking + WaitConnected, then back to the previous blocking mode.
    bool ConnectWithTimeout(const SockAddrV4& remote, std::uint32_t timeoutMs);

    // Bytes transferred, 0 from Recv on an orderly close, or kSocketError.
    int Send(const void* data, std::size_t length);
    int Send(std::span<const std::uint8_t> data) { return Send(data.data(), data.size()); }
    int Recv(void* data, std::size_t length);
    int Recv(std::span<std::uint8_t> data) { return Recv(data.data(), data.size()); }
    // Recv without re-enabling the read notification: for a reader that takes
    // the bytes it waits for itself and re-enables it once done
    // (SocketNotifier::Reenable).
    int RecvQuietly(void* data, std::size_t length);
    int SendTo(const void* data, std::size_t length, const SockAddrV4& to);
    int RecvFrom(void* data, std::size_t length, SockAddrV4* from);
    // One gathered send of all buffers (sendmsg); to is optional (UDP).
    int SendMsg(std::span<const ConstBuffer> buffers, const SockAddrV4* to = nullptr);

    bool Shutdown(ShutdownHow how = ShutdownHow::Both);
    bool SetNonBlocking(bool nonBlocking);
    bool IsNonBlocking() const;

    // Options.
    bool SetKeepAlive(bool on);
    // SO_DONTLINGER: close returns at once and unsent data is still delivered.
    bool SetDontLinger();
    // SO_LINGER on with the given time; 0 makes close reset the connection.
    bool SetLinger(std::uint16_t seconds);
    // Fixing a size stops the system from sizing that buffer itself (see
    // SystemSizesTcpBuffers).
    bool SetReceiveBufferSize(int bytes);
    bool SetSendBufferSize(int bytes);
    // The system grows a TCP connection's buffers to what the connection
    // carries, as long as the program fixes no size (Linux: the setting
    // net.ipv4.tcp_moderate_rcvbuf, on unless an administrator turned it off).
    static bool SystemSizesTcpBuffers();
    int ReceiveBufferSize() const;
    int SendBufferSize() const;
    bool SetReuseAddress(bool on);
    bool SetNoDelay(bool on);
    bool SetTtl(int ttl);
    bool SetBroadcast(bool on);
    bool SetMulticastLoop(bool on);
    bool SetMulticastTtl(int ttl);
    // Outgoing multicast interface by its address (host order; 0 = default).
    bool SetMulticastInterface(std::uint32_t interfaceAddress);
    // Joins group (host order) on the interface with that address (0 = any).
    bool AddMembership(std::uint32_t groupAddress, std::uint32_t interfaceAddress = 0);
    // SO_RCVTIMEO; 0 waits for ever. A blocking receive that runs out of time
    // fails with WSAETIMEDOUT, as on the product's sockets.
    bool SetReceiveTimeout(std::uint32_t timeoutMs);
    // Pending error of the socket (SO_ERROR) as a socket error number; clears it.
    int PendingError() const;

    // Bytes that a receive would return now (FIONREAD), or kSocketError.
    int BytesAvailable() const;
    bool LocalAddress(SockAddrV4& out) const;
    bool PeerAddress(SockAddrV4& out) const;

private:
    int Receive(void* data, std::size_t length, bool reenable);
    int fd_ = -1;
};

} // namespace plat
