// The handshake worker against handshake servers that do not play along: one whose accept queue
// is full (connects hang), and one that accepts and then stays silent. Real sockets on loopback,
// the library's clock moved by hand.

#include "nodara/checkpoint/DispatcherMessageWrapper.h"
#include "nodara/handshake/HandshakeClient.h"
#include "nodara/handshake/HandshakeWorker.h"
#include "nodara/tests/DispatcherTestSupport.h"
#include "nodara/tests/HandshakeTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

using namespace nodaralib;
using namespace nodaratest;

namespace {

// A listening socket on loopback; its port.
int Listen(int backlog, uint16_t* port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(s, backlog);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return s;
}

// Counts results as they come.
struct Results {
    std::mutex mutex;
    int failures = 0;
    int successes = 0;
    HandshakeStarter::Done Done() {
        return [this](bool ok, Peer) {
            std::lock_guard<std::mutex> lock(mutex);
            ++(ok ? successes : failures);
        };
    }
    int Failures() {
        std::lock_guard<std::mutex> lock(mutex);
        return failures;
    }
};

} // namespace

// Catches the second try at the handshake server reusing the socket whose connect is still
// pending (it can only fail with "already in progress"): once the server's queue has room again,
// the second try must reach it and send the ticket.
TEST(HandshakeWorkerLimitsTest, SecondConnectTryUsesAFreshSocket) {
    LockstepClock clock(1'000'000);
    uint16_t port = 0;
    const int listener = Listen(0, &port);
    // Fill the accept queue: further connection requests go unanswered.
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        ::connect(f, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(f);
    }
    ManualHost host;
    LoopbackPeer(host.peer);
    Results results;
    HandshakeWorker worker(host);
    ASSERT_TRUE(worker.Start(Request(port, Guid::NewGuid()), results.Done()));
    // Past the first try's time-out, with the worker seeing every step.
    clock.Step(HandshakeClient::ConnectTimeoutMs + 300, 100, {nullptr, nullptr, 1, 2000, nullptr});
    EXPECT_EQ(0, results.Failures());
    // Room in the queue again: take the fillers' connections, then wait for the one that brings
    // the ticket.
    ::fcntl(listener, F_SETFL, O_NONBLOCK);
    bool ticket = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ticket && std::chrono::steady_clock::now() < end) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        const int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            continue;
        }
        pollfd r{conn, POLLIN, 0};
        uint8_t bytes[4] = {};
        if (::poll(&r, 1, 200) > 0 && ::recv(conn, bytes, 4, MSG_WAITALL) == 4) {
            ticket = bytes[0] == 0x04 && bytes[1] == 0x03 && bytes[2] == 0x02 && bytes[3] == 0x01;
        }
        ::close(conn);
    }
    EXPECT_TRUE(ticket) << "the second try never reached the server";
    for (int f : fillers) {
        ::close(f);
    }
    ::close(listener);
}

// Catches unbounded handshake attempts: requests beyond the cap in all and per remote peer must be
// refused, and attempts on a silent server must end (unsuccessfully, their sockets closed) after
// the overall deadline rather than be held for good.
TEST(HandshakeWorkerLimitsTest, AttemptsAreCappedAndEndAtTheirDeadline) {
    LockstepClock clock(1'000'000);
    uint16_t port = 0;
    const int listener = Listen(256, &port); // accepts (through its queue), never answers
    ManualHost host;
    LoopbackPeer(host.peer);
    Results results;
    auto worker = std::make_unique<HandshakeWorker>(host);

    HandshakeRequest samePeer = Request(port, Guid::NewGuid());
    int accepted = 0;
    for (size_t i = 0; i < HandshakeWorker::MaxClientsPerPeer + 2; ++i) {
        samePeer.handshakeId = Guid::NewGuid();
        accepted += worker->Start(samePeer, results.Done()) ? 1 : 0;
    }
    EXPECT_EQ(static_cast<int>(HandshakeWorker::MaxClientsPerPeer), accepted);
    for (int i = 0; i < 100; ++i) {
        accepted += worker->Start(Request(port, Guid::NewGuid()), results.Done()) ? 1 : 0;
    }
    EXPECT_EQ(static_cast<int>(HandshakeWorker::MaxClients), accepted);
    EXPECT_EQ(HandshakeWorker::MaxClients, worker->Count());

    clock.Step(HandshakeClient::HandshakeDeadlineMs + 200, 500, {nullptr, nullptr, 1, 2000, nullptr});
    ASSERT_TRUE(WaitFor([&] { return results.Failures() == accepted; }, 20000));
    // Ended attempts leave the table after their removal delay, and make room for new ones.
    clock.Step(HandshakeClient::RemovalDelayMs + 200, 500, {nullptr, nullptr, 1, 2000, nullptr});
    ASSERT_TRUE(WaitFor([&] { return worker->Count() == 0; }, 20000));
    EXPECT_TRUE(worker->Start(Request(port, Guid::NewGuid()), results.Done()));
    worker.reset();
    ::close(listener);
}
