/*
 * Answers questions about local sockets and interfaces by asking the operating system through real
 * sockets. The route lookup connects a UDP socket and reads back the local address the system
 * chose; the accept test connects to its own listener. LocalName is the shared way to read a
 * socket's local end. Sockets opened here are closed before the result is returned or the lookup's
 * failure is thrown.
 */
#include "nodara/net/NetworkHelper.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/net/DnsHelper.h"

#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nodaralib {

namespace {

// The port the routing probe "connects" to; a UDP connect sends nothing.
constexpr uint16_t kRouteProbePort = 25687;
// How long a connection to ourselves may take to show up on the listening socket.
constexpr int kSelfConnectWaitMs = 80;

// The family check rejects sockets that are not IPv4, whose name would not fit this structure's
// meaning.
std::optional<sockaddr_in> LocalName(SOCKET socket) {
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET) {
        return std::nullopt;
    }
    return local;
}

} // namespace

IP4Address NetworkHelper::getBindAddressForRemoteAddress(const IP4Address& remote) {
    const SOCKET s = Uninetwork::createUDPSocket();
    // Errors are noted rather than thrown on the spot, so that every path reaches the close below
    // first.
    std::optional<nodara_exception::Code> failure;
    IP4Address result;
    sockaddr_in any{};
    // Any-address and port 0 leave the choice of both to the system.
    IP4Address::ANY.As_sockaddr_in(&any, 0);
    if (s == INVALID_SOCKET || !Uninetwork::bindSocket(s, any)) {
        failure = nodara_exception::CouldNotBindValidSocket;
    } else {
        sockaddr_in target{};
        remote.As_sockaddr_in(&target, kRouteProbePort);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) {
            failure = nodara_exception::ConnectFailed;
        } else if (const std::optional<sockaddr_in> local = LocalName(s)) {
            // Connecting made the system pick a route, and the socket's local address is now that
            // of the outgoing interface.
            result.Set(ntohl(local->sin_addr.s_addr));
        } else {
            failure = nodara_exception::CouldNotBindAdapter;
        }
    }
    if (s != INVALID_SOCKET) {
        Uninetwork::SocketClose(s);
    }
    if (failure) {
        throw nodara_exception(*failure);
    }
    return result;
}

IP4Address NetworkHelper::getBindAddressForRemoteAddress(const char* remoteHost) {
    const IP4Address remote = DnsHelper::GetFirstHostAddress(remoteHost);
    // A name that resolves to no usable address gives the any-address without a probe. A name that
    // cannot be resolved throws from the lookup above.
    if (remote == IP4Address::ANY) {
        return IP4Address::ANY;
    }
    return getBindAddressForRemoteAddress(remote);
}

IPEndPoint NetworkHelper::getSocketBindingPoint(SOCKET& socket) {
    if (const std::optional<sockaddr_in> local = LocalName(socket)) {
        return IPEndPoint(*local);
    }
    // Also returned when the name cannot be read, so the any-endpoint does not by itself prove a
    // binding.
    return IPEndPoint::ANY;
}

bool NetworkHelper::getInterfaceCanTcpAccept(const IP4Address& address) {
    try {
        const SOCKET listener = Uninetwork::createTCPSocket();
        if (listener == INVALID_SOCKET) {
            return false;
        }
        sockaddr_in local{};
        address.As_sockaddr_in(&local, Uninetwork::GetRandomPort());
        // The listener must not block: if no connection arrives, accept4 has to return at once
        // after the poll instead of waiting.
        if (!Uninetwork::bindSocket(listener, local) || !Uninetwork::setSocketBlockingMode(listener, false) ||
            ::listen(listener, 5) != 0) {
            Uninetwork::SocketClose(listener);
            return false;
        }
        // The listener may have been bound to the any-address: connect to where it listens.
        sockaddr_in target = local;
        if (const std::optional<sockaddr_in> bound = LocalName(listener)) {
            // Only the port is taken over; the address stays the one asked for.
            target.sin_port = bound->sin_port;
        }
        const SOCKET connector = Uninetwork::createTCPSocket();
        if (connector != INVALID_SOCKET) {
            // A non-blocking connect usually returns before it is complete, so its result is not
            // looked at; the listener's side decides.
            Uninetwork::setSocketBlockingMode(connector, false);
            ::connect(connector, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
        }
        pollfd pending{listener, POLLIN, 0};
        ::poll(&pending, 1, kSelfConnectWaitMs);
        // The poll result is not needed either: after a timeout nothing is queued, accept4 fails
        // and the answer is false.
        const SOCKET accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        const bool canAccept = accepted >= 0;
        if (accepted >= 0) {
            ::close(accepted);
        }
        if (connector != INVALID_SOCKET) {
            Uninetwork::SocketClose(connector);
        }
        Uninetwork::SocketClose(listener);
        return canAccept;
    } catch (...) {
        return false;
    }
}

int NetworkHelper::dataAvailable(SOCKET socket) {
    int available = 0;
    // Reports the bytes waiting without reading them: 0 means none at present, -1 that the query
    // failed. For a UDP socket on Linux it is the size of the next datagram, not the sum of all.
    if (::ioctl(socket, FIONREAD, &available) != 0) {
        return -1;
    }
    return available;
}

} // namespace nodaralib
