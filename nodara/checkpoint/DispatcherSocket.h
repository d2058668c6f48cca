#pragma once

#include "nodara/net/Uninetwork.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace nodaralib::detail {

// The socket a dispatcher's threads share while it may be replaced by a recovery on another
// thread. Threads wait on a snapshot without the lock and do their short, non-blocking calls
// through Use, which runs only while the snapshot is still the current socket: a descriptor that
// was closed (and perhaps reused by someone else) meanwhile is never touched.
class DispatcherSocket {
public:
    struct Snapshot {
        SOCKET fd = INVALID_SOCKET;
        uint64_t generation = 0;
    };

    DispatcherSocket() = default;
    DispatcherSocket(const DispatcherSocket&) = delete;
    DispatcherSocket& operator=(const DispatcherSocket&) = delete;
    ~DispatcherSocket() { Close(); }

    Snapshot Current() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return {fd_, generation_};
    }
    bool Valid() const { return Current().fd != INVALID_SOCKET; }

    // Adopts fd (may be invalid) and closes the previous socket.
    void Replace(SOCKET fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd_ != INVALID_SOCKET) {
            Uninetwork::SocketClose(fd_);
        }
        fd_ = fd;
        ++generation_;
    }
    void Close() { Replace(INVALID_SOCKET); }

    // fn(fd) under the lock when the snapshot is still current, otherwise nothing.
    template <class F> auto Use(const Snapshot& snapshot, F&& fn) -> std::optional<decltype(fn(SOCKET{}))> {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd_ == INVALID_SOCKET || snapshot.generation != generation_) {
            return std::nullopt;
        }
        return fn(fd_);
    }

private:
    mutable std::mutex mutex_;
    SOCKET fd_ = INVALID_SOCKET;
    uint64_t generation_ = 0;
};

// Waits up to timeoutMs for the events on the snapshot's socket. Returns the poll result: -1 on
// an error (errorCode set), 0 when nothing happened, otherwise 1 with the returned events.
int WaitSocket(const DispatcherSocket::Snapshot& snapshot, short events, int timeoutMs, short* returned,
               int* errorCode);

} // namespace nodaralib::detail
