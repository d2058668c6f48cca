#pragma once

#include "nodara/net/Uninetwork.h"

#include <condition_variable>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>
#include <mutex>
#include <optional>

namespace nodaralib::detail {

// The socket a dispatcher's threads share while it may be replaced by a recovery on another
// thread. Threads wait on a held snapshot without the lock and do their short, non-blocking
// calls through Use, which runs only while the snapshot is still the current socket: a
// descriptor that was closed (and perhaps reused by someone else) meanwhile is never touched.
//
// Replacing closes the old socket and then waits (briefly) until no thread holds it any more: a
// socket that a waiting thread still holds stays bound in the system and would take datagrams
// meant for its successor on the same port.
class DispatcherSocket {
public:
    struct Snapshot {
        SOCKET fd = INVALID_SOCKET;
        uint64_t generation = 0;
    };

    // A snapshot held for one wait; let go when it ends (or earlier with Release).
    class Hold {
    public:
        explicit Hold(DispatcherSocket& owner) : owner_(&owner), snapshot_(owner.Enter()) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { Release(); }
        void Release() {
            if (owner_ != nullptr) {
                owner_->Leave(snapshot_);
                owner_ = nullptr;
            }
        }
        const Snapshot& snapshot() const { return snapshot_; }

    private:
        DispatcherSocket* owner_;
        Snapshot snapshot_;
    };

    DispatcherSocket() = default;
    DispatcherSocket(const DispatcherSocket&) = delete;
    DispatcherSocket& operator=(const DispatcherSocket&) = delete;
    ~DispatcherSocket() { Close(); }

    Snapshot Current() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return {fd_, generation_};
    }
    // False once the socket the snapshot saw has been closed or replaced.
    bool IsCurrent(const Snapshot& snapshot) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return snapshot.generation == generation_;
    }

    // Adopts fd (may be invalid) and closes the previous socket. A hold of the calling thread
    // itself (a handler of the dispatcher's own events) is not waited for.
    void Replace(SOCKET fd);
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
    Snapshot Enter();
    void Leave(const Snapshot& snapshot);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    // The generation each holding thread holds.
    std::vector<std::pair<uint64_t, std::thread::id>> holders_;
    SOCKET fd_ = INVALID_SOCKET;
    uint64_t generation_ = 0;
};

// Waits up to timeoutMs for the events on the snapshot's socket. Returns the poll result: -1 on
// an error (errorCode set), 0 when nothing happened, otherwise 1 with the returned events.
int WaitSocket(const DispatcherSocket::Snapshot& snapshot, short events, int timeoutMs, short* returned,
               int* errorCode);

} // namespace nodaralib::detail
