/*
 * Gives handshake tests two hosts for delayed calls and hand-built peers on real loopback sockets.
 * A host keeps its calls in a mutex-guarded list, picks the earliest due one and runs it with the
 * mutex released, so that the call may schedule more. Wire turns attributes into bytes and back;
 * the TCP server sends such bytes and cuts the received stream into messages from one buffer, and
 * Accept has to succeed before anything can be sent or read. The UDP point remembers the sender of
 * the last datagram, so a reply needs an earlier Drain.
 */
#pragma once

// Test doubles around the handshake client: hosts (delayed calls run by hand or by a thread),
// a log capture, and a handshake server played by the test over loopback TCP, whose messages
// are built and read from the attribute layout (u8 type, u16 LE length, value) by hand.

#include "nodara/base/DelegateMember.h"
#include "nodara/base/Logger.h"
#include "nodara/base/TimeFunctions.h"
#include "nodara/handshake/HandshakeHost.h"
#include "nodara/manager/ManagerSeams.h"
#include "nodara/tests/LogCapture.h"
#include "nodara/types/Guid.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nodaratest {

using Bytes = std::vector<uint8_t>;

inline Bytes GuidBytes(const nodaralib::Guid& g) {
    Bytes out(16);
    g.WriteToByteArray(out.data(), 0);
    return out;
}

// A socket bound to 127.0.0.1 on a free port, and that port.
inline int LoopbackSocket(int type, uint16_t* port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    // The zeroed port asks the kernel for a free one; getsockname then overwrites the address with
    // the port really bound, which is why it must come after bind.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t n = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    return fd;
}

// Delayed calls that run when the test says so, in due order by the library's clock.
class ManualHost : public nodaralib::HandshakeHost {
public:
    // Both fields are read without the mutex, which guards the call list alone, so fill them
    // before a client can ask.
    nodaralib::Peer peer;
    std::vector<nodaralib::IPEndPoint> stun;

    void Delay(std::function<void()> call, int delayMs) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored as an absolute time: a delay of 500 asked for at clock 1000000 is due at 1000500.
        calls_.push_back({nodaralib::MonotonicMilisec() + static_cast<uint64_t>(delayMs), std::move(call)});
    }
    nodaralib::Peer LocalPeer() override { return peer; }
    std::vector<nodaralib::IPEndPoint> StunServers() override { return stun; }

    // Runs every call due by now, including calls they schedule that are due too.
    void RunDue() {
        // One call per turn, with the clock and the list looked at afresh. A call that keeps
        // rescheduling itself with no delay would keep this loop from returning.
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const uint64_t now = nodaralib::MonotonicMilisec();
                // Of several entries with the same due time min_element gives the first, so they
                // run in the order they were scheduled.
                auto it = std::min_element(calls_.begin(), calls_.end(),
                                           [](const Entry& a, const Entry& b) { return a.due < b.due; });
                if (it == calls_.end() || it->due > now) {
                    return;
                }
                call = std::move(it->call);
                calls_.erase(it);
            }
            // Runs after the lock's scope has ended: the mutex is not recursive, and a call that
            // uses Delay would otherwise block on it.
            call();
        }
    }
    // Absolute due times in the order of scheduling, not sorted by time.
    std::vector<uint64_t> PendingDue() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<uint64_t> out;
        for (const auto& e : calls_) {
            out.push_back(e.due);
        }
        return out;
    }

private:
    struct Entry {
        uint64_t due;
        std::function<void()> call;
    };
    std::mutex mutex_;
    std::list<Entry> calls_;
};

// Delayed calls on a thread of their own, as the manager's AUX_Worker runs them.
class ThreadHost : public nodaralib::HandshakeHost {
public:
    nodaralib::Peer peer;
    std::vector<nodaralib::IPEndPoint> stun;

    ThreadHost() : thread_([this] { Run(); }) {}
    ~ThreadHost() override { Stop(); }
    // Ends the thread; pending calls are dropped.
    void Stop() {
        {
            // The flag changes under the mutex, so Run cannot check it, miss the notification and
            // then sleep for good.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            calls_.clear();
        }
        cv_.notify_all();
        // Lets the destructor follow an explicit Stop. The join waits for a call in progress, so a
        // delayed call must not itself call Stop: a thread cannot join itself.
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    void Delay(std::function<void()> call, int delayMs) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A call that is still running during Stop may schedule another; it is ignored, as
            // nothing would run it.
            if (stop_) {
                return;
            }
            calls_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), std::move(call)});
        }
        // Wakes Run even if it is already waiting for a deadline, because the new entry may be due
        // earlier.
        cv_.notify_all();
    }
    nodaralib::Peer LocalPeer() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return peer;
    }
    std::vector<nodaralib::IPEndPoint> StunServers() override { return stun; }

private:
    struct Entry {
        std::chrono::steady_clock::time_point due;
        std::function<void()> call;
    };
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            auto it = std::min_element(calls_.begin(), calls_.end(),
                                       [](const Entry& a, const Entry& b) { return a.due < b.due; });
            if (it == calls_.end()) {
                // No predicate is needed: after a notification or a spurious wake-up the loop
                // checks stop_ and the list again.
                cv_.wait(lock);
                continue;
            }
            if (it->due > std::chrono::steady_clock::now()) {
                // A copy: the entry may be gone when the wait ends.
                const auto due = it->due;
                cv_.wait_until(lock, due);
                continue;
            }
            // Taken out of the list before unlocking, since the iterator may be invalid as soon as
            // Stop can clear the list.
            std::function<void()> call = std::move(it->call);
            calls_.erase(it);
            lock.unlock();
            call();
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::list<Entry> calls_;
    // Declared last because the thread starts in the constructor and uses the mutex, condition
    // variable, flag and list at once; members are built in declaration order.
    std::thread thread_;
};

// A handshake message as attributes, built and read by hand.
class Wire {
public:
    // Appends one attribute and returns the object for chaining. A 300-byte value gets the length
    // bytes 2C 01; the two bytes limit a value to 65535. Types must be added in rising order if
    // the receiver cuts messages as LoopbackHandshakeServer does.
    Wire& Add(uint8_t type, const Bytes& value) {
        out_.push_back(type);
        out_.push_back(static_cast<uint8_t>(value.size() & 0xFF));
        out_.push_back(static_cast<uint8_t>(value.size() >> 8));
        out_.insert(out_.end(), value.begin(), value.end());
        return *this;
    }
    // The braces make a vector holding this one byte: Byte(5, 1) appends 05 01 00 01.
    Wire& Byte(uint8_t type, uint8_t value) { return Add(type, Bytes{value}); }
    // Two bytes per port, low byte first: 8080 (0x1F90) becomes 90 1F.
    Wire& Ports(const std::vector<uint16_t>& ports) {
        Bytes v;
        for (uint16_t p : ports) {
            v.push_back(static_cast<uint8_t>(p & 0xFF));
            v.push_back(static_cast<uint8_t>(p >> 8));
        }
        return Add(9, v);
    }
    Wire& Address(uint8_t type, const char* dotted) {
        in_addr a{};
        ::inet_pton(AF_INET, dotted, &a);
        const auto* b = reinterpret_cast<const uint8_t*>(&a.s_addr);
        return Add(type, Bytes(b, b + 4));
    }
    const Bytes& bytes() const { return out_; }

    // The attributes of one message: type -> value.
    static std::map<int, Bytes> Read(const Bytes& message) {
        // For 05 01 00 07 09 02 00 90 1F the result is 5 -> {07} and 9 -> {90, 1F}. If a type
        // occurs twice, the later value replaces the earlier.
        std::map<int, Bytes> out;
        size_t pos = 0;
        while (pos + 3 <= message.size()) {
            const size_t n = message[pos + 1] | (message[pos + 2] << 8);
            // A value announced longer than the data is cut at the end of the message; pos then
            // passes the end and the loop stops.
            const size_t end = std::min(message.size(), pos + 3 + n);
            out[message[pos]] = Bytes(message.begin() + static_cast<std::ptrdiff_t>(pos + 3),
                                      message.begin() + static_cast<std::ptrdiff_t>(end));
            pos += 3 + n;
        }
        return out;
    }
    // A missing attribute, an empty value and a zero byte all give 0; look in the map itself to
    // tell them apart.
    static int ByteOf(const std::map<int, Bytes>& m, int type) {
        const auto it = m.find(type);
        return it == m.end() || it->second.empty() ? 0 : it->second[0];
    }
    static std::vector<uint16_t> PortsOf(const std::map<int, Bytes>& m) {
        std::vector<uint16_t> out;
        const auto it = m.find(9);
        if (it != m.end()) {
            // A lone last byte is ignored.
            for (size_t i = 0; i + 1 < it->second.size(); i += 2) {
                out.push_back(static_cast<uint16_t>(it->second[i] | (it->second[i + 1] << 8)));
            }
        }
        return out;
    }

private:
    Bytes out_;
};

// The handshake server side of one client on loopback: accepts, takes the ticket, then reads
// messages (cut where the attribute types stop rising) and sends what the test writes.
class LoopbackHandshakeServer {
public:
    LoopbackHandshakeServer() {
        listener_ = LoopbackSocket(SOCK_STREAM, &port_);
        ::listen(listener_, 8);
    }
    ~LoopbackHandshakeServer() {
        if (conn_ >= 0) {
            ::close(conn_);
        }
        ::close(listener_);
    }
    // The destructor closes the descriptors, so a copy would close them twice.
    LoopbackHandshakeServer(const LoopbackHandshakeServer&) = delete;
    LoopbackHandshakeServer& operator=(const LoopbackHandshakeServer&) = delete;
    uint16_t Port() const { return port_; }

    // Accepts the client and reads its 4-byte ticket.
    bool Accept(int waitMs = 20000) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) {
            return false;
        }
        conn_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        uint8_t ticket[4];
        // Evaluated left to right: the ticket is taken once four bytes are held. Its value is not
        // checked, and bytes that came along with it stay in held_ as the start of the first
        // message.
        return conn_ >= 0 && ReadSome(4, waitMs) && Take(ticket, 4);
    }
    // MSG_NOSIGNAL keeps a connection closed by the client from ending the test process with
    // SIGPIPE.
    void Send(const Wire& w) { ::send(conn_, w.bytes().data(), w.bytes().size(), MSG_NOSIGNAL); }
    void SendRaw(const Bytes& b) { ::send(conn_, b.data(), b.size(), MSG_NOSIGNAL); }
    void Close() {
        ::close(conn_);
        // Keeps the destructor from closing the descriptor again.
        conn_ = -1;
    }
    // The next whole message, or nothing within waitMs.
    std::optional<std::map<int, Bytes>> Next(int waitMs = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            const size_t length = WholeMessage();
            if (length > 0) {
                Bytes m(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(length));
                // Bytes of a following message stay held for the next call.
                held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(length));
                return Wire::Read(m);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // Asking for one byte more than is held means waiting for any new data; the time left
            // shrinks with each turn.
            if (left.count() <= 0 || !ReadSome(held_.size() + 1, static_cast<int>(left.count()))) {
                return std::nullopt;
            }
        }
    }
    // True when the client closed the connection within waitMs.
    bool ClosedWithin(int waitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{conn_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                uint8_t b[512];
                // Zero is an orderly close and a negative value an error; both count as closed.
                // Data that arrives here is thrown away, so a later Next will not see it.
                if (::recv(conn_, b, sizeof(b), 0) <= 0) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    // A message ends at the end of the data or where the types stop rising; whole only when
    // its last attribute is complete and something follows or the stream paused.
    size_t WholeMessage() {
        size_t pos = 0;
        int last = -1;
        while (pos + 3 <= held_.size()) {
            // Types 1, 5, 9, 1 are cut before the second 1. As last starts at -1, the first
            // attribute cannot trigger this, so pos is above zero.
            if (held_[pos] <= last) {
                return pos;
            }
            const size_t next = pos + 3 + (held_[pos + 1] | (held_[pos + 2] << 8));
            if (next > held_.size()) {
                return 0;
            }
            last = held_[pos];
            pos = next;
        }
        if (pos == held_.size() && pos > 0) {
            // Give a second part a moment to arrive before the message is taken as whole.
            pollfd p{conn_, POLLIN, 0};
            if (::poll(&p, 1, 30) > 0) {
                return 0;
            }
            return pos;
        }
        // Nothing is held, or an attribute header is still incomplete.
        return 0;
    }
    bool ReadSome(size_t want, int waitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        // want is the total to be held, not the number of new bytes, and more may be read than
        // asked for. waitMs covers all the reads together.
        while (held_.size() < want) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{conn_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            uint8_t b[4096];
            const ssize_t n = ::recv(conn_, b, sizeof(b), 0);
            if (n <= 0) {
                return false;
            }
            held_.insert(held_.end(), b, b + n);
        }
        return true;
    }
    bool Take(uint8_t* out, size_t n) {
        if (held_.size() < n) {
            return false;
        }
        std::memcpy(out, held_.data(), n);
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
        return true;
    }

    int listener_ = -1;
    int conn_ = -1;
    uint16_t port_ = 0;
    Bytes held_;
};

// A UDP socket on loopback that the test reads probes and hellos from.
class UdpPoint {
public:
    UdpPoint() {
        fd_ = LoopbackSocket(SOCK_DGRAM, &port_);
    }
    ~UdpPoint() { ::close(fd_); }
    UdpPoint(const UdpPoint&) = delete;
    UdpPoint& operator=(const UdpPoint&) = delete;
    uint16_t Port() const { return port_; }
    // Datagrams waiting now (or arriving within waitMs).
    std::vector<Bytes> Drain(int waitMs = 0) {
        std::vector<Bytes> out;
        pollfd p{fd_, POLLIN, 0};
        // Only the first datagram is waited for; after it the loop takes what is already queued.
        while (::poll(&p, 1, out.empty() ? waitMs : 0) > 0) {
            uint8_t b[2048];
            socklen_t n = sizeof(last_);
            const ssize_t got = ::recvfrom(fd_, b, sizeof(b), 0, reinterpret_cast<sockaddr*>(&last_), &n);
            if (got < 0) {
                break;
            }
            // An empty datagram is kept as an empty entry, which is why only a negative result
            // ends the loop.
            out.emplace_back(b, b + got);
        }
        return out;
    }
    void ReplyToLast(const Bytes& b) {
        ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&last_), sizeof(last_));
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    sockaddr_in last_{};
};

// Hands one handshake result from the callback to the waiting test. The callback holds this
// object's address, so it must stay in place until the callback has run; a second result would
// make set_value throw. The future comes from the promise and must be declared after it.
struct Result {
    std::promise<std::pair<bool, nodaralib::Peer>> promise;
    std::future<std::pair<bool, nodaralib::Peer>> future = promise.get_future();
    nodaralib::HandshakeStarter::Done Done() {
        return [this](bool ok, nodaralib::Peer remote) { promise.set_value({ok, std::move(remote)}); };
    }
};

inline nodaralib::HandshakeRequest Request(uint16_t serverPort, const nodaralib::Guid& id, int type = 0) {
    nodaralib::HandshakeRequest r;
    r.handshakeEndPoint = nodaralib::IPEndPoint("127.0.0.1", serverPort);
    r.handshakeId = id;
    // HandshakeWorkerLimitsTest recognises this token by the ticket bytes 04 03 02 01.
    r.sessionToken = 0x01020304;
    r.transactionId = nodaralib::Guid::NewGuid();
    // A new remote peer for each request; to count against the same peer, copy a request and
    // change its handshakeId.
    r.remotePeer.id = nodaralib::Guid::NewGuid();
    r.connectionType = type;
    r.role = 2;
    return r;
}

inline void LoopbackPeer(nodaralib::Peer& peer) {
    peer.id = nodaralib::Guid::NewGuid();
    peer.localEndPoint = nodaralib::IPEndPoint("127.0.0.1", 0);
    peer.publicEndPoint = nodaralib::IPEndPoint("127.0.0.1", 0);
}

inline bool WaitFor(const std::function<bool()>& condition, int ms = 3000) {
    // Checks about every 5 ms, 600 times for 3000, and once more after the last sleep. Time spent
    // in the condition itself is not counted.
    for (int i = 0; i < ms / 5; ++i) {
        if (condition()) {
            return true;
        }
        nodaralib::SleepMs(5);
    }
    return condition();
}


} // namespace nodaratest
