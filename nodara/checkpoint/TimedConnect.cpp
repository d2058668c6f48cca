/*
 * Connects, reads and writes on sockets with poll loops and plain blocking calls. Both connect
 * functions run one shared routine and differ in the clock behind the callable that tells it how
 * many milliseconds are left. Waits against a deadline are cut into short slices, so an abort flag
 * set by another thread is noticed without anything waking the poll. ReceiveExactly and SendAll
 * loop over partial transfers and suit the blocking mode in which a successful connect leaves the
 * socket.
 */
#include "nodara/checkpoint/TimedConnect.h"

#include "nodara/base/TimeFunctions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>

namespace nodaralib::detail {

namespace {

// Bounds how late an abort is noticed: with 250 ms left, the polls wait 100, 100 and 50 ms.
constexpr int kWaitSliceMs = 100;

// Starts the connection and waits for it while left() (milliseconds still allowed) is positive.
template <typename Left>
bool ConnectWhile(SOCKET socket, const IPEndPoint& target, Left left, const std::atomic<bool>* abort) {
    // In non-blocking mode connect returns at once with EINPROGRESS, so the loop below, not the
    // system, decides how long to wait.
    if (socket == INVALID_SOCKET || !Uninetwork::setSocketBlockingMode(socket, false)) {
        return false;
    }
    const sockaddr_in address = target.get_sockaddr_in();
    bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (!connected && errno == EINPROGRESS) {
        for (;;) {
            if (abort != nullptr && abort->load()) {
                break;
            }
            const int64_t remaining = left();
            if (remaining <= 0) {
                break;
            }
            pollfd p{socket, POLLOUT, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(remaining, kWaitSliceMs)));
            if (r < 0 && errno != EINTR) {
                break;
            }
            // Writable means just that the attempt has ended; a refused connection wakes the poll
            // too, and SO_ERROR tells the two apart.
            if (r > 0) {
                int error = 0;
                socklen_t length = sizeof(error);
                connected = ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
                break;
            }
        }
    }
    // Runs after failures as well. A connection whose blocking mode cannot be restored counts as
    // failed, and the socket stays open for the caller.
    return Uninetwork::setSocketBlockingMode(socket, true) && connected;
}

} // namespace

bool ConnectWithin(SOCKET socket, const IPEndPoint& target, int timeoutMs, const std::atomic<bool>* abort) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return ConnectWhile(
        socket, target,
        [deadline] {
            return static_cast<int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count());
        },
        abort);
}

bool ConnectBefore(SOCKET socket, const IPEndPoint& target, uint64_t deadline, const std::atomic<bool>* abort) {
    return ConnectWhile(
        socket, target,
        [deadline] {
            const uint64_t now = MonotonicMilisec();
            // Compared before subtracting: both values are unsigned, so a passed deadline would
            // wrap to a huge number.
            return now >= deadline ? int64_t{0} : static_cast<int64_t>(deadline - now);
        },
        abort);
}

bool ReceiveExactly(SOCKET socket, uint8_t* buffer, size_t length) {
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::recv(socket, buffer + got, length - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // 0 is the peer's close; a receive time-out comes as -1 with EAGAIN and ends the read too.
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

ssize_t ReceiveBefore(SOCKET socket, uint8_t* buffer, size_t size, uint64_t deadline,
                      const std::atomic<bool>* abort) {
    for (;;) {
        if (abort != nullptr && abort->load()) {
            return -1;
        }
        const uint64_t now = MonotonicMilisec();
        if (now >= deadline) {
            return -1;
        }
        pollfd p{socket, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<uint64_t>(deadline - now, kWaitSliceMs)));
        if (r < 0 && errno != EINTR) {
            return -1;
        }
        if (r > 0) {
            // Readiness can prove false, and a blocking read would then outlast the deadline;
            // EAGAIN goes back to the wait instead.
            const ssize_t n = ::recv(socket, buffer, size, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
                continue;
            }
            return n;
        }
    }
}

bool SendAll(SOCKET socket, const uint8_t* data, size_t length) {
    size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE.
        const ssize_t n = ::send(socket, data + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

} // namespace nodaralib::detail
