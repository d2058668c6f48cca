/*
 * Shares one socket between threads and a replacing thread by pairing each descriptor with a
 * generation number and a list of the threads holding it. Enter and Leave keep that list; Replace
 * raises the generation, closes the old descriptor and waits on the list for the others to let go.
 * An eventfd polled beside the socket lets Wake end a wait, with or without a socket. WaitSocket
 * is the plain variant that a Wake does not reach.
 */
#include "nodara/checkpoint/DispatcherSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nodaralib::detail {

namespace {

// Threads let go within one wait at the most; the shutdown wakes them at once.
constexpr auto kReleaseWait = std::chrono::milliseconds(500);

} // namespace

DispatcherSocket::DispatcherSocket() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

DispatcherSocket::~DispatcherSocket() {
    Close();
    if (wake_ >= 0) {
        ::close(wake_);
    }
}

void DispatcherSocket::Wake() {
    if (wake_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof(one));
    }
}

DispatcherSocket::Snapshot DispatcherSocket::Enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded under the same lock that reads the descriptor, so no Replace can slip in between
    // and miss this holder.
    holders_.emplace_back(generation_, std::this_thread::get_id());
    return {fd_, generation_};
}

void DispatcherSocket::Leave(const Snapshot& snapshot) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find(holders_.begin(), holders_.end(),
                              std::make_pair(snapshot.generation, std::this_thread::get_id()));
    if (it != holders_.end()) {
        // Removes a single entry, so a thread with two holds of one generation still counts as a
        // holder after the first Leave.
        holders_.erase(it);
        released_.notify_all();
    }
}

void DispatcherSocket::Replace(SOCKET fd) {
    std::unique_lock<std::mutex> lock(mutex_);
    const SOCKET old = fd_;
    const uint64_t oldGeneration = generation_;
    fd_ = fd;
    ++generation_;
    // A thread waiting without a socket learns of the new one.
    Wake();
    if (old == INVALID_SOCKET) {
        return;
    }
    // Wakes the threads waiting on it, so that they let go.
    ::shutdown(old, SHUT_RDWR);
    // Closed under the mutex that Use also takes, so no call made through Use is still running on
    // this descriptor.
    Uninetwork::SocketClose(old);
    const std::thread::id self = std::this_thread::get_id();
    // The wait frees the mutex so that Leave can get in. The caller's own hold is skipped because
    // it cannot end before this returns.
    released_.wait_for(lock, kReleaseWait, [&] {
        return std::none_of(holders_.begin(), holders_.end(), [&](const auto& h) {
            return h.first == oldGeneration && h.second != self;
        });
    });
}

int DispatcherSocket::Wait(const Snapshot& snapshot, short events, int timeoutMs, short* returned,
                           int* errorCode) {
    *returned = 0;
    *errorCode = 0;
    pollfd p[2] = {{wake_, POLLIN, 0}, {snapshot.fd, events, 0}};
    const nfds_t count = snapshot.fd == INVALID_SOCKET ? 1 : 2;
    const int r = ::poll(p, count, timeoutMs);
    if (r < 0) {
        if (errno == EINTR) {
            return 0;
        }
        *errorCode = errno;
        return -1;
    }
    if ((p[0].revents & POLLIN) != 0) {
        // One read resets the counter, so several Wakes end one wait; left unread, it would end
        // every later poll at once.
        uint64_t pending = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_, &pending, sizeof(pending));
    }
    if (count == 1 || p[1].revents == 0) {
        return 0;
    }
    *returned = p[1].revents;
    // POLLIN with POLLERR still returns 1 when POLLIN was asked for, so the caller reads first;
    // POLLERR alone gives -1 with EIO.
    if ((p[1].revents & (POLLERR | POLLNVAL)) != 0 && (p[1].revents & events) == 0) {
        *errorCode = (p[1].revents & POLLNVAL) != 0 ? EBADF : EIO;
        return -1;
    }
    return 1;
}

int WaitSocket(const DispatcherSocket::Snapshot& snapshot, short events, int timeoutMs, short* returned,
               int* errorCode) {
    *returned = 0;
    *errorCode = 0;
    pollfd p{snapshot.fd, events, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0) {
        if (errno == EINTR) {
            return 0;
        }
        *errorCode = errno;
        return -1;
    }
    if (r == 0) {
        return 0;
    }
    *returned = p.revents;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0 && (p.revents & events) == 0) {
        *errorCode = (p.revents & POLLNVAL) != 0 ? EBADF : EIO;
        return -1;
    }
    return 1;
}

} // namespace nodaralib::detail
