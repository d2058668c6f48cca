#include "nodara/base/Logger.h"
#include "nodara/net/NetworkHelper.h"
#include "nodara/net/Uninetwork.h"
#include "nodara/tcpudp/TCPUDPEmulation.h"
#include "nodara/tests/LoopbackUdp.h"
#include "platform/time/Tick.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nodaralib;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

SOCKET BoundUdp() {
    return nodaratest::LoopbackUdp();
}

IPEndPoint LocalEnd(SOCKET s) {
    sockaddr_in a{};
    socklen_t n = sizeof(a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    return IPEndPoint(a);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// A deterministic byte stream per seed, produced and checked in pieces.
class StreamPattern {
public:
    explicit StreamPattern(unsigned seed) : rng_(seed) {}
    void Fill(uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            p[i] = static_cast<uint8_t>(rng_() >> 11);
        }
    }

private:
    std::minstd_rand rng_;
};

// Writes `total` pattern bytes into the socket while reading and checking as many from it.
struct Endpoint {
    int fd;
    size_t total;
    unsigned sendSeed;
    unsigned receiveSeed;
    size_t received = 0;
    bool intact = true;

    void Run() {
        std::thread writer([this] {
            StreamPattern pattern(sendSeed);
            std::vector<uint8_t> chunk(16384);
            size_t sent = 0;
            while (sent < total) {
                const size_t n = std::min(chunk.size(), total - sent);
                pattern.Fill(chunk.data(), n);
                size_t off = 0;
                while (off < n) {
                    const ssize_t w = ::send(fd, chunk.data() + off, n - off, MSG_NOSIGNAL);
                    if (w <= 0) {
                        return;
                    }
                    off += static_cast<size_t>(w);
                }
                sent += n;
            }
        });
        StreamPattern expected(receiveSeed);
        std::vector<uint8_t> got(65536);
        std::vector<uint8_t> want(65536);
        while (received < total) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) {
                break;
            }
            const ssize_t n = ::recv(fd, got.data(), got.size(), 0);
            if (n <= 0) {
                break;
            }
            expected.Fill(want.data(), static_cast<size_t>(n));
            if (std::memcmp(got.data(), want.data(), static_cast<size_t>(n)) != 0) {
                intact = false;
            }
            received += static_cast<size_t>(n);
        }
        writer.join();
    }
};

// Forwards datagrams between the two emulations, dropping, duplicating and reordering them.
class LossyRelay {
public:
    LossyRelay(double drop, double duplicate, double reorder)
        : toA_(BoundUdp()), toB_(BoundUdp()), drop_(drop), duplicate_(duplicate), reorder_(reorder) {}
    ~LossyRelay() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        Uninetwork::SocketClose(toA_);
        Uninetwork::SocketClose(toB_);
    }
    // A talks to this end, B to the other.
    IPEndPoint EndForA() const { return LocalEnd(toA_); }
    IPEndPoint EndForB() const { return LocalEnd(toB_); }
    void Start(const IPEndPoint& a, const IPEndPoint& b) {
        a_ = a.get_sockaddr_in();
        b_ = b.get_sockaddr_in();
        thread_ = std::thread([this] { Loop(); });
    }
    uint64_t Dropped() const { return dropped_; }

private:
    struct Held {
        std::vector<uint8_t> bytes;
        bool valid = false;
    };
    void Forward(SOCKET out, const sockaddr_in& to, std::vector<uint8_t> d, Held& held) {
        std::uniform_real_distribution<double> u(0, 1);
        if (u(rng_) < drop_) {
            ++dropped_;
            return;
        }
        const auto send = [&](const std::vector<uint8_t>& x) {
            ::sendto(out, x.data(), x.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        };
        if (!held.valid && u(rng_) < reorder_) {
            held.bytes = std::move(d);
            held.valid = true;
            return;
        }
        send(d);
        if (u(rng_) < duplicate_) {
            send(d);
        }
        if (held.valid) {
            send(held.bytes);
            held.valid = false;
        }
    }
    void Loop() {
        std::vector<uint8_t> buffer(9000);
        Held heldForA;
        Held heldForB;
        while (!stop_) {
            pollfd p[2] = {{toA_, POLLIN, 0}, {toB_, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if ((p[i].revents & POLLIN) == 0) {
                    continue;
                }
                const ssize_t n = ::recv(p[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n <= 0) {
                    continue;
                }
                std::vector<uint8_t> d(buffer.begin(), buffer.begin() + n);
                if (i == 0) {
                    Forward(toB_, b_, std::move(d), heldForB);
                } else {
                    Forward(toA_, a_, std::move(d), heldForA);
                }
            }
        }
    }

    SOCKET toA_;
    SOCKET toB_;
    sockaddr_in a_{};
    sockaddr_in b_{};
    double drop_;
    double duplicate_;
    double reorder_;
    std::mt19937 rng_{7};
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> dropped_{0};
    std::thread thread_;
};

// Two emulations over loopback UDP, optionally through a relay.
struct EmulationPair {
    TCPUDPEmulation::TCPUDPEmulationsCore core;
    std::shared_ptr<TCPUDPEmulation> a;
    std::shared_ptr<TCPUDPEmulation> b;

    explicit EmulationPair(LossyRelay* relay = nullptr) {
        const SOCKET ua = BoundUdp();
        const SOCKET ub = BoundUdp();
        IPEndPoint peerOfA = LocalEnd(ub);
        IPEndPoint peerOfB = LocalEnd(ua);
        if (relay != nullptr) {
            relay->Start(LocalEnd(ua), LocalEnd(ub));
            peerOfA = relay->EndForA();
            peerOfB = relay->EndForB();
        }
        a = TCPUDPEmulation::Create(&core, ua, peerOfA, 1, false, nullptr);
        b = TCPUDPEmulation::Create(&core, ub, peerOfB, 2, false, nullptr);
    }
    bool BothReady() {
        return WaitFor([&] { return a->GetState() == 200 && b->GetState() == 200; }, 5000ms);
    }
    ~EmulationPair() {
        for (auto* e : {a.get(), b.get()}) {
            const SOCKET app = e->GetApplicationSocket();
            e->Dispose();
            if (app != INVALID_SOCKET) {
                Uninetwork::SocketClose(app);
            }
        }
    }
};

void TransferBothWays(EmulationPair& pair, size_t bytes) {
    ASSERT_TRUE(pair.BothReady());
    Endpoint left{pair.a->GetApplicationSocket(), bytes, 11, 22};
    Endpoint right{pair.b->GetApplicationSocket(), bytes, 22, 11};
    std::thread t([&] { right.Run(); });
    left.Run();
    t.join();
    EXPECT_EQ(left.received, bytes);
    EXPECT_EQ(right.received, bytes);
    EXPECT_TRUE(left.intact);
    EXPECT_TRUE(right.intact);
    // Closing both applications ends both loops.
    ::shutdown(pair.a->GetApplicationSocket(), SHUT_WR);
    ::shutdown(pair.b->GetApplicationSocket(), SHUT_WR);
    EXPECT_TRUE(WaitFor([&] { return pair.a->GetState() == -900 && pair.b->GetState() == -900; }, 6000ms));
}

constexpr size_t kBulkBytes = 50u * 1024 * 1024;

} // namespace

// Catches lost, duplicated or reordered bytes, and loops that do not end on close, over a
// clean loopback path.
TEST(TcpUdpEmulationTest, FiftyMegabytesBothWaysOnLoopback) {
    EmulationPair pair;
    TransferBothWays(pair, kBulkBytes);
}

// Catches retransmission and reordering faults: the relay drops 2 %, duplicates and reorders.
TEST(TcpUdpEmulationTest, FiftyMegabytesBothWaysThroughLossyRelay) {
    LossyRelay relay(0.02, 0.01, 0.02);
    EmulationPair pair(&relay);
    TransferBothWays(pair, kBulkBytes);
    EXPECT_GT(relay.Dropped(), 0u);
}

namespace {

// Records the (phase, code) events of one emulation.
struct EventLog {
    std::mutex mutex;
    std::vector<std::pair<int, int>> events;
    TCPUDPEmulation::EventCallback Callback() {
        return [this](SOCKET s, int phase, int code) {
            TCPUDPEmulation::LogEmulationEvent(s, phase, code);
            std::lock_guard<std::mutex> lock(mutex);
            events.emplace_back(phase, code);
        };
    }
    bool Saw(int phase, int code) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(events.begin(), events.end(), std::make_pair(phase, code)) != events.end();
    }
};

class ScopedLogger {
public:
    ScopedLogger() {
        Logger::log.str("");
        Logger::Activate();
    }
    ~ScopedLogger() {
        Logger::Deactivate();
        Logger::log.str("");
    }
};

// A listening TCP socket that keeps one loopback port taken.
struct TakenPort {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    TakenPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(fd, 1);
        socklen_t n = sizeof(a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~TakenPort() { ::close(fd); }
};

} // namespace

// Catches a proxy that gives up before five attempts, a wrong state code, or a log line that
// is not the phase text and the state text joined by a comma.
TEST(TcpUdpEmulationLifecycleTest, AllProxyPortsRefusedGivesMinus1002) {
    ScopedLogger logger;
    TakenPort taken;
    std::vector<int> attempts;
    EventLog log;
    TCPUDPEmulation::TCPUDPEmulationsCore core;
    auto emulation = TCPUDPEmulation::Create(&core, BoundUdp(), IPEndPoint("127.0.0.1", 9), 1, false, log.Callback(),
                                             [&](int attempt) {
                                                 attempts.push_back(attempt);
                                                 return taken.port;
                                             });
    EXPECT_EQ(attempts, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(log.Saw(1, -1002));
    EXPECT_LT(emulation->GetState(), 0);
    EXPECT_EQ(core.Count(), 0u) << "a failed emulation is never registered";
    EXPECT_NE(Logger::log.str().find("TCPUDPEmulation:Phase: Create,Could not bind proxy socket -1002"),
              std::string::npos)
        << Logger::log.str();
}

// Catches a Cancel that the internal preparation ignores.
TEST(TcpUdpEmulationLifecycleTest, CancelDuringPreparationGivesMinus800) {
    EventLog log;
    TCPUDPEmulation::TCPUDPEmulationsCore core;
    auto emulation = TCPUDPEmulation::Create(&core, BoundUdp(), IPEndPoint("127.0.0.1", 9), 1, false, log.Callback());
    emulation->Cancel();
    ASSERT_TRUE(WaitFor([&] { return emulation->GetState() < 0; }, 3000ms));
    EXPECT_TRUE(log.Saw(3, -800));
    EXPECT_FALSE(log.Saw(4, 200));
    const SOCKET app = emulation->GetApplicationSocket();
    emulation->Dispose();
    if (app != INVALID_SOCKET) {
        Uninetwork::SocketClose(app);
    }
}

// Catches a proxy that adopts whichever local connection arrives first: an intruder connecting
// in a tight loop must not take the tunnel over.
TEST(TcpUdpEmulationLifecycleTest, ProxyAdoptsOnlyTheApplicationSocket) {
    LossyRelay relay(0, 0, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> intruder{-1};
    auto pair = std::make_unique<EmulationPair>(&relay);
    const sockaddr_in target = pair->a->GetProxyEndPoint().get_sockaddr_in();
    std::thread racer([&] {
        while (!stop) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0) {
                intruder = s;
                return;
            }
            ::close(s);
        }
    });
    ASSERT_TRUE(pair->BothReady());
    stop = true;
    racer.join();
    ASSERT_GE(intruder.load(), 0) << "the intruder never got in; the race was not run";
    // The tunnel carries the application's bytes, and the intruder is shut out.
    const std::string text = "only mine";
    ASSERT_EQ(::send(pair->a->GetApplicationSocket(), text.data(), text.size(), MSG_NOSIGNAL), 9);
    char buffer[32] = {};
    pollfd p{pair->b->GetApplicationSocket(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    EXPECT_EQ(::recv(p.fd, buffer, sizeof(buffer), 0), 9);
    EXPECT_EQ(std::string(buffer, 9), text);
    pollfd q{intruder, POLLIN, 0};
    ASSERT_EQ(::poll(&q, 1, 3000), 1);
    EXPECT_LE(::recv(intruder, buffer, sizeof(buffer), 0), 0) << "the intruder's connection stays closed";
    ::close(intruder);
}

// Catches an emulation that waits for a silent peer longer than 3500 ms after the close, and a
// core that removes an ended emulation before 3000 ms or long after 4000 ms.
TEST(TcpUdpEmulationLifecycleTest, SilentPeerEndsAfterCloseAndCoreRemovesIt) {
    const SOCKET silent = BoundUdp();
    std::weak_ptr<TCPUDPEmulation> watched;
    TCPUDPEmulation::TCPUDPEmulationsCore core;
    SOCKET app = INVALID_SOCKET;
    {
        auto emulation = TCPUDPEmulation::Create(&core, BoundUdp(), LocalEnd(silent), 1, false, nullptr);
        ASSERT_TRUE(WaitFor([&] { return emulation->GetState() == 200; }, 3000ms));
        watched = emulation;
        app = emulation->GetApplicationSocket();
    }
    ASSERT_EQ(core.Count(), 1u) << "the core keeps the emulation after its creator lets go";

    const auto closedAt = Clock::now();
    ::shutdown(app, SHUT_WR);
    auto ended = closedAt;
    std::atomic<bool> stop{false};
    std::thread aux([&] {
        while (!stop) {
            core.Run();
            std::this_thread::sleep_for(10ms);
        }
    });
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto e = watched.lock();
            return !e || e->GetState() == -900;
        },
        6000ms));
    ended = Clock::now();
    const auto loopMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended - closedAt).count();
    EXPECT_GE(loopMs, 3400);
    EXPECT_LE(loopMs, 3900);

    ASSERT_TRUE(WaitFor([&] { return watched.expired(); }, 6000ms));
    const auto removedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ended).count();
    stop = true;
    aux.join();
    EXPECT_GE(removedMs, 2950);
    EXPECT_LE(removedMs, 4100);
    EXPECT_EQ(core.Count(), 0u);
    Uninetwork::SocketClose(app);
    Uninetwork::SocketClose(silent);
}

// Catches a disposal that leaves the emulation in its core (freed twice later) or a core that
// does not dispose what it still holds when it goes.
TEST(TcpUdpEmulationLifecycleTest, DisposeWhileRegisteredLeavesCoreOnce) {
    auto core = std::make_unique<TCPUDPEmulation::TCPUDPEmulationsCore>();
    auto first = TCPUDPEmulation::Create(core.get(), BoundUdp(), IPEndPoint("127.0.0.1", 9), 1, false, nullptr);
    auto second = TCPUDPEmulation::Create(core.get(), BoundUdp(), IPEndPoint("127.0.0.1", 9), 1, false, nullptr);
    ASSERT_TRUE(WaitFor([&] { return first->GetState() == 200 && second->GetState() == 200; }, 3000ms));
    EXPECT_EQ(core->Count(), 2u);
    const SOCKET app1 = first->GetApplicationSocket();
    const SOCKET app2 = second->GetApplicationSocket();
    first->Dispose();
    EXPECT_EQ(first->GetState(), -1000);
    EXPECT_EQ(core->Count(), 1u);
    core->remove_emulation(first.get()); // already gone: nothing happens
    first.reset();
    std::weak_ptr<TCPUDPEmulation> watched = second;
    second.reset();
    core.reset(); // disposes the one it still holds
    EXPECT_TRUE(watched.expired());
    Uninetwork::SocketClose(app1);
    Uninetwork::SocketClose(app2);
}

// Catches an external-application mode that never adopts the process that connects to the
// proxy end point, or that makes an application socket of its own.
TEST(TcpUdpEmulationLifecycleTest, ExternalApplicationConnectsToProxy) {
    TCPUDPEmulation::TCPUDPEmulationsCore core;
    auto emulation = TCPUDPEmulation::Create(&core, BoundUdp(), IPEndPoint("127.0.0.1", 9), 1, true, nullptr);
    const IPEndPoint proxy = emulation->GetProxyEndPoint();
    EXPECT_EQ(proxy.GetAddress(), IP4Address(INADDR_LOOPBACK)) << "the proxy listens on loopback only";
    const int application = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = proxy.get_sockaddr_in();
    ASSERT_TRUE(WaitFor([&] { return ::connect(application, reinterpret_cast<const sockaddr*>(&target),
                                               sizeof(target)) == 0; },
                        3000ms));
    EXPECT_TRUE(WaitFor([&] { return emulation->GetState() == 200; }, 3000ms));
    EXPECT_EQ(emulation->GetApplicationSocket(), INVALID_SOCKET);
    emulation->Dispose();
    ::close(application);
}

namespace {

// The sequence of the next data or control datagram that reaches the peer socket, skipping pure
// acknowledgements; none within the limit.
std::optional<uint32_t> NextPacket(SOCKET peer, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    uint8_t d[2048];
    for (auto left = limit; left.count() >= 0;
         left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())) {
        pollfd p{peer, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        const ssize_t n = ::recv(peer, d, sizeof(d), 0);
        if (n >= 15 && (d[13] | d[14] << 8) != 0) {
            return d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24;
        }
    }
    return std::nullopt;
}

// A pure acknowledgement from the datagram table: sequence 0, base B, the loss bitmap (B+1 in the
// top bit of byte 8), window 8, payload length 0.
std::vector<uint8_t> PureAck(uint32_t base, uint32_t bitmap) {
    std::vector<uint8_t> d(15, 0);
    for (int i = 0; i < 4; ++i) {
        d[4 + i] = static_cast<uint8_t>(base >> (8 * i));
        d[8 + i] = static_cast<uint8_t>(bitmap >> (8 * (3 - i)));
    }
    d[12] = 8 << 1;
    return d;
}

} // namespace

namespace {

// An emulation on loopback whose peer is a bare UDP socket that the test
// scripts from the datagram table; the test waits for it to connect.
struct ScriptedPeer {
    TCPUDPEmulation::TCPUDPEmulationsCore core;
    const SOCKET peer = BoundUdp();
    const SOCKET udp = BoundUdp();
    const sockaddr_in emulationEnd = LocalEnd(udp).get_sockaddr_in();
    const std::shared_ptr<TCPUDPEmulation> emulation =
        TCPUDPEmulation::Create(&core, udp, LocalEnd(peer), 1, false, nullptr);
};

} // namespace

// Catches a lost packet that the peer reported missing but that waits for the slow timer
// (1.41 x round trip = 282 ms at the start) because no acknowledgement follows the report to set
// its mark, or because the loop sleeps past the resend. A scripted peer drops the first packet,
// acknowledges the next three once, and then stays quiet; the test clock moves.
TEST(TcpUdpEmulationTest, PacketReportedMissingIsResentBeforeTheTimer) {
    struct Case {
        const char* name;
        uint32_t base;
        uint32_t bitmap;
    };
    const Case cases[] = {
        // As a receiver writes it after 34..36: B = 36 - 32, 33 is B+29.
        {"missing behind three arrivals", 4, 0x00000008u},
        // A report with the base at the gap: the losses lie only at the front.
        {"front loss", 32, 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr uint64_t kT = 50'000'000;
        plat::ScopedTickOverride clock(kT);
        ScriptedPeer scripted;
        const SOCKET peer = scripted.peer;
        const SOCKET udp = scripted.udp;
        const sockaddr_in emulationEnd = scripted.emulationEnd;
        const std::shared_ptr<TCPUDPEmulation>& emulation = scripted.emulation;
        ASSERT_TRUE(WaitFor([&] { return emulation->GetState() == 200; }, 3000ms));
        const SOCKET app = emulation->GetApplicationSocket();
        const std::vector<uint8_t> block(4 * 1437, 0x42);
        ASSERT_EQ(::send(app, block.data(), block.size(), MSG_NOSIGNAL), static_cast<ssize_t>(block.size()));

        // One packet per 20 ms send interval: 33 leaves at T+20, 36 at T+80.
        for (uint32_t sequence = 33; sequence <= 36; ++sequence) {
            clock.Advance(20);
            ASSERT_EQ(NextPacket(peer, 3000ms), std::optional<uint32_t>(sequence));
        }
        const auto ack = PureAck(c.base, c.bitmap);
        ::sendto(peer, ack.data(), ack.size(), 0, reinterpret_cast<const sockaddr*>(&emulationEnd),
                 sizeof(emulationEnd));
        // The loop takes the report while the clock still reads T+80, 60 ms after 33 left.
        ASSERT_TRUE(WaitFor([&] { return NetworkHelper::dataAvailable(udp) == 0; }, 3000ms));
        // Round trip 200 ms: 33 may go again 115.6 ms after T+20, not before.
        clock.Advance(55); // T+135
        EXPECT_EQ(NextPacket(peer, 100ms), std::nullopt) << "resent too early";
        clock.Advance(1); // T+136
        EXPECT_EQ(NextPacket(peer, 3000ms), std::optional<uint32_t>(33u)) << "not resent before the timer";

        emulation->Dispose();
        Uninetwork::SocketClose(app);
        Uninetwork::SocketClose(peer);
    }
}

namespace {

// A data packet from the datagram table: sequence, base 32 with nothing missing, window 8.
std::vector<uint8_t> DataPacket(uint32_t sequence, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> d(15 + payload.size(), 0);
    for (int i = 0; i < 4; ++i) {
        d[i] = static_cast<uint8_t>(sequence >> (8 * i));
        d[4 + i] = static_cast<uint8_t>(32u >> (8 * i));
    }
    d[12] = 8 << 1;
    d[13] = static_cast<uint8_t>(payload.size());
    d[14] = static_cast<uint8_t>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), d.begin() + 15);
    return d;
}

// Sends the datagrams in one call, so that they wait in the socket together.
void SendTogether(SOCKET from, const sockaddr_in& to, const std::vector<std::vector<uint8_t>>& datagrams) {
    std::vector<iovec> iov(datagrams.size());
    std::vector<mmsghdr> headers(datagrams.size());
    for (size_t i = 0; i < datagrams.size(); ++i) {
        iov[i] = iovec{const_cast<uint8_t*>(datagrams[i].data()), datagrams[i].size()};
        headers[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&to);
        headers[i].msg_hdr.msg_namelen = sizeof(to);
        headers[i].msg_hdr.msg_iov = &iov[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    ASSERT_EQ(::sendmmsg(from, headers.data(), static_cast<unsigned>(headers.size()), 0),
              static_cast<int>(headers.size()));
}

// Reads from the socket until `count` bytes arrived or the limit passed.
std::vector<uint8_t> ReadBytes(SOCKET s, size_t count, std::chrono::milliseconds limit) {
    std::vector<uint8_t> got;
    const auto end = Clock::now() + limit;
    uint8_t chunk[4096];
    while (got.size() < count && Clock::now() < end) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(s, chunk, sizeof(chunk), 0);
        if (n <= 0) {
            break;
        }
        got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

} // namespace

// Catches a batched receive that drops the datagrams it read beyond the ten packets one turn
// takes, or behind a malformed datagram that ends the turn's reading: the peer sends each packet
// once, so a dropped one never reaches the application and everything after it is held back.
TEST(TcpUdpEmulationTest, DatagramsReadTogetherAreAllDeliveredInOrder) {
    struct Case {
        const char* name;
        int before;       // data packets ahead of the malformed datagram
        size_t malformed; // bytes of a malformed datagram (0: none)
        int after;        // data packets behind it
    };
    const Case cases[] = {
        {"more than one turn takes", 25, 0, 0},
        {"behind a short datagram", 3, 10, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer scripted;
        const SOCKET peer = scripted.peer;
        const sockaddr_in emulationEnd = scripted.emulationEnd;
        const std::shared_ptr<TCPUDPEmulation>& emulation = scripted.emulation;
        ASSERT_TRUE(WaitFor([&] { return emulation->GetState() == 200; }, 3000ms));

        std::vector<std::vector<uint8_t>> datagrams;
        std::vector<uint8_t> expected;
        uint32_t sequence = 33;
        const auto addData = [&] {
            std::vector<uint8_t> payload(100 + sequence % 7, static_cast<uint8_t>(sequence));
            expected.insert(expected.end(), payload.begin(), payload.end());
            datagrams.push_back(DataPacket(sequence++, payload));
        };
        for (int i = 0; i < c.before; ++i) {
            addData();
        }
        if (c.malformed != 0) {
            datagrams.emplace_back(c.malformed, 0x33);
        }
        for (int i = 0; i < c.after; ++i) {
            addData();
        }
        SendTogether(peer, emulationEnd, datagrams);

        const SOCKET app = emulation->GetApplicationSocket();
        EXPECT_EQ(ReadBytes(app, expected.size(), 3000ms), expected);

        emulation->Dispose();
        Uninetwork::SocketClose(app);
        Uninetwork::SocketClose(peer);
    }
}
