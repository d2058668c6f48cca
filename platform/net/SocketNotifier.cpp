/*
 * Turns epoll readiness into FD_* notifications that run on the thread which asked for them. The
 * static entry points reach a single Poller, whose thread waits in epoll_wait, advances each
 * socket's WatchState under one mutex and collects posts. It then queues them on the owner's
 * message loop without the lock, and Deliver runs the callback there. The armed flags in
 * WatchState decide which epoll events are requested, so a condition already reported stays quiet
 * until Reenable, Select or the end of a read callback arms it again. Any change to a watch's
 * phase, mask or flags must be followed by ApplyLocked to reach epoll.
 */
#include "platform/net/SocketNotifier.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/messages/MessageLoop.h"
#include "platform/net/SocketError.h"

namespace plat {

namespace {

// Trivially destructible, so hooks called while the process exits (a socket
// closed by a static destructor) stay safe after the poller is gone.
std::atomic<int> g_watchCount{0};
// Set first thing in the poller's destructor and tested before the static object is touched, since
// later calls would otherwise use a destroyed mutex and maps.
std::atomic<bool> g_pollerGone{false};

// A stream usually goes from Idle to Connecting to Open to Closed. A failed connect returns to
// Idle so that another can be announced, while Closed is final for the watch and takes a new
// Watch() to leave.
enum class Phase {
    Idle,       // not connected, no connect under way: nothing to watch
    Connecting, // waiting for the connect outcome
    Open,       // connected (or a datagram socket)
    Closed      // FD_CLOSE posted or the owner's loop is gone
};

// Shared by the maps, pending posts and queued deliveries, so it can outlive its removal. The
// fields from alive downwards change under the poller's mutex once the watch is in the maps.
struct WatchState {
    std::uint64_t id = 0;
    int fd = -1;
    unsigned mask = 0;
    bool stream = true;
    LoopHandle loop;
    std::shared_ptr<const SocketNotifier::Callback> callback;

    // Cleared on removal; deliveries already queued in the loop check it and drop themselves.
    bool alive = true;
    Phase phase = Phase::Idle;
    bool readArmed = true;
    bool readPosted = false;      // an FD_READ whose callback has not returned yet
    bool readSinceNotify = false; // the owner received after the last FD_READ was posted
    bool writeArmed = true;
    bool closeArmed = true; // false while an orderly close waits behind unread data
    bool inEpoll = false;
    // Event set last accepted by epoll, kept so that ApplyLocked can skip a system call when
    // nothing changed.
    std::uint32_t registered = 0;
};

using WatchPtr = std::shared_ptr<WatchState>;

// Collected under the lock and posted after it is released.
struct PendingPost {
    WatchPtr watch;
    unsigned event;
    int wsaError;
};

// Returns an errno value, not a mapped number. Reading SO_ERROR also clears it, so a pending error
// can be taken only once; if the query itself fails, its own errno is returned instead.
int TakeSocketError(int fd) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    return error;
}

// A failed query counts as 0 bytes, so a close is then reported rather than held back for data
// that cannot be counted.
int BytesWaiting(int fd) {
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) != 0) {
        return 0;
    }
    return count;
}

// SO_ERROR is also 0 while a connect is still under way; having a peer address is what tells an
// established connection from that.
bool IsConnected(int fd) {
    sockaddr_in sa{};
    socklen_t length = sizeof(sa);
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &length) == 0;
}

// A watch may begin at any point in a socket's life, so the kernel's TCP state picks the starting
// phase. A connect begun earlier is found in TCP_SYN_SENT and still gets its FD_CONNECT.
Phase InitialPhase(int fd, bool stream) {
    if (!stream) {
        return Phase::Open;
    }
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
        return Phase::Idle;
    }
    switch (info.tcpi_state) {
    case TCP_SYN_SENT:
        return Phase::Connecting;
    case TCP_CLOSE:
    case TCP_LISTEN:
        return Phase::Idle;
    default:
        // Established, or on its way down: the remaining states end in FD_CLOSE.
        return Phase::Open;
    }
}

// Computes the epoll set from phase, mask and armed flags. An Open watch may yield 0 and still
// stay registered, because epoll reports EPOLLERR and EPOLLHUP without being asked. For example,
// FD_READ | FD_CLOSE with a read notification outstanding leaves only EPOLLRDHUP.
std::uint32_t Interest(const WatchState& w) {
    switch (w.phase) {
    case Phase::Connecting:
        return EPOLLOUT;
    case Phase::Open: {
        std::uint32_t events = 0;
        if ((w.mask & FD_READ) && w.readArmed) {
            events |= EPOLLIN;
        }
        if ((w.mask & FD_CLOSE) && w.closeArmed && w.stream) {
            events |= EPOLLRDHUP;
        }
        if ((w.mask & FD_WRITE) && w.writeArmed) {
            events |= EPOLLOUT;
        }
        return events;
    }
    case Phase::Idle:
    case Phase::Closed:
        break;
    }
    return 0;
}

class Poller {
public:
    static Poller* Instance() {
        if (g_pollerGone.load()) {
            return nullptr;
        }
        // Built on first use, which also starts the thread. If setup failed, ok_ stays false and
        // later calls keep getting null, as the constructor does not run again.
        static Poller poller;
        return poller.ok_ ? &poller : nullptr;
    }

    bool Watch(int fd, unsigned events, SocketNotifier::Callback callback) {
        LoopHandle loop = MessageLoop::CurrentHandle();
        // The loop handle belongs to the calling thread, and that is where the callback will run;
        // without a loop there is nowhere to deliver.
        if (!loop.IsValid() || !callback) {
            WsaSetLastError(WSAEINVAL);
            return false;
        }
        int type = 0;
        socklen_t length = sizeof(type);
        if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
            WsaSetLastError(WSAENOTSOCK);
            return false;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            WsaSetLastErrorFromErrno();
            return false;
        }

        auto w = std::make_shared<WatchState>();
        w->fd = fd;
        w->mask = events;
        w->stream = type == SOCK_STREAM;
        w->loop = std::move(loop);
        w->callback = std::make_shared<const SocketNotifier::Callback>(std::move(callback));
        w->phase = InitialPhase(fd, w->stream);

        // Declared outside the locked block so that an earlier watch is released after the mutex.
        // Destroying its callback may destroy captured objects that call back into the notifier,
        // and the mutex is not recursive.
        WatchPtr replaced;
        {
            std::lock_guard lock(mutex_);
            // Removing the old watch first also takes the descriptor out of epoll. Events already
            // fetched for it carry the old id and no longer find a watch.
            replaced = RemoveLocked(fd);
            w->id = nextId_++;
            byFd_[fd] = w;
            byId_[w->id] = w;
            g_watchCount.fetch_add(1);
            ApplyLocked(*w);
        }
        WsaSetLastError(0);
        return true;
    }

    bool Select(int fd, unsigned events) {
        std::lock_guard lock(mutex_);
        auto it = byFd_.find(fd);
        if (it == byFd_.end()) {
            return false;
        }
        WatchState& w = *it->second;
        w.mask = events;
        // Selecting again starts afresh, as on the product's sockets.
        w.readArmed = !w.readPosted;
        w.writeArmed = true;
        w.closeArmed = true;
        ApplyLocked(w);
        return true;
    }

    void Unwatch(int fd) {
        WatchPtr removed;
        {
            std::lock_guard lock(mutex_);
            removed = RemoveLocked(fd);
        }
        // `removed` (and with it maybe the callback's captures) dies here, unlocked.
    }

    bool IsWatched(int fd) {
        std::lock_guard lock(mutex_);
        return byFd_.count(fd) != 0;
    }

    // Receives are recorded even while a read callback is outstanding. In that case Deliver
    // re-arms once the callback returns; if it has already returned, as when a worker thread reads
    // later, arming happens here.
    void Reenable(int fd, unsigned events) {
        std::lock_guard lock(mutex_);
        auto it = byFd_.find(fd);
        if (it == byFd_.end()) {
            return;
        }
        WatchState& w = *it->second;
        if (events & FD_READ) {
            w.readSinceNotify = true;
            if (!w.readPosted) {
                w.readArmed = true;
                // A close held back behind unread data gets another look after each receive.
                w.closeArmed = true;
            }
        }
        if ((events & FD_WRITE) && w.phase == Phase::Open) {
            w.writeArmed = true;
        }
        // Ignored in the other phases, so announcing a connect cannot disturb one under way or an
        // open connection.
        if ((events & FD_CONNECT) && w.phase == Phase::Idle) {
            w.phase = Phase::Connecting;
        }
        ApplyLocked(w);
    }

    // Runs on the owner's loop thread.
    void Deliver(const WatchPtr& w, unsigned event, int wsaError) {
        if (g_pollerGone.load()) {
            return; // the process is exiting
        }
        std::shared_ptr<const SocketNotifier::Callback> callback;
        {
            std::lock_guard lock(mutex_);
            // Catches a watch removed between queueing and delivery, which is why a callback does
            // not start after Unwatch on the owner's thread.
            if (!w->alive) {
                return;
            }
            // The shared copy keeps the function alive even if the callback unwatches its own
            // socket. It is called without the lock, because receives, sends and Unwatch inside it
            // take the same mutex.
            callback = w->callback;
        }
        (*callback)(event, wsaError);
        if (event == FD_READ) {
            std::lock_guard lock(mutex_);
            if (w->alive) {
                w->readPosted = false;
                // Without a receive since the notification, reading stays disarmed; otherwise the
                // same waiting bytes would be announced over and over. The next receive then arms
                // it through Reenable.
                if (w->readSinceNotify) {
                    w->readArmed = true;
                    w->closeArmed = true;
                    ApplyLocked(*w);
                }
            }
        }
    }

private:
    Poller() {
        epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (epollFd_ < 0 || wakeFd_ < 0) {
            return;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeId;
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev) != 0) {
            return;
        }
        // Started last, when both descriptors exist and the wake descriptor is registered, because
        // Run uses them at once.
        thread_ = std::thread([this] { Run(); });
        ok_ = true;
    }

    ~Poller() {
        g_pollerGone.store(true);
        if (thread_.joinable()) {
            stop_.store(true);
            const std::uint64_t one = 1;
            // epoll_wait has no timeout, so the thread would not see stop_ without this wake-up.
            // The join must come before the descriptors are closed.
            [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof(one));
            thread_.join();
        }
        {
            std::lock_guard lock(mutex_);
            for (auto& [id, w] : byId_) {
                w->alive = false;
            }
            // Captured objects destroyed here may call Unwatch; Instance() already returns null,
            // so they do not try to take this mutex again.
            byId_.clear();
            byFd_.clear();
            g_watchCount.store(0);
        }
        if (wakeFd_ >= 0) {
            ::close(wakeFd_);
        }
        if (epollFd_ >= 0) {
            ::close(epollFd_);
        }
    }

    // Needs mutex_ held. The caller receives the last map reference and should let it go after
    // unlocking. The descriptor must still be open here, since epoll removal goes by its number.
    WatchPtr RemoveLocked(int fd) {
        auto it = byFd_.find(fd);
        if (it == byFd_.end()) {
            return nullptr;
        }
        WatchPtr w = std::move(it->second);
        byFd_.erase(it);
        byId_.erase(w->id);
        w->alive = false;
        w->phase = Phase::Closed;
        if (w->inEpoll) {
            ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
            w->inEpoll = false;
        }
        g_watchCount.fetch_sub(1);
        return w;
    }

    // Brings epoll in line with the watch; needs mutex_ held. Idle and Closed watches are taken
    // out entirely, because even an empty event set would keep reporting hang-ups and errors and
    // wake the thread continually.
    void ApplyLocked(WatchState& w) {
        const bool wanted = w.alive && (w.phase == Phase::Connecting || w.phase == Phase::Open);
        if (!wanted) {
            if (w.inEpoll) {
                ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, w.fd, nullptr);
                w.inEpoll = false;
            }
            return;
        }
        const std::uint32_t events = Interest(w);
        if (w.inEpoll && events == w.registered) {
            return; // level-triggered: an unchanged set keeps reporting
        }
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = w.id;
        int rc;
        if (w.inEpoll) {
            rc = ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, w.fd, &ev);
            // The kernel drops a registration when the underlying socket is closed, so a modify
            // can find nothing there and an add is tried instead. The EEXIST branch below covers
            // the opposite mismatch.
            if (rc != 0 && errno == ENOENT) {
                rc = ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, w.fd, &ev);
            }
        } else {
            rc = ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, w.fd, &ev);
            if (rc != 0 && errno == EEXIST) {
                rc = ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, w.fd, &ev);
            }
        }
        // After a failure both fields read as unregistered, so the next ApplyLocked tries again
        // with an add.
        w.inEpoll = rc == 0;
        w.registered = rc == 0 ? events : 0;
    }

    // Ends the watch after its last notification.
    void EndLocked(WatchState& w, int wsaError, std::vector<PendingPost>& posts, const WatchPtr& ptr) {
        // The watch leaves epoll but stays in the maps, so IsWatched remains true until it is
        // unwatched or replaced.
        w.phase = Phase::Closed;
        if (w.mask & FD_CLOSE) {
            posts.push_back({ptr, FD_CLOSE, wsaError});
        } else if ((w.mask & FD_READ) && w.readArmed) {
            // Without FD_CLOSE the owner learns of the end from its next receive.
            w.readArmed = false;
            w.readPosted = true;
            posts.push_back({ptr, FD_READ, 0});
        }
        ApplyLocked(w);
    }

    void HandleLocked(const WatchPtr& ptr, std::uint32_t revents, std::vector<PendingPost>& posts) {
        WatchState& w = *ptr;
        if (w.phase == Phase::Connecting) {
            // An error of 0 with no peer and no hang-up means the outcome is still open, so the
            // phase stays Connecting.
            const int error = TakeSocketError(w.fd);
            if (error == 0 && IsConnected(w.fd)) {
                w.phase = Phase::Open;
                w.readArmed = !w.readPosted;
                w.closeArmed = true;
                if (w.mask & FD_CONNECT) {
                    posts.push_back({ptr, FD_CONNECT, 0});
                }
                // A fresh connection is writable: one FD_WRITE follows the connect.
                w.writeArmed = false;
                if (w.mask & FD_WRITE) {
                    posts.push_back({ptr, FD_WRITE, 0});
                }
            } else if (error != 0 || (revents & (EPOLLERR | EPOLLHUP))) {
                w.phase = Phase::Idle;
                if (w.mask & FD_CONNECT) {
                    // A hang-up without a stored error would otherwise be passed on as 0, which
                    // tells the owner that the connect succeeded.
                    posts.push_back({ptr, FD_CONNECT, error != 0 ? WsaFromErrno(error) : WSAENOTCONN});
                }
            }
            ApplyLocked(w);
            return;
        }
        if (w.phase != Phase::Open) {
            return;
        }
        if (!w.stream) {
            if (revents & EPOLLERR) {
                // A datagram socket's pending error (an ICMP report) is cleared so
                // it does not keep waking the poller; the next receive goes on.
                TakeSocketError(w.fd);
            }
            if (revents & EPOLLHUP) {
                EndLocked(w, 0, posts, ptr);
                return;
            }
        } else if (revents & (EPOLLERR | EPOLLHUP)) {
            // Reset, broken, or shut down in both directions by this side.
            EndLocked(w, WsaFromErrno(TakeSocketError(w.fd)), posts, ptr);
            return;
        }
        if (w.stream && (revents & EPOLLRDHUP) && (w.mask & FD_CLOSE)) {
            // If the peer sends 100 bytes and closes, the first pass finds 100 waiting, disarms
            // the close and posts FD_READ. Once the owner has read them all, the re-armed
            // EPOLLRDHUP finds 0 and ends the watch with FD_CLOSE.
            if (!(w.mask & FD_READ) || BytesWaiting(w.fd) == 0) {
                EndLocked(w, 0, posts, ptr);
                return;
            }
            // The peer is done sending but data is still unread: the close waits
            // until the owner has read it (reported again when reads re-arm).
            w.closeArmed = false;
        }
        if ((revents & EPOLLIN) && (w.mask & FD_READ) && w.readArmed) {
            // Disarmed before posting: epoll is level-triggered and would report the same data
            // again on the next wait.
            w.readArmed = false;
            w.readPosted = true;
            w.readSinceNotify = false;
            posts.push_back({ptr, FD_READ, 0});
        }
        if ((revents & EPOLLOUT) && (w.mask & FD_WRITE) && w.writeArmed) {
            w.writeArmed = false;
            posts.push_back({ptr, FD_WRITE, 0});
        }
        ApplyLocked(w);
    }

    void Run() {
        constexpr int kMaxEvents = 64;
        epoll_event events[kMaxEvents];
        while (!stop_.load()) {
            // More than 64 ready sockets are no problem, as the rest are returned by the next
            // call.
            const int n = ::epoll_wait(epollFd_, events, kMaxEvents, -1);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            std::vector<PendingPost> posts;
            {
                std::lock_guard lock(mutex_);
                for (int i = 0; i < n; ++i) {
                    const std::uint64_t id = events[i].data.u64;
                    if (id == kWakeId) {
                        std::uint64_t count = 0;
                        // Reading resets the eventfd counter; left unread, it would keep the
                        // descriptor ready.
                        [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &count, sizeof(count));
                        continue;
                    }
                    // Events were fetched without the lock, so the watch may be gone by now.
                    // Looking up a never reused id, rather than a pointer or descriptor, keeps a
                    // stale event from reaching a newer watch on the same number.
                    auto it = byId_.find(id);
                    if (it == byId_.end() || !it->second->alive) {
                        continue; // unwatched meanwhile
                    }
                    HandleLocked(it->second, events[i].events, posts);
                }
            }
            for (PendingPost& post : posts) {
                WatchPtr w = post.watch;
                // Queued in the order collected, so FD_CONNECT precedes the FD_WRITE that follows
                // it. The mutex is not held while the message loop's code runs.
                const bool queued = w->loop.Post(
                    [this, w, event = post.event, error = post.wsaError] { Deliver(w, event, error); });
                if (!queued) {
                    // The owner's loop is gone: nobody is left to notify.
                    std::lock_guard lock(mutex_);
                    // A dead watch must not be removed by descriptor, since that number may
                    // already belong to a newer watch. The local w still holds a reference, so the
                    // callback is not destroyed under the lock.
                    if (w->alive) {
                        WatchPtr removed = RemoveLocked(w->fd);
                        (void)removed;
                    }
                }
            }
        }
    }

    // Reserved for the wake descriptor; watch ids start at 1 and so do not collide with it.
    static constexpr std::uint64_t kWakeId = 0;

    std::mutex mutex_;
    std::unordered_map<int, WatchPtr> byFd_;
    std::unordered_map<std::uint64_t, WatchPtr> byId_;
    std::uint64_t nextId_ = 1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

bool SocketNotifier::Watch(int fd, unsigned events, Callback callback) {
    Poller* poller = Poller::Instance();
    if (poller == nullptr) {
        WsaSetLastError(WSAENOBUFS);
        return false;
    }
    return poller->Watch(fd, events, std::move(callback));
}

bool SocketNotifier::Select(int fd, unsigned events) {
    // Keeps programs that watch nothing from creating the poller and its thread, and spares
    // ordinary socket calls the mutex. Unwatch, IsWatched and Reenable begin the same way.
    if (g_watchCount.load() == 0) {
        return false;
    }
    Poller* poller = Poller::Instance();
    return poller != nullptr && poller->Select(fd, events);
}

void SocketNotifier::Unwatch(int fd) {
    if (g_watchCount.load() == 0) {
        return;
    }
    if (Poller* poller = Poller::Instance()) {
        poller->Unwatch(fd);
    }
}

bool SocketNotifier::IsWatched(int fd) {
    if (g_watchCount.load() == 0) {
        return false;
    }
    Poller* poller = Poller::Instance();
    return poller != nullptr && poller->IsWatched(fd);
}

void SocketNotifier::Reenable(int fd, unsigned events) {
    if (g_watchCount.load() == 0) {
        return;
    }
    if (Poller* poller = Poller::Instance()) {
        poller->Reenable(fd, events);
    }
}

} // namespace plat
