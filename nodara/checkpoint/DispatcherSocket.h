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
// One thread of the owner waits on the socket (Wait); Wake ends that wait early.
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

    DispatcherSocket();
    DispatcherSocket(const DispatcherSocket&) = delete;
    DispatcherSocket& operator=(const DispatcherSocket&) = delete;
    ~DispatcherSocket();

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

    // Makes the current or next Wait of any thread return at once (disposal, new work, a
    // schedule that moved). A signal given while nobody waits is kept for the next Wait.
    void Wake();
    // Waits up to timeoutMs (-1: no limit) for the events on the snapshot's socket, or only for
    // a Wake when the snapshot holds no socket. Returns the poll result: -1 on an error
    // (errorCode set), 0 when nothing happened or a Wake ended the wait, otherwise 1 with the
    // returned events.
    int Wait(const Snapshot& snapshot, short events, int timeoutMs, short* returned, int* errorCode);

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
    // An eventfd: readable while a Wake is pending.
    int wake_ = -1;
};


// Waits up to timeoutMs for the events on the snapshot's socket alone. Returns the poll result:
// -1 on an error (errorCode set), 0 when nothing happened, otherwise 1 with the returned events.
int WaitSocket(const DispatcherSocket::Snapshot& snapshot, short events, int timeoutMs, short* returned,
               int* errorCode);

} // namespace nodaralib::detail
