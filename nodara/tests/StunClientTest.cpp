#include "nodara/base/nodara_exception.h"
#include "nodara/net/Uninetwork.h"
#include "nodara/stun/STUN.h"
#include "nodara/stun/StunMessage.h"
#include "nodara/tests/LoopbackUdp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace nodaralib;
using Bytes = std::vector<uint8_t>;

namespace {

void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// An RFC 3489 message built by hand: type, length, transaction id, then raw attributes.
Bytes Message(uint16_t type, const uint8_t* id, const Bytes& attributes) {
    Bytes b;
    Put16(b, type);
    Put16(b, static_cast<uint16_t>(attributes.size()));
    b.insert(b.end(), id, id + 16);
    b.insert(b.end(), attributes.begin(), attributes.end());
    return b;
}

Bytes Attribute(uint16_t type, const Bytes& value) {
    Bytes b;
    Put16(b, type);
    Put16(b, static_cast<uint16_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

Bytes Address(uint16_t type, uint32_t address, uint16_t port, uint8_t family = 1) {
    Bytes v{0, family};
    Put16(v, port);
    Put16(v, static_cast<uint16_t>(address >> 16));
    Put16(v, static_cast<uint16_t>(address));
    return Attribute(type, v);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) {
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

// A STUN server on loopback whose answers the test scripts: for each request it gets, the
// script returns the datagrams to send back.
class ScriptedStunPeer {
public:
    using Script = std::function<std::vector<Bytes>(const Bytes& request)>;

    explicit ScriptedStunPeer(Script script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t n = sizeof(a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Loop(); });
    }
    ~ScriptedStunPeer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    uint16_t Port() const { return port_; }
    std::vector<Bytes> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // The peer's thread records a request some time after it arrived; on a
    // loaded machine that can be after the query has already returned.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return received_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
    }

private:
    void Loop() {
        uint8_t buffer[2048];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            sockaddr_in from{};
            socklen_t n = sizeof(from);
            const ssize_t got = ::recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got <= 0) {
                continue;
            }
            const Bytes request(buffer, buffer + got);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            received_.notify_all();
            for (const Bytes& answer : script_(request)) {
                ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
            }
        }
    }

    Script script_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable received_;
    std::vector<Bytes> requests_;
};

const uint8_t* IdOf(const Bytes& request) {
    return request.data() + 4;
}

bool HasChangeRequest(const Bytes& request) {
    return request.size() > 20;
}

SOCKET LoopbackClient() {
    return nodaratest::LoopbackUdp();
}

constexpr uint32_t kMapped1 = 0xC6336407; // 198.51.100.7
constexpr uint32_t kMapped2 = 0xC6336408; // 198.51.100.8

} // namespace

// Catches a query that takes any datagram as the answer: a foreign transaction id, a request
// echoed back or an error response must not set the NAT type or the public end point.
TEST(StunClientTest, OnlyMatchingBindingResponsesCount) {
    struct Case {
        const char* name;
        std::function<Bytes(const Bytes& request)> answer;
        int expectedType;
    };
    const uint8_t foreignId[16] = {9, 9, 9};
    const auto mapped = Address(0x0001, kMapped1, 5000);
    const std::vector<Case> cases = {
        {"foreign id", [&](const Bytes&) { return Message(0x0101, foreignId, mapped); }, 0},
        {"request type", [&](const Bytes& r) { return Message(0x0001, IdOf(r), mapped); }, 0},
        {"error response", [&](const Bytes& r) { return Message(0x0111, IdOf(r), mapped); }, 0},
        // The genuine answer, for contrast: behind a NAT, and the server's second address never
        // answers, so the query stops at that test.
        {"matching", [&](const Bytes& r) { return Message(0x0101, IdOf(r), mapped); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStunPeer peer([&](const Bytes& r) {
            return HasChangeRequest(r) ? std::vector<Bytes>{} : std::vector<Bytes>{c.answer(r)};
        });
        const SOCKET s = LoopbackClient();
        if (c.expectedType >= 0) {
            const StunResponse r = STUN::Query(s, IP4Address(INADDR_LOOPBACK), peer.Port(), 250);
            EXPECT_EQ(r.natType, c.expectedType);
            EXPECT_EQ(r.publicEndPoint, IPEndPoint::ANY);
            EXPECT_TRUE(r.mappedPorts.empty());
        } else {
            // No CHANGED-ADDRESS in the answer: the second-address test goes nowhere.
            EXPECT_THROW(STUN::Query(s, IP4Address(INADDR_LOOPBACK), peer.Port(), 250), nodara_exception);
        }
        Uninetwork::SocketClose(s);
    }
}

// Catches a transaction that keeps the first of two answers, and requests whose change flags
// are wrong for tests II and III.
TEST(StunClientTest, LaterAnswerWinsAndRequestsCarryTheirFlags) {
    // The peer's own port is known only once its thread runs; the script reads it there.
    std::atomic<uint16_t> peerPort{0};
    ScriptedStunPeer peer([&](const Bytes& r) -> std::vector<Bytes> {
        if (HasChangeRequest(r)) {
            return {};
        }
        const auto changed = Address(0x0005, INADDR_LOOPBACK, peerPort);
        return {Message(0x0101, IdOf(r), Join({Address(0x0001, kMapped1, 5000), changed})),
                Message(0x0101, IdOf(r), Join({Address(0x0001, kMapped2, 6000), changed}))};
    });
    peerPort = peer.Port();
    const SOCKET s = LoopbackClient();
    const StunResponse r = STUN::Query(s, IP4Address(INADDR_LOOPBACK), peer.Port(), 250);
    Uninetwork::SocketClose(s);
    // Test I and the test at the second address both saw 198.51.100.8:6000 (the later answer),
    // so the NAT keeps its mapping; test III went unanswered.
    EXPECT_EQ(r.natType, 100);
    EXPECT_EQ(r.publicEndPoint, IPEndPoint(kMapped2, 6000));
    EXPECT_EQ(r.mappedPorts, (std::vector<uint16_t>{6000}));

    std::vector<Bytes> changeFlags;
    for (const Bytes& request : peer.Requests()) {
        ASSERT_GE(request.size(), 20u);
        EXPECT_EQ(request[0] << 8 | request[1], 1) << "Binding Request";
        if (request.size() > 20) {
            changeFlags.emplace_back(request.begin() + 20, request.end());
        } else {
            EXPECT_EQ(request[2] << 8 | request[3], 0);
        }
    }
    ASSERT_FALSE(changeFlags.empty());
    EXPECT_EQ(changeFlags.front(), (Bytes{0, 3, 0, 4, 0, 0, 0, 6})) << "test II changes address and port";
    EXPECT_EQ(changeFlags.back(), (Bytes{0, 3, 0, 4, 0, 0, 0, 2})) << "test III changes the port only";
}

// Catches a transaction shorter than 250 ms, or one that ends before its whole wait.
TEST(StunClientTest, SilentServerGivesUdpBlockedAfterTheMinimumWait) {
    ScriptedStunPeer peer([](const Bytes&) { return std::vector<Bytes>{}; });
    const SOCKET s = LoopbackClient();
    const auto start = std::chrono::steady_clock::now();
    const StunResponse r = STUN::Query(s, IP4Address(INADDR_LOOPBACK), peer.Port(), 100);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    Uninetwork::SocketClose(s);
    EXPECT_EQ(r.natType, 0);
    // The query counts whole milliseconds of its own tick, so 250 of them can end a
    // fraction of a millisecond short of 250 ms on this clock.
    EXPECT_GE(ms.count(), 249);
    EXPECT_LT(ms.count(), 2000);
    EXPECT_TRUE(peer.WaitForRequests(2, std::chrono::seconds(5))) << "resent after 200 ms of silence";
}

// Catches a query that sends anything for a socket, port or server that cannot work.
TEST(StunClientTest, InvalidArgumentsLeaveTypeUnknown) {
    const SOCKET s = LoopbackClient();
    for (const auto& [socket, address, port] : {std::tuple{-1, INADDR_LOOPBACK, 3478}, {0, INADDR_LOOPBACK, 3478},
                                                {s, INADDR_LOOPBACK, 0}, {s, 0u, 3478}}) {
        const StunResponse r = STUN::Query(socket, IP4Address(address), static_cast<unsigned short>(port), 250);
        EXPECT_EQ(r.natType, 10);
        EXPECT_EQ(STUN::NATTypeName(r.natType), "UNKNOWN");
    }
    Uninetwork::SocketClose(s);
}

// Catches a port query that fails when only the first request is answered.
TEST(StunClientTest, PortQueryWithOnlyTheFirstAnswer) {
    std::atomic<int> answered{0};
    ScriptedStunPeer peer([&](const Bytes& r) -> std::vector<Bytes> {
        if (answered++ > 0) {
            return {};
        }
        return {Message(0x0101, IdOf(r),
                        Join({Address(0x0001, kMapped1, 5000), Address(0x0005, 0x7F000002, 3479)}))};
    });
    const SOCKET s = LoopbackClient();
    std::map<std::string, IPEndPoint> mapped;
    EXPECT_EQ(STUN::PortQuery(&mapped, s, IPEndPoint(INADDR_LOOPBACK, peer.Port()), 1500), 0);
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_EQ(mapped.begin()->second, IPEndPoint(kMapped1, 5000));
    std::set<uint16_t> ports;
    answered = 0;
    EXPECT_EQ(STUN::PortQueryUniquePorts(&ports, s, IPEndPoint(INADDR_LOOPBACK, peer.Port()), 1500), 0);
    EXPECT_EQ(ports, (std::set<uint16_t>{5000}));
    Uninetwork::SocketClose(s);
}

// Catches names that differ from the classification texts.
TEST(StunClientTest, NatTypeNames) {
    const std::vector<std::pair<int, const char*>> names = {
        {0, "UDP BLOCKED"},        {20, "SYMMETRIC UDP FIREWAL"}, {50, "SYMMETRIC"},
        {100, "PORT RESTRICTED CONE"}, {150, "RESTRICTED CONE"},  {200, "FULL CONE"},
        {255, "OPEN INTERNET"},    {10, "UNKNOWN"},               {-1, "UNKNOWN"},
    };
    for (const auto& [type, text] : names) {
        EXPECT_EQ(STUN::NATTypeName(type), text) << type;
    }
}

// Catches a parser that reads past the datagram, takes malformed address attributes, refuses
// what current servers add, or accepts an unknown mandatory attribute.
TEST(StunClientTest, ParserAcceptsAndRefuses) {
    const uint8_t id[16] = {1, 2, 3, 4};
    const auto mapped = Address(0x0001, kMapped1, 5000);
    struct Case {
        const char* name;
        Bytes datagram;
        bool parses;
    };
    Bytes truncated = Message(0x0101, id, mapped);
    truncated.pop_back();
    Bytes lengthPastEnd = Message(0x0101, id, mapped);
    lengthPastEnd[23] = 9; // the attribute claims one byte more than the message holds
    const std::vector<Case> cases = {
        {"header only", Message(0x0101, id, {}), true},
        {"19 bytes", Bytes(19, 0), false},
        {"length field disagrees", truncated, false},
        {"attribute runs past the end", lengthPastEnd, false},
        {"three bytes of attribute header", Message(0x0101, id, Bytes{0, 1, 0}), false},
        {"address of 12 bytes", Message(0x0101, id, Attribute(0x0001, Bytes(12, 0))), false},
        {"IPv6 family", Message(0x0101, id, Address(0x0001, 1, 1, 2)), false},
        {"XOR-MAPPED-ADDRESS 0x0020 skipped", Message(0x0101, id, Join({mapped, Attribute(0x0020, Bytes(8, 0))})),
         true},
        {"MESSAGE-INTEGRITY skipped", Message(0x0101, id, Attribute(0x0008, Bytes(20, 0))), true},
        {"optional unknown skipped", Message(0x0101, id, Attribute(0x8028, Bytes(4, 0))), true},
        {"mandatory unknown refused", Message(0x0101, id, Attribute(0x0030, Bytes(4, 0))), false},
        {"CHANGE-REQUEST of 3 bytes", Message(0x0101, id, Attribute(0x0003, Bytes(3, 0))), false},
        {"USERNAME of 256 bytes", Message(0x0101, id, Attribute(0x0006, Bytes(256, 'a'))), false},
        {"ERROR-CODE of 262 bytes", Message(0x0111, id, Attribute(0x0009, Bytes(262, 0))), false},
        {"ERROR-CODE of 2 bytes", Message(0x0111, id, Attribute(0x0009, Bytes(2, 0))), false},
        {"UNKNOWN-ATTRIBUTES of 6 bytes", Message(0x0111, id, Attribute(0x000A, Bytes(6, 0))), false},
        {"UNKNOWN-ATTRIBUTES of 16 bytes", Message(0x0111, id, Attribute(0x000A, Bytes(16, 0))), true},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseStunMessage(c.datagram);
        EXPECT_EQ(parsed.has_value(), c.parses) << c.name;
    }
    const auto good = ParseStunMessage(Message(0x0101, id, Join({mapped, Attribute(0x0020, Bytes(8, 0))})));
    ASSERT_TRUE(good);
    ASSERT_TRUE(good->mappedAddress);
    EXPECT_EQ(good->mappedAddress->ToEndPoint(), IPEndPoint(kMapped1, 5000));
}
